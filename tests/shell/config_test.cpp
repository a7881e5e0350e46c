// The configuration file: where it is looked for, how its lines are read, and what its
// values do to the program, on the simulated PC with real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/settings.h"
#include "input/mouse.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "shell/config.h"
#include "shell/launch.h"
#include "support/program.h"
#include "survey/sort.h"
#include "windows/window.h"

using program_test::fresh_pc;
using program_test::run_until_idle;

namespace {

namespace fs = std::filesystem;

constexpr int ENTER = 13;
constexpr int F4 = plat::SCAN_F4;

// The value a setting has before any configuration is read.
int default_value(const base::SettingKey& key) {
    const base::Settings saved = base::settings;
    base::reset_settings();
    const int value = base::setting_value(key);
    base::settings = saved;
    return value;
}

// A fresh PC with every setting at its default.
void fresh_start() { fresh_pc(); }

void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A configuration file in the current directory under its default name.
void write_config(const std::string& bytes, const std::string& name = "VOLTALLY.CFG") {
    write_file(sim::temp_dir() + "/" + name, bytes);
}

// The start-up's own search state for a read outside a whole run: the program's
// directory and the default extension, and a search list built afresh.
void prepare_direct_read() {
    std::strcpy(base::run.program_dir, (sim::temp_dir() + "/").c_str());
    std::strcpy(base::run.config_extension, "CFG");
    shell::forget_search_list();
}

void set_drives() {
    // D has more used than C, so the orders by used space differ from the letters.
    sim::set_drive('C', sim::disk(8, 512, 4000, 3500));
    sim::set_drive('D', sim::disk(8, 512, 2000, 500));
    sim::set_logical_drives(4);
}

// The setting that a key names, read back as a number; -99999 for other keys.
int setting(int key) {
    const base::SettingKey* entry = base::find_setting_key(key);
    return entry != nullptr ? base::setting_value(*entry) : -99999;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ConfigFile, LinesAndValues) {
    struct Case {
        const char* what;
        std::string bytes;  // the whole file
        int key;
        int expected;       // the setting after the read; UNCHANGED = left alone
    };
    constexpr int SENTINEL = 0x55;
    constexpr int UNCHANGED = -99998;
    const Case cases[] = {
        {"plain CR LF line", "101=14\r\n", 101, 14},
        {"text after the value", "101=14 yellow\r\n", 101, 14},
        {"text between key and =", "101 colour = 14\r\n", 101, 14},
        {"blanks and sign", "  +101 =  -3\r\n", 101, 13},
        {"last of a repeated key", "101=3\r\n101=9\r\n", 101, 9},
        // A line feed alone ends a line as CR LF does; the end of the file cuts two.
        {"LF only: 1042=10", "1042=10\n", 1042, 10},
        {"LF only: 3001=2", "3001=2\n", 3001, 2},
        {"LF lines in a row", "101=3\n102=4\n101=9\n", 101, 9},
        {"CR alone is part of the value", "1001=34\r", 1001, 3},
        {"last line without an end loses two", "1001=1234", 1001, 12},
        {"last line of three characters", "1001=12\r\n1001=7", 1001, 12},
        {"background keeps its high nibble: 1", "201=1\r\n", 201, 0},
        {"background keeps its high nibble: 16", "201=16\r\n", 201, 0x10},
        {"foreground keeps its low nibble", "105=31\r\n", 105, 15},
        {"scheme entry keeps the low byte", "301=0x1FF\r\n301=335\r\n", 301, 0x4F},
        {"character keeps the low byte", "401=475\r\n", 401, 0xDB},
        {"number keeps 16 signed bits", "1001=40000\r\n", 1001, -25536},
        {"key keeps 16 bits too", "65637=9\r\n", 101, 9},
        {"row 0 is stored", "1002=0\r\n", 1002, 0},
        // Ignored lines.
        {"comment", "; 101=14\r\n", 101, UNCHANGED},
        {"comment word first", "colour 101=14\r\n", 101, UNCHANGED},
        {"no =", "101 14\r\n", 101, UNCHANGED},
        {"nothing after =", "101=\r\n", 101, UNCHANGED},
        {"= lost with the line end", "101=\n", 101, UNCHANGED},
        {"key 0", "0=14\r\n", 101, UNCHANGED},
        {"unknown key", "107=14\r\n", 101, UNCHANGED},
        {"value not a number reads as 0", "1001=abc\r\n", 1001, 0},
        {"empty file", "", 101, UNCHANGED},
        {"empty lines", "\r\n\r\n\n", 101, UNCHANGED},
        {"single character", "5", 101, UNCHANGED},
    };
    for (const Case& c : cases) {
        fresh_start();
        prepare_direct_read();
        ASSERT_TRUE(base::apply_setting(c.key, SENTINEL, nullptr)) << c.what;
        const int before = setting(c.key);
        write_config(c.bytes);
        shell::read_config_file();
        EXPECT_EQ(setting(c.key), c.expected == UNCHANGED ? before : c.expected) << c.what;
    }
}

TEST(ConfigFile, LongLineIsReadInPieces) {
    // 118 characters per piece, each losing its last two. A 117-character comment
    // and its CR LF: the first piece ends with the CR, the LF alone is the next one.
    const std::string comment = "; " + std::string(115, 'x');
    // A line of 127: the piece from character 118 on is "1001=56" and its CR LF,
    // read as a line of its own; the first piece, "102=..." with its last two
    // characters cut, still sets key 102.
    const std::string long_line = "102=9" + std::string(113, ' ') + "1001=56\r\n";
    ASSERT_EQ(comment.size(), 117u);
    ASSERT_EQ(long_line.size(), 127u);
    fresh_start();
    prepare_direct_read();
    write_config(comment + "\r\n" + "101=4\r\n" + long_line);
    shell::read_config_file();
    EXPECT_EQ(base::settings.letter_colour, 4);
    EXPECT_EQ(base::settings.capacity_colour, 9);
    EXPECT_EQ(base::settings.table_column, 56);

    // A line of exactly 118 characters is one piece; at 119 its CR LF is split, and the
    // cut then takes the CR and the value's last digit.
    struct Case { std::string bytes; int column; };
    const Case cases[] = {
        {"1001=" + std::string(109, ' ') + "12\r\n", 12},
        {"1001=" + std::string(110, ' ') + "12\r\n", 1},
        // A piece that ends inside the value: the cut takes two more digits, and the
        // rest of the line, "67", is a line of its own without "=".
        {"1001=" + std::string(108, ' ') + "1234567\r\n", 123},
    };
    for (const Case& c : cases) {
        fresh_start();
        prepare_direct_read();
        write_config(c.bytes + "1002=5\r\n");
        shell::read_config_file();
        EXPECT_EQ(base::settings.table_column, c.column) << c.bytes.size() << " characters";
        EXPECT_EQ(base::settings.table_row, 5) << c.bytes.size() << " characters";
    }
}

// The file is read in blocks of some kilobytes: a line that a block boundary cuts is
// still one line, wherever the cut falls, and so is a piece of a long line.
TEST(ConfigFile, LineAcrossAReadBlockIsOneLine) {
    // Comment lines of 100 bytes (CR LF included), then a shorter one, fill the first
    // bytes; the setting line starts at offset start.
    const auto filler = [](std::size_t bytes) {
        std::string text;
        while (text.size() + 100 <= bytes) text += "; " + std::string(96, 'x') + "\r\n";
        const std::size_t rest = bytes - text.size();
        if (rest >= 3) text += ";" + std::string(rest - 3, 'y') + "\r\n";
        else text += std::string(rest, ' ');  // blanks before the key are skipped
        return text;
    };
    for (std::size_t start = 8180; start <= 8196; ++start) {
        fresh_start();
        prepare_direct_read();
        write_config(filler(start) + "101=4\r\n1001=" + std::string(110, ' ') + "12\r\n1002=5\r\n");
        shell::read_config_file();
        EXPECT_EQ(base::settings.letter_colour, 4) << "line at " << start;
        EXPECT_EQ(base::settings.table_column, 1) << "line at " << start;
        EXPECT_EQ(base::settings.table_row, 5) << "line at " << start;
    }
}

TEST(ConfigFile, CompanionNameIsTheTextAfterTheEquals) {
    struct Case { std::string bytes; const char* name; };
    const Case cases[] = {
        {"2001=FM.EXE\r\n", "FM.EXE"},
        {"2001=LONGERNAME.EXE\r\n", "LONGERNAME.E"},
        {"2001=FM.EXE\n", "FM.EXE"},          // LF alone ends the line as CR LF does
        {"2001=\r\n", "DIRPILOT.COM"},        // nothing after "=": ignored
    };
    for (const Case& c : cases) {
        fresh_start();
        prepare_direct_read();
        write_config(c.bytes);
        shell::read_config_file();
        EXPECT_STREQ(base::settings.companion_name, c.name) << c.bytes;
    }
}

TEST(ConfigFile, NoFileLeavesEveryDefault) {
    fresh_start();
    set_drives();
    write_config("101=1\r\n", "VOLTALLY.BAK");  // a near name is not the file
    run_until_idle({});
    // The mouse values are what the mouse set-up puts in when nothing gave them.
    const int mouse_defaults[] = {128, 64, 1, 13, 27, -59};
    for (const base::SettingKey& d : base::SETTING_KEYS) {
        if (d.store == base::Store::text) continue;
        const int expected = d.key >= 4001 && d.key <= 4006 ? mouse_defaults[d.key - 4001] : default_value(d);
        EXPECT_EQ(setting(d.key), expected) << "key " << d.key;
    }
    EXPECT_STREQ(base::settings.companion_name, "DIRPILOT.COM");
}

TEST(ConfigFile, FoundAlongTheSearchListFirstHitOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // relative to the temporary directory
        int letter_colour;
    };
    const Case cases[] = {
        {"current directory", {"cwd/VOLTALLY.CFG"}, 1},
        {"lower-case name", {"cwd/voltally.cfg"}, 1},
        {"current directory before PATH", {"cwd/VOLTALLY.CFG", "p1/VOLTALLY.CFG"}, 1},
        {"PATH in order", {"p2/VOLTALLY.CFG", "p1/VOLTALLY.CFG"}, 2},
        {"second PATH directory", {"p2/VOLTALLY.CFG", "prog/VOLTALLY.CFG"}, 3},
        {"program directory last", {"prog/VOLTALLY.CFG"}, 4},
        {"program directory before the user's", {"prog/VOLTALLY.CFG", "xdg/voltally/VOLTALLY.CFG"}, 4},
        {"XDG_CONFIG_HOME after the list", {"xdg/voltally/VOLTALLY.CFG"}, 5},
        {"XDG_CONFIG_HOME before ~/.config", {"xdg/voltally/VOLTALLY.CFG", "home/.config/voltally/VOLTALLY.CFG"}, 5},
        {"none", {}, 15},
    };
    for (const Case& c : cases) {
        fresh_start();
        set_drives();
        const std::string root = sim::temp_dir();
        for (const char* dir : {"/cwd", "/p1", "/p2", "/prog"}) fs::create_directories(root + dir);
        sim::set_current_dir(root + "/cwd");
        sim::set_program_path(root + "/prog/VOLTALLY.EXE");
        sim::set_env("PATH", (root + "/p1:" + root + "/p2").c_str());
        sim::set_env("XDG_CONFIG_HOME", (root + "/xdg").c_str());
        sim::set_env("HOME", (root + "/home").c_str());
        for (const std::string& file : c.files) {
            const int colour = file.starts_with("cwd") ? 1 : file.starts_with("p1") ? 2
                               : file.starts_with("p2") ? 3 : file.starts_with("prog") ? 4
                               : file.starts_with("xdg") ? 5 : 6;
            write_file(root + "/" + file, "101=" + std::to_string(colour) + "\r\n");
        }
        run_until_idle({});
        EXPECT_EQ(base::settings.letter_colour, c.letter_colour) << c.what;
    }
}

TEST(ConfigFile, UsersConfigDirectoryWithoutXdgConfigHome) {
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        fresh_start();
        set_drives();
        const std::string root = sim::temp_dir();
        sim::set_env("XDG_CONFIG_HOME", xdg);
        sim::set_env("HOME", (root + "/home").c_str());
        write_file(root + "/home/.config/voltally/VOLTALLY.CFG", "101=6\n");
        write_file(root + "/relative/dir/voltally/VOLTALLY.CFG", "101=7\n");
        run_until_idle({});
        EXPECT_EQ(base::settings.letter_colour, 6) << "XDG_CONFIG_HOME " << (xdg ? xdg : "unset");
    }
}

TEST(ConfigFile, ExtensionSwitchNamesTheFile) {
    fresh_start();
    set_drives();
    write_config("101=1\r\n");
    write_config("101=2\r\n", "VOLTALLY.tmp");
    run_until_idle({"/Gtmp"});
    EXPECT_EQ(base::settings.letter_colour, 2);
    EXPECT_EQ(std::string(shell::find_config_file().path), sim::temp_dir() + "/VOLTALLY.tmp");

    fresh_start();
    set_drives();
    write_config("101=1\r\n");
    run_until_idle({"/gini"});  // no VOLTALLY.ini: nothing is read, not even the .CFG
    EXPECT_EQ(base::settings.letter_colour, 15);
}

TEST(ConfigFile, HiddenDriveTableLeavesTheOtherElements) {
    const std::string table_heading = "D Cap  Utilized";
    // The chart left of the table, and the rows of totals, usage bar and selected drive.
    const auto others = [] {
        std::vector<std::string> rows;
        for (int row = 2; row <= 16; ++row) rows.push_back(sim::text(row, 1, 33));
        for (int row = 17; row <= 23; ++row) rows.push_back(sim::row_text(row));
        return rows;
    };
    fresh_start();
    set_drives();
    run_until_idle({});
    ASSERT_NE(sim::row_text(2).find(table_heading), std::string::npos) << sim::screen_text();
    const std::vector<std::string> shown = others();

    fresh_start();
    set_drives();
    write_config("1002=0\r\n");
    run_until_idle({});
    EXPECT_EQ(sim::screen_text().find(table_heading), std::string::npos) << sim::screen_text();
    EXPECT_NE(sim::char_at(34, 6), 'C');
    EXPECT_EQ(others(), shown) << sim::screen_text();
}

TEST(ConfigFile, CompanionReachesKeyHelpAndLaunch) {
    for (bool f4 : {false, true}) {
        fresh_start();
        set_drives();
        write_config("2001=FM.EXE\r\n");
        write_file(sim::temp_dir() + "/FM.EXE", "x");
        if (f4)
            sim::push_scan(F4);
        else
            sim::push_key(ENTER);
        run_until_idle({});
        const std::string row = sim::row_text(25);
        EXPECT_NE(row.find("FM.EXE"), std::string::npos) << row;
        EXPECT_EQ(row.find("DIRPILOT"), std::string::npos) << row;
        ASSERT_EQ(sim::commands().size(), 1u) << (f4 ? "F4" : "Enter");
        EXPECT_EQ(sim::commands()[0].command_line, "FM.EXE");
    }

    // The launch runs the name as written; the screen shows it upper-cased.
    fresh_start();
    set_drives();
    write_config("2001=fm\r\n");
    sim::push_key(ENTER);
    run_until_idle({});
    EXPECT_NE(sim::screen_text().find(" FM           not present "), std::string::npos)
        << sim::screen_text();
    // That the command runs as "fm" is the launch's test (NameWithoutExtensionRunsAsConfigured).
}

TEST(ConfigFile, InitialSortOrder) {
    fresh_start();
    set_drives();
    write_config("3001=3\r\n");
    run_until_idle({});
    EXPECT_EQ(survey::order.sort_order, 3);
    EXPECT_NE(sim::row_text(25).find("Sort(Ut)"), std::string::npos) << sim::row_text(25);
    // Utilised: D (1500 clusters used) comes before C (500).
    EXPECT_EQ(survey::order.drive_order[1], 4);
    EXPECT_EQ(survey::order.drive_order[2], 3);

    // An order outside 1..6 is shown as the letter order and stored back as 1.
    fresh_start();
    set_drives();
    write_config("3001=9\r\n");
    run_until_idle({});
    EXPECT_EQ(survey::order.sort_order, 1);
    EXPECT_NE(sim::row_text(25).find("Sort(DR)"), std::string::npos) << sim::row_text(25);
    EXPECT_EQ(survey::order.drive_order[1], 1);
}

TEST(ConfigFile, MouseValuesComeAsOneBlock) {
    struct Case {
        const char* what;
        const char* bytes;
        int values[6];  // 4001..4006 after the start-up
    };
    const Case cases[] = {
        {"none given: all defaults", "101=15\r\n", {128, 64, 1, 13, 27, -59}},
        {"all six", "4001=100\r\n4002=50\r\n4003=2\r\n4004=27\r\n4005=13\r\n4006=-68\r\n",
         {100, 50, 2, 27, 13, -68}},
        {"4001 alone: the rest stays 0", "4001=100\r\n", {100, 0, 0, 0, 0, 0}},
        {"without 4001 the defaults replace the rest", "4002=50\r\n4004=32\r\n",
         {128, 64, 1, 13, 27, -59}},
    };
    for (const Case& c : cases) {
        fresh_start();
        set_drives();
        write_config(c.bytes);
        run_until_idle({});
        const int got[6] = {base::settings.mouse_ratio_horizontal, base::settings.mouse_ratio_vertical,
                            base::settings.primary_button,         base::settings.primary_key,
                            base::settings.secondary_key,          base::settings.middle_key};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.values[i]) << c.what << ", key " << 4001 + i;
        EXPECT_EQ(sim::mouse_ratio_horizontal(), c.values[0]) << c.what;
        EXPECT_EQ(sim::mouse_ratio_vertical(), c.values[1]) << c.what;
    }
}

TEST(ConfigFile, MonochromeOverridesConfiguredColours) {
    const char* colours = "101=1\r\n105=2\r\n201=48\r\n206=32\r\n301=0x12\r\n304=0x34\r\n";
    fresh_start();
    set_drives();
    write_config(colours);
    run_until_idle({"/m"});
    EXPECT_EQ(base::settings.letter_colour, 7);
    EXPECT_EQ(base::settings.heading_colour, 7);
    EXPECT_EQ(base::settings.table_background, 0);
    EXPECT_EQ(base::settings.bar_background, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(base::settings.colour_scheme[i], 0x2F) << "entry " << i;

    // On colour the configured values stay.
    fresh_start();
    set_drives();
    write_config(colours);
    run_until_idle({});
    EXPECT_EQ(base::settings.letter_colour, 1);
    EXPECT_EQ(base::settings.heading_colour, 2);
    EXPECT_EQ(base::settings.table_background, 0x30);
    EXPECT_EQ(base::settings.bar_background, 0x20);
    EXPECT_EQ(base::settings.colour_scheme[1], 0);      // "0x12" reads as 0
    EXPECT_EQ(base::settings.colour_scheme[4], 0);
}

TEST(ConfigFile, ConfiguredColoursAndCharactersReachTheScreen) {
    const auto cells_holding = [](std::uint8_t byte) {
        int count = 0;
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) count += sim::char_at(column, row) == byte;
        return count;
    };
    fresh_start();
    set_drives();
    run_until_idle({});
    const int used_cells = cells_holding(0xBA);  // ║, the used part of a drive bar
    ASSERT_GT(used_cells, 0) << sim::screen_text();
    ASSERT_EQ(cells_holding('#'), 0);

    fresh_start();
    set_drives();
    write_config("201=32\r\n102=3\r\n402=35\r\n");
    run_until_idle({});
    // D's capacity figure in the drive table: table background XOR capacity colour.
    ASSERT_EQ(sim::char_at(34, 7), 'D') << sim::screen_text();
    EXPECT_EQ(sim::attr_at(37, 7), 0x20 ^ 3);
    EXPECT_EQ(cells_holding('#'), used_cells) << sim::screen_text();
    EXPECT_EQ(cells_holding(0xBA), 0);
}

TEST(ConfigFile, SchemeEntryTwoColoursTheSummaryWindow) {
    fresh_start();
    set_drives();
    run_until_idle({});
    const std::uint8_t default_corner = sim::attr_at(1, 1);
    const std::uint8_t default_title = sim::attr_at(28, 1);  // the range's first letter

    fresh_start();
    set_drives();
    write_config("302=30\r\n");  // 1Eh: yellow on blue
    run_until_idle({});
    EXPECT_NE(sim::attr_at(1, 1), default_corner);
    EXPECT_NE(sim::attr_at(28, 1), default_title);
    EXPECT_EQ(sim::attr_at(28, 1) & 0x70, 0x10) << "the frame's text on the configured background";
}

TEST(SampleConfig, ShippedFileSetsNothing) {
    const std::string sample = read_text(VOLTALLY_SOURCE_DIR "/data/VOLTALLY.CFG");
    ASSERT_FALSE(sample.empty());
    fresh_start();
    prepare_direct_read();
    // Values that no key of the sample has as its default.
    for (const base::SettingKey& d : base::SETTING_KEYS) base::apply_setting(d.key, 5, "X.EXE");
    base::apply_setting(2001, 0, "X.EXE");
    write_config(sample);
    shell::read_config_file();
    for (const base::SettingKey& d : base::SETTING_KEYS) {
        if (d.store == base::Store::text) continue;
        EXPECT_EQ(setting(d.key), d.key >= 201 && d.key <= 206 ? 0 : 5) << "key " << d.key;
    }
    EXPECT_STREQ(base::settings.companion_name, "X.EXE");
}

TEST(SampleConfig, EveryKeyIsDocumentedWithItsDefault) {
    // The sample shows each setting as a commented-out line "; key=default"; with
    // the "; " taken away those lines must give every setting its default.
    const std::string sample = read_text(VOLTALLY_SOURCE_DIR "/data/VOLTALLY.CFG");
    std::string uncommented;
    int settings_lines = 0;
    for (std::size_t start = 0; start < sample.size();) {
        std::size_t end = sample.find('\n', start);
        end = end == std::string::npos ? sample.size() : end + 1;
        std::string line = sample.substr(start, end - start);
        start = end;
        ASSERT_TRUE(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
            << "line without CR LF: " << line;
        ASSERT_LT(line.size(), 118u) << line;
        if (line.size() > 3 && line.compare(0, 2, "; ") == 0 && line[2] >= '1' && line[2] <= '9' &&
            line.find('=') != std::string::npos) {
            line.erase(0, 2);
            ++settings_lines;
        }
        uncommented += line;
    }
    fresh_start();
    prepare_direct_read();
    for (const base::SettingKey& d : base::SETTING_KEYS) base::apply_setting(d.key, 5, "X.EXE");
    base::apply_setting(2001, 0, "X.EXE");
    write_config(uncommented);
    shell::read_config_file();
    EXPECT_EQ(settings_lines, base::SETTING_KEY_COUNT);
    const int mouse_defaults[] = {128, 64, 1, 13, 27, -59};
    for (const base::SettingKey& d : base::SETTING_KEYS) {
        if (d.store == base::Store::text) continue;
        const int expected = d.key >= 4001 && d.key <= 4006 ? mouse_defaults[d.key - 4001] : default_value(d);
        EXPECT_EQ(setting(d.key), expected) << "key " << d.key;
    }
    EXPECT_STREQ(base::settings.companion_name, "DIRPILOT.COM");
}
