// The command line: drive ranges, switches, the program directory and the
// Linux-style --help and --version.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/settings.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "shell/startup.h"
#include "summary/store.h"
#include "support/program.h"
#include "windows/window.h"

using program_test::run_program;

namespace {

// Runs the whole program on a simulated PC and checks what its arguments leave behind: the run
// state, the settings, the video class, the captured output streams and the stored summary. Each
// case calls fresh_pc() first, then sets up drives, environment and keys, and only then starts the
// program, because the reset would undo anything set before it. Interactive runs need an Esc (27)
// queued in advance to end; runs with /A alone, and options that print and return, do without.
// Drive ranges are held as numbers from 1 for A and compared here as letters, so 3 and 6 read
// "C..F".
std::string range_text() {
    return std::string(1, static_cast<char>('A' + base::run.range_start - 1)) + ".." +
           static_cast<char>('A' + base::run.range_end - 1);
}

// The quotes keep blanks inside an argument visible in a failure message, as in "@c ".
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += "\"" + a + "\" ";
    return text;
}

}  // namespace

TEST(CommandLine, DriveRanges) {
    struct Case { std::vector<std::string> args; int logical; const char* range; bool unattended; };
    // By default the range starts at C and ends at the last logical drive, 6 being F, but not
    // beyond Z. A character counts with bits 5 and 6 cleared: 'c' and 'C' give 3, '3' (0x33) gives
    // 19, which is S, and '!' and ':' give 1 and 26. An end below the start is raised to it, so
    // "f-c" gives F..F, and "e-" with three drives gives E..E.
    const Case cases[] = {
        {{}, 6, "C..F", false},
        {{}, 30, "C..Z", false},
        {{}, 2, "C..C", false},          // fewer than three drives: C alone
        {{"a-d"}, 6, "A..D", false},
        {{"A-D"}, 6, "A..D", false},
        {{"d"}, 6, "D..D", false},
        {{"f-c"}, 6, "F..F", false},
        {{"-e"}, 3, "C..E", false},
        {{"e-"}, 6, "E..F", false},
        {{"e-"}, 3, "E..E", false},
        {{"c-f", "/a"}, 3, "C..F", true},
        {{"-a"}, 6, "C..C", false},
        {{"3"}, 6, "S..S", false},
        {{"!-:"}, 6, "A..Z", false},
        {{"c-d", "e-f"}, 6, "E..F", false},   // a later range overrides
        {{"cd-ef"}, 6, "D..F", false},        // later letters win on each side
        {{"c-\xc5"}, 6, "C..F", false},       // 0xC5 masks to 0x85: not a letter
        {{"@c "}, 6, "C..C", false},          // "@" and " " mask to 0: skipped
        {{"/x", "/"}, 6, "C..F", false},      // unknown switches are ignored
        {{"/Aextra"}, 6, "C..F", true},       // the rest of a switch is ignored
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::set_logical_drives(c.logical);
        sim::push_key(27);
        EXPECT_EQ(run_program(c.args), 0) << joined(c.args);
        EXPECT_EQ(range_text(), c.range) << joined(c.args) << " with " << c.logical << " drives";
        EXPECT_EQ(base::run.unattended_run, c.unattended) << joined(c.args);
    }
}

TEST(CommandLine, EmptyRangeTextChangesNothing) {
    program_test::fresh_pc();
    base::run.range_start = 4;
    base::run.range_end = 7;
    // The parser is called directly, since a whole run would first put its own default range in
    // place of 4 and 7.
    base::parse_drive_range("");
    EXPECT_EQ(base::run.range_start, 4);
    EXPECT_EQ(base::run.range_end, 7);
    // The start becomes 24 while the end is still 7 from above, which is why it has to be raised.
    base::parse_drive_range("x-");
    EXPECT_EQ(base::run.range_start, 24);
    EXPECT_EQ(base::run.range_end, 24);  // raised to the start
}

TEST(CommandLine, ConfigurationExtension) {
    struct Case { const char* argument; const char* extension; };
    // The switch letter may be in either case, but the extension keeps its own. At most three
    // characters are taken, "/G" alone leaves it empty, and without the switch it is CFG.
    const Case cases[] = {
        {"/Gini", "ini"}, {"/gtmp", "tmp"}, {"/Glonger", "lon"}, {"/G", ""}, {"c-d", "CFG"},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::push_key(27);
        run_program({c.argument});
        EXPECT_STREQ(base::run.config_extension, c.extension) << c.argument;
    }
}

TEST(CommandLine, ProgramDirectoryIsThePathUpToItsLastSlash) {
    struct Case { std::string path; const char* dir; };
    // The last slash stays in the result, so a file name can be appended directly; a path without
    // any slash gives an empty directory.
    const Case cases[] = {
        {"/opt/tools/VOLTALLY.EXE", "/opt/tools/"},
        {"/opt/tools/dm", "/opt/tools/"},   // any program name, not just 12 characters
        {"./voltally", "./"},
        {"/voltally", "/"},
        {"voltally", ""},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::set_program_path(c.path);
        // Outside the simulated PC's directory no help file is placed: the first Esc
        // closes the notice that says so where there is none.
        sim::push_key(27);
        // Where the first Esc went to the notice, this one ends the program.
        sim::push_key(27);
        run_program({});
        EXPECT_STREQ(base::run.program_dir, c.dir) << c.path;
    }
}

TEST(CommandLine, HelpAndVersionPrintAndReturnBeforeTheScreenIsTouched) {
    program_test::fresh_pc();
    const std::string before = sim::screen_text();

    testing::internal::CaptureStdout();
    EXPECT_EQ(run_program({"--version"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "voltally 1.32\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(run_program({"--help"}), 0);
    const std::string usage = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(usage.rfind("Usage: voltally", 0), 0u) << usage;
    EXPECT_NE(usage.find("/A"), std::string::npos);

    EXPECT_EQ(sim::screen_text(), before);
    // An empty list shows that not even the cursor shape was set before the return.
    EXPECT_TRUE(sim::cursor_types().empty());
}

TEST(CommandLine, LongOptionsAnswerWithoutTheScreenWhereverTheyStand) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out_starts;  // standard output begins so, or is empty for ""
        const char* err;         // standard error, exactly
    };
    // Help and version return 0 and leave standard error empty. An unknown long option returns 2
    // and leaves standard output empty, and "--" alone counts as unknown too. The escape byte
    // comes back as the four characters \033, so it cannot act on the terminal.
    const Case cases[] = {
        {{"c", "--help"}, 0, "Usage: voltally", ""},
        {{"-h"}, 0, "Usage: voltally", ""},
        {{"-?"}, 0, "Usage: voltally", ""},
        {{"/?"}, 0, "Usage: voltally", ""},
        {{"/A", "c-f", "-h"}, 0, "Usage: voltally", ""},
        {{"--version", "/A"}, 0, "voltally 1.32\n", ""},
        {{"--frobnicate"}, 2, "",
         "voltally: unknown option '--frobnicate'\nTry 'voltally --help' for more information.\n"},
        {{"--"}, 2, "", "voltally: unknown option '--'\nTry 'voltally --help' for more information.\n"},
        // Outside text is echoed with its control bytes made visible.
        {{"--\033[?1049h"}, 2, "",
         "voltally: unknown option '--\\033[?1049h'\nTry 'voltally --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        const std::string before = sim::screen_text();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_program(c.args), c.status) << c.args[0];
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // An empty prefix would match any output, so silence needs an exact comparison.
        if (*c.out_starts == '\0')
            EXPECT_EQ(out, "") << c.args[0];
        else
            EXPECT_EQ(out.rfind(c.out_starts, 0), 0u) << out;
        EXPECT_EQ(err, c.err) << c.args[0];
        EXPECT_EQ(sim::screen_text(), before) << c.args[0];
    }
}

TEST(CommandLine, SingleDashTextsStayRanges) {
    struct Case { const char* arg; const char* range; };
    // Only lower-case "-h" is taken as help; "-H" is a range with the end letter H. In "c-h" the
    // same two characters follow a letter and so belong to a range.
    const Case cases[] = {{"-E", "C..E"}, {"c-h", "C..H"}, {"-H", "C..H"}, {"C-h", "C..H"}};
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::push_key(27);
        EXPECT_EQ(run_program({c.arg}), 0) << c.arg;
        EXPECT_EQ(range_text(), c.range) << c.arg;
    }
}

TEST(CommandLine, UsageNamesTheShortHelpFlagsAndTheEnvironment) {
    program_test::fresh_pc();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_program({"-h"}), 0);
    const std::string usage = testing::internal::GetCapturedStdout();
    // The words are looked for anywhere in the text, which leaves its layout free to change.
    for (const char* word : {"-h", "-?", "/?", "--list", "--json", "VOLTALLY_DRIVES", "VOLTALLY_HIDE",
                             "VOLTALLY_STORE", "NO_COLOR"})
        EXPECT_NE(usage.find(word), std::string::npos) << word << " in\n" << usage;
}

TEST(CommandLine, IdentificationLineCarriesTheVersion) {
    program_test::fresh_pc();
    sim::set_drive('C', sim::disk(8, 512, 1000, 500));
    EXPECT_EQ(run_program({"/A"}), 0);
    const std::string line = base::run.identification_line;
    // This must stop the test on a mismatch, because substr and back below rely on a line that is
    // not empty.
    ASSERT_EQ(line.size(), 77u);
    EXPECT_EQ(line.substr(0, 23), "\xb5 VOLTALLY Version 1.32");
    EXPECT_EQ(static_cast<unsigned char>(line.back()), 0xC6);

    // The stored screen holds it on row 24, columns 2 to 78.
    char path[4096];
    summary::store_file_path(path, sizeof path);
    // Binary mode keeps CR LF as two bytes, on which the size and the offsets below depend.
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 24 lines of 79 characters plus CR LF: 24 * 81 = 1944 bytes.
    ASSERT_EQ(stored.size(), 1944u);
    // Row 24 starts at 23 * 81 = 1863; adding 1 skips column 1, and 77 characters reach column 78.
    EXPECT_EQ(stored.substr(23 * 81 + 1, 77), line);
}

// Configured chart characters that are control bytes (line feed, carriage return,
// escape) are stored as blanks: the unattended record stays 24 lines of 79
// characters with CR LF, and where the default characters stood there are blanks.
TEST(CommandLine, UnattendedRecordWithControlCharactersInTheChart) {
    // Performs one unattended run from a fresh PC and returns the stored bytes. Both calls use the
    // same two disks, so the configuration is the only difference between the records.
    auto record = [](const std::vector<std::string>& config) {
        program_test::fresh_pc();
        if (!config.empty()) program_test::write_config(config);
        sim::set_drive('C', sim::disk(8, 512, 1000, 500));
        sim::set_drive('D', sim::disk(8, 512, 3000, 100));
        EXPECT_EQ(run_program({"/A"}), 0);
        char path[4096];
        summary::store_file_path(path, sizeof path);
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string plain = record({});
    const std::string stored = record({"401=10", "402=13", "403=27"});
    // The settings keep the control codes as configured; the blanks appear only in the stored
    // record.
    ASSERT_EQ(base::settings.chart_free_char, 10);
    ASSERT_EQ(base::settings.chart_used_char, 13);
    ASSERT_EQ(base::settings.chart_char_403, 27);
    ASSERT_EQ(plain.size(), 1944u);
    ASSERT_EQ(stored.size(), 1944u);
    std::size_t line_ends = 0, controls = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto b = static_cast<unsigned char>(stored[i]);
        // A CR is a line end only as the 80th byte of its line with an LF behind it: at i = 79,
        // (79 + 2) % 81 is 0. Any other CR or LF falls through and counts as a stray control byte.
        if (b == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n' && (i + 2) % 81 == 0) {
            ++line_ends;
            // Steps over the LF, which would otherwise be counted as a control byte.
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            ++controls;
        }
    }
    EXPECT_EQ(line_ends, 24u);
    EXPECT_EQ(controls, 0u);
    // The records differ only where a default chart character stood: a blank now.
    int replaced = 0;
    // The equal sizes asserted above make one index valid for both records.
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == stored[i]) continue;
        const auto b = static_cast<unsigned char>(plain[i]);
        EXPECT_TRUE(b == 0xB3 || b == 0xBA || b == 0xB1) << "line " << i / 81 + 1 << " column " << i % 81 + 1;
        EXPECT_EQ(stored[i], ' ') << "line " << i / 81 + 1 << " column " << i % 81 + 1;
        ++replaced;
    }
    // Without this, two identical records would pass the loop unchecked.
    EXPECT_GE(replaced, 10);
}

TEST(StartupColours, MonochromeSwitchGivesTheFixedSet) {
    program_test::fresh_pc();
    sim::push_key(27);
    // The same PC gives class 7 when run without a switch, so class 0 comes from "/m" alone.
    run_program({"/m"});
    EXPECT_EQ(screen::video.video_class, 0);
    for (std::uint8_t entry : base::settings.colour_scheme) EXPECT_EQ(entry, 0x2F);
    EXPECT_EQ(base::settings.letter_colour, 7);
    EXPECT_EQ(base::settings.capacity_colour, 15);
    EXPECT_EQ(base::settings.utilized_colour, 15);
    EXPECT_EQ(base::settings.free_colour, 7);
    EXPECT_EQ(base::settings.heading_colour, 7);
    EXPECT_EQ(base::run.utilized_highlight, 0x70);
    EXPECT_EQ(base::run.free_highlight, 0x0F);
    for (std::uint8_t b : {base::settings.table_background, base::settings.totals_background,
                           base::settings.usage_bar_background, base::settings.chart_background,
                           base::settings.selected_background, base::settings.bar_background})
        EXPECT_EQ(b, 0);
}

TEST(StartupColours, MonochromeDisplayIsDetected) {
    program_test::fresh_pc();
    sim::set_equipment_word(0x30);
    // Both settings are needed: with an EGA present, equipment 0x30 is still detected as class 7.
    sim::set_ega(false);
    sim::push_key(27);
    run_program({});
    EXPECT_EQ(screen::video.video_class, 0);
    EXPECT_EQ(base::run.utilized_highlight, 0x70);
}

TEST(StartupColours, ColourSwitchOnVgaClearsEveryBlinkBit) {
    program_test::fresh_pc();
    sim::push_key(27);
    run_program({"/c"});
    EXPECT_EQ(screen::video.video_class, 3);
    EXPECT_EQ(base::settings.table_background, 0x10);   // 0x90 without bit 7
    EXPECT_EQ(base::settings.bar_background, 0x70);
    for (std::uint8_t entry : base::settings.colour_scheme) EXPECT_EQ(entry & 0x80, 0);
    EXPECT_EQ(base::run.utilized_highlight, (14 * 16 + 1) & 0x7F);
    EXPECT_EQ(base::run.free_highlight, (10 * 16 + 1) & 0x7F);
    // Class 3 never touches the blink state, not even at the end.
    EXPECT_TRUE(sim::blink_changes().empty());
}

TEST(StartupColours, VgaKeepsBrightBackgrounds) {
    program_test::fresh_pc();
    sim::push_key(27);
    run_program({});
    EXPECT_EQ(screen::video.video_class, 7);
    EXPECT_EQ(base::settings.table_background, 0x90);
    EXPECT_EQ(base::run.utilized_highlight, 14 * 16 + 1);
    EXPECT_EQ(base::run.free_highlight, 10 * 16 + 1);
    // Bright backgrounds while running; the system's blinking again at the end.
    ASSERT_FALSE(sim::blink_changes().empty());
    // With blinking off, bit 7 of an attribute selects a bright background, which the 0x90 above
    // relies on.
    EXPECT_FALSE(sim::blink_changes().front());
    EXPECT_TRUE(sim::blink_changes().back());
}

TEST(CommandLine, NoColorSelectsMonochromeUnlessEmptyOrOverridden) {
    struct Case { const char* no_color; std::vector<std::string> args; int video_class; };
    // A null pointer stands for an unset variable, and an empty value counts the same. Any other
    // text selects class 0, whatever it says, but an explicit "/C" wins and gives class 3.
    const Case cases[] = {
        {nullptr, {"/A"}, 7}, {"", {"/A"}, 7}, {"1", {"/A"}, 0}, {"yes", {"/A"}, 0},
        {"1", {"/C", "/A"}, 3},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::set_drive('C', sim::disk(8, 512, 1000, 500));
        sim::set_env("NO_COLOR", c.no_color);
        EXPECT_EQ(run_program(c.args), 0);
        // The null case is replaced by a word because a null char pointer must not be streamed.
        EXPECT_EQ(screen::video.video_class, c.video_class) << (c.no_color ? c.no_color : "unset");
        if (c.video_class == 0) {
            // Shows that the monochrome colours were applied as well, not only the class.
            EXPECT_EQ(base::settings.letter_colour, 7);
        }
    }
}
