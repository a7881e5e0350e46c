// The whole summary screen for a fixed set of drives, against reviewed golden screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "support/program.h"
#include "survey/history.h"

namespace {

// The drives every golden screen shows: a range C-I with each kind of drive.
void set_up_drives() {
    sim::set_logical_drives(9);
    sim::set_drive('C', sim::disk(8, 512, 488281, 244140));      // 2 GB, half free
    sim::set_label('C', "SYSTEM");
    sim::set_drive('D', sim::disk(4, 512, 244140, 2441));        // 500 MB, 99 % used
    sim::set_drive('E', sim::disk(1, 4096, 25000, 12500));       // network, 100 MB
    sim::set_param_error('E', 1);
    sim::set_drive('F', sim::disk(1, 512, 720, 713));            // RAM drive, 368,640 bytes
    sim::set_param_error('F', 5);
    sim::set_invalid('G');
    sim::set_drive('H', sim::disk(8, 512, 0, 0));                // no clusters: absent
    sim::set_drive('I', sim::disk(8, 512, 2929687500u, 732421875u));  // 12 TB, 25 % free
    sim::set_label('I', "ARCHIVE2.DAT");
}

// One character per distinct attribute, with a legend, so that a person can read
// the colours of the screen as easily as its text.
std::string screen_dump() {
    std::string out = sim::screen_text() + "\n";
    std::map<int, char> letters;
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string map;
    for (int r = 1; r <= 25; ++r) {
        for (std::uint8_t a : sim::row_attrs(r)) {
            auto it = letters.find(a);
            if (it == letters.end()) {
                const char letter = alphabet[letters.size() % alphabet.size()];
                it = letters.emplace(a, letter).first;
            }
            map += it->second;
        }
        map += '\n';
    }
    out += map;
    std::vector<std::pair<char, int>> legend;
    for (const auto& [attr, letter] : letters) legend.emplace_back(letter, attr);
    std::sort(legend.begin(), legend.end(), [&](auto& x, auto& y) {
        return alphabet.find(x.first) < alphabet.find(y.first);
    });
    for (const auto& [letter, attr] : legend) {
        char line[16];
        std::snprintf(line, sizeof line, "%c=%02X\n", letter, attr);
        out += line;
    }
    return out;
}

std::string golden_path(const char* name) {
    return std::string(VOLTALLY_SOURCE_DIR) + "/tests/shell/golden/" + name;
}

// Compares with the golden file; VOLTALLY_UPDATE_GOLDEN=1 rewrites it instead (the
// new file is then reviewed by a person before it is committed).
void expect_golden(const char* name) {
    const std::string actual = screen_dump();
    const std::string path = golden_path(name);
    if (const char* update = std::getenv("VOLTALLY_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden screen " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    std::istringstream want(expected.str()), got(actual);
    std::string want_line, got_line;
    for (int line = 1;; ++line) {
        const bool more_wanted = static_cast<bool>(std::getline(want, want_line));
        const bool more_got = static_cast<bool>(std::getline(got, got_line));
        if (!more_wanted && !more_got) break;
        EXPECT_EQ(more_got ? got_line : "<end>", more_wanted ? want_line : "<end>")
            << name << " line " << line;
    }
}

void start(const std::vector<std::string>& args) {
    program_test::fresh_pc();
    set_up_drives();
    program_test::run_until_idle(args);
}

TEST(GoldenScreen, SummaryOnVga) {
    start({"C-I"});
    expect_golden("summary_vga.txt");
}

TEST(GoldenScreen, SummaryOnMonochrome) {
    program_test::fresh_pc();
    sim::set_equipment_word(0x0030);
    sim::set_ega(false);
    set_up_drives();
    program_test::run_until_idle({"C-I"});
    expect_golden("summary_mono.txt");
}

TEST(GoldenScreen, SummaryOnColourWithoutEga) {
    start({"C-I", "/C"});
    expect_golden("summary_class3.txt");
}

// A history for C that ends an hour before the simulated clock: count samples every
// step seconds, the used space growing by per_step up to C's figures now.
void write_history_of_c(int count, std::int64_t step, std::uint64_t per_step, std::uint64_t wobble) {
    constexpr std::int64_t NOW = 1797933600;  // 2026-12-22 10:00:00
    const std::uint64_t size = 1999998976, avail = 999997440;
    std::string text = survey::HISTORY_HEADER;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t back = static_cast<std::uint64_t>(count - 1 - i);
        // Up to wobble bytes off the line, unevenly, so that the fit has a range.
        const std::uint64_t used = size - avail - back * per_step - (i * 37 % 11) * wobble / 10;
        plat::DriveInfo info{};
        std::snprintf(info.mount_point, sizeof info.mount_point, "C:/");
        info.figures = plat::Figures{size, used, size - used, 0, size, 100, 50, false};
        survey::append_history_line(text, NOW - 3600 - static_cast<std::int64_t>(back) * step, 'C', info);
    }
    const std::string path = sim::temp_dir() + "/history.tsv";
    sim::set_env("VOLTALLY_HISTORY", path.c_str());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(GoldenScreen, TrendWindowOfAFillingDrive) {
    program_test::fresh_pc();
    set_up_drives();
    write_history_of_c(31 * 4, 6 * 3600, 5000000, 20000000);
    sim::push_scan(plat::SCAN_F6);
    program_test::run_until_idle({"C-I"});
    expect_golden("trend_filling.txt");
}

TEST(GoldenScreen, TrendWindowWithoutEnoughHistory) {
    program_test::fresh_pc();
    set_up_drives();
    write_history_of_c(3, 86400, 20000000, 0);
    sim::push_scan(plat::SCAN_F6);
    program_test::run_until_idle({"C-I"});
    expect_golden("trend_short.txt");
}

TEST(GoldenScreen, EverySortOrderMovesOnlyTableChartAndIndicator) {
    // Right steps through the orders 2..6. Each screen lists the drives in its own
    // order and differs from the first only in the drive table, the bar chart and
    // the sort indicator.
    start({"C-I"});
    std::vector<std::string> first, first_right;
    for (int row = 1; row <= 25; ++row) {
        first.push_back(sim::row_text(row));
        first_right.push_back(sim::text(row, 34, 80));
    }
    struct Case { int presses; const char* indicator; const char* order; };
    const Case cases[] = {
        {1, "Ca", "ICDEF"},  // capacity, largest first
        {2, "Ut", "ICDEF"},  // utilised bytes
        {3, "%U", "DIECF"},  // utilised share; C and E tie at 50 %, the later letter first
        {4, "Fr", "ICEDF"},  // free bytes
        {5, "%F", "FECID"},  // free share
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        set_up_drives();
        for (int i = 0; i < c.presses; ++i) sim::push_scan(plat::SCAN_RIGHT);
        program_test::run_until_idle({"C-I"});
        std::string letters;
        for (int slot = 1; slot <= 13; ++slot) {
            const std::uint8_t ch = sim::char_at(34, 3 + slot);
            if (ch != 0xB0) letters += static_cast<char>(ch);
        }
        EXPECT_EQ(letters, c.order) << c.indicator;
        std::string bars;
        for (int position = 1; position <= 26; ++position) {
            const std::uint8_t ch = sim::char_at(2 + 3 + position, 21);
            if (ch >= 'A' && ch <= 'Z') bars += static_cast<char>(ch);
        }
        EXPECT_EQ(bars, c.order) << c.indicator;
        EXPECT_NE(sim::row_text(25).find(std::string("(") + c.indicator + ")"), std::string::npos)
            << c.indicator;
        EXPECT_EQ(sim::row_text(1), first[0]) << c.indicator;
        for (int row = 22; row <= 24; ++row)
            EXPECT_EQ(sim::row_text(row), first[row - 1]) << c.indicator << " row " << row;
        for (int row = 17; row <= 21; ++row)
            EXPECT_EQ(sim::text(row, 34, 80), first_right[row - 1]) << c.indicator << " row " << row;
    }
}

}  // namespace
