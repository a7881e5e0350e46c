// The extended drive information window: its values and their colours for each kind
// of reply, the wide figures, the keys that go on or stop the windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/settings.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/sim/sim.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/extended_window.h"
#include "screen/screen.h"
#include "windows/window.h"

namespace {

constexpr int VALUE_COLUMN = 62;   // left 43 + 19
constexpr int FIRST_VALUE_ROW = 15;
constexpr int DRIVE_D = 4;

// The screen as it stood while the program waited for a key.
struct Shot {
    // Stored from index 0, while every row and column passed to the members counts from 1, as in
    // the sim calls.
    std::uint8_t chars[25][80];
    std::uint8_t attrs[25][80];
    // Nothing is range checked: row must lie in 1 to 25 and first + count - 1 must not pass 80.
    // text(14, 45, 32) reads columns 45 to 76 of row 14.
    std::string text(int row, int first, int count) const {
        std::string s;
        for (int c = first; c < first + count; ++c) s += static_cast<char>(chars[row - 1][c - 1]);
        return s;
    }
    // A value row's 15 cells without the blanks after the value.
    std::string value(int index) const {
        // Only the end is trimmed, so a value drawn one cell late keeps its leading blank and
        // fails the comparison. A blank row gives an empty string. Index 0 is row 15, index 7 row
        // 22.
        std::string s = text(FIRST_VALUE_ROW + index, VALUE_COLUMN, 15);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Takes the column first, unlike text(), which takes the row first.
    std::uint8_t attr(int column, int row) const { return attrs[row - 1][column - 1]; }
};
// The poll hook gets no argument, so the shots have to be kept outside the fixture.
std::vector<Shot> shots;

// Each poll for a key adds one shot. With the keys queued beforehand, a size of 1 therefore also
// shows that the program waited just once.
void take_shot() {
    Shot s;
    for (int row = 1; row <= 25; ++row)
        for (int c = 1; c <= 80; ++c) {
            s.chars[row - 1][c - 1] = sim::char_at(c, row);
            s.attrs[row - 1][c - 1] = sim::attr_at(c, row);
        }
    shots.push_back(s);
}

// Fails whatever size is asked for, to play a machine with no memory left for a save buffer.
void* no_memory(std::size_t) { return nullptr; }

class ExtendedWindow : public ::testing::Test {
protected:
    // The tests that loop over cases also call this themselves, so it has to bring everything back
    // to the start when run again within one test.
    void SetUp() override {
        program_test::fresh_pc();
        win::window_record detection;
        win::window_op(-7, detection, "", "");
        // The shifted colours expected below reach 0xF0. In text mode attribute bit 7 makes a cell
        // blink unless blinking is off, when it gives a bright background.
        screen::blink_off();
        base::run.help_state = 1;
        shots.clear();
        sim::set_poll_hook(take_shot);
    }
    // The hook lives in the simulator, not in the fixture, and would go on taking shots in later
    // tests.
    void TearDown() override { sim::set_poll_hook(nullptr); }
};

// One reply and the eight value rows it must give, from top to bottom. For the ordinary drive, 8
// sectors of 512 bytes times 1,000 clusters make 4,096,000, times the 250 free ones 1,024,000, and
// the last row is 8,000 sectors times 512.
struct Case {
    const char* kind;
    plat::DiskFree reply;
    // When the first field is true, the second is a status code whose name takes the place of the
    // sector count, and the last row stays blank.
    plat::DeviceParams params;
    // These go into the drive table, not into the reply, and feed the fifth and sixth rows.
    std::uint64_t capacity, free;
    const char* values[8];
    // Whether the cluster count or the sector row is expected with its foreground colour moved
    // into the background.
    bool clusters_shifted, sectors_shifted;
};

TEST_F(ExtendedWindow, ValuesAndColoursForEachKindOfReply) {
    // A figure wider than 15 cells is given in millions, then in millions of millions, rounded to
    // the nearest: 999,999,999,999 just fits, 1,000,000,000,000 becomes 1,000,000 MB, and
    // 281,466,386,710,530 becomes 281,466,387 MB. In the last case the sectors times 512 pass 64
    // bits, and the row still has to read 18,446,744 TB, the most a 64-bit count of bytes can
    // show.
    const Case cases[] = {
        {"ordinary drive", {8, 250, 512, 1000, true}, {false, 0, 8000}, 4096000, 1024000,
         {"8", "250", "512", "1,000", "4,096,000", "1,024,000", "8,000", "4,096,000"}, false, false},
        {"network drive", {8, 10, 512, 100, true}, {true, 1, 0}, 409600, 40960,
         {"8", "10", "512", "100", "409,600", "40,960", "Network Drive", ""}, false, true},
        {"RAM drive", {1, 99, 512, 100, true}, {true, 5, 0}, 51200, 50688,
         {"1", "99", "512", "100", "51,200", "50,688", "RAM Drive", ""}, false, true},
        {"drive not ready", {1, 0, 512, 100, true}, {true, 2, 0}, 51200, 0,
         {"1", "0", "512", "100", "51,200", "0", "DriveNotReady", ""}, false, true},
        {"no block device", {8, 3, 512, 9, true}, {true, 3, 0}, 36864, 12288,
         {"8", "3", "512", "9", "36,864", "12,288", "Unknown Cmd", ""}, false, true},
        {"code 15", {1, 0, 512, 1, true}, {true, 15, 0}, 512, 0,
         {"1", "0", "512", "1", "512", "0", "InvalidDiskChg", ""}, false, true},
        {"code 16 has no name", {1, 0, 512, 1, true}, {true, 16, 0}, 512, 0,
         {"1", "0", "512", "1", "512", "0", "???", ""}, false, true},
        {"a negative code has no name", {1, 0, 512, 1, true}, {true, -1, 0}, 512, 0,
         {"1", "0", "512", "1", "512", "0", "???", ""}, false, true},
        {"both sector fields 0", {4, 5, 512, 10, true}, {false, 0, 0}, 20480, 10240,
         {"4", "5", "512", "10", "20,480", "10,240", "", ""}, false, false},
        // The count 0xFFFF is a count like any other; only the platform's "unknown"
        // reads as not available.
        {"65,535 clusters", {4, 5, 512, 0xFFFF, true}, {false, 0, 262140}, 134215680, 10240,
         {"4", "5", "512", "65,535", "134,215,680", "10,240", "262,140", "134,215,680"}, false, false},
        {"clusters unknown", {4, 5, 512, 0, false}, {false, 0, 100}, 134215680, 10240,
         {"4", "5", "512", "Not Available", "134,215,680", "10,240", "100", "51,200"}, true, false},
        {"no clusters", {4, 0, 512, 0, true}, {false, 0, 0}, 0, 0,
         {"4", "0", "512", "0", "0", "0", "", ""}, false, false},
        // Beyond 32 bits every figure is exact while it fits the 15 cells.
        {"sizes beyond 32 bits", {8, 0xFFFFFFFFu, 512, 0xFFFFFFFEu, true}, {false, 0, 999999999999ull},
         17592186036224ull, 999999999999ull,
         {"8", "4,294,967,295", "512", "4,294,967,294", "17,592,186 MB", "999,999,999,999",
          "999,999,999,999", "512,000,000 MB"}, false, false},
        {"figures just wider than the area", {1, 0, 512, 1, true}, {false, 0, 1953125000ull},
         1000000000000ull, 0,
         {"1", "0", "512", "1", "1,000,000 MB", "0", "1,953,125,000", "1,000,000 MB"}, false, false},
        {"the largest figures", {0xFFFE, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true}, {false, 0, ~0ull},
         ~0ull, 0xFFFEull * 0xFFFFFFFFull,
         {"65,534", "1", "4,294,967,295", "4,294,967,295", "18,446,744 TB", "281,466,387 MB",
          "18,446,744 TB", "18,446,744 TB"}, false, false},
    };
    const std::uint8_t frame = 0x1F;                       // scheme entry 1 on EGA/VGA
    // Background 1 as in frame, with the foreground taken from the settings. Both colours are read
    // once, ahead of the loop, so the SetUp in it must leave these settings alone.
    const std::uint8_t capacity = 0x10 | base::settings.capacity_colour;
    const std::uint8_t free = 0x10 | base::settings.free_colour;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Drops the shot of the case before; otherwise the size check below would fail from the
        // second case on.
        SetUp();
        // Set apart from the reply: with the clusters unknown the capacity row still shows
        // 134,215,680.
        survey::table.drive_capacity[DRIVE_D] = c.capacity;
        survey::table.drive_free[DRIVE_D] = c.free;
        // Queued before the call, because the window waits for a key before it returns.
        sim::push_key('x');
        EXPECT_TRUE(survey::show_extended_window(DRIVE_D, {true, c.reply, c.params}));
        // ASSERT rather than EXPECT, since shots[0] is read next. A failure here ends the whole
        // test, not just this case.
        ASSERT_EQ(shots.size(), 1u);
        const Shot& s = shots[0];
        EXPECT_EQ(s.text(14, 45, 32), "\xB5 Drive D Extended Information \xC6");
        EXPECT_EQ(s.text(15, 44, 16), " Sectors/cluster");
        // 0xFF looks blank in code page 437 but is not a space, so the comparison tells the two
        // apart.
        EXPECT_EQ(s.text(22, 44, 17), "\xff       Capacity*");
        for (int row = 0; row < 8; ++row) {
            EXPECT_EQ(s.value(row), c.values[row]) << "row " << row;
            std::uint8_t expected = row == 4 ? capacity : row == 5 ? free : frame;
            // 0x1F shifted by four is 0x1F0, and the cast keeps 0xF0: black on bright white. The
            // capacity and free rows are never shifted.
            if ((row == 3 && c.clusters_shifted) || (row == 6 && c.sectors_shifted))
                expected = static_cast<std::uint8_t>(expected << 4);
            // All 15 cells count, the blanks after a short value too: the colour fills the area,
            // not just the text.
            for (int col = VALUE_COLUMN; col < VALUE_COLUMN + 15; ++col)
                EXPECT_EQ(s.attr(col, FIRST_VALUE_ROW + row), expected) << "row " << row << " column " << col;
            // The label beside it keeps the window's text colour.
            EXPECT_EQ(s.attr(VALUE_COLUMN - 2, FIRST_VALUE_ROW + row), 0x17) << "row " << row;
        }
    }
}

TEST_F(ExtendedWindow, KeyHelpAndCleanClose) {
    // Only rows 1 to 24 are kept, as row 25 is expected to change.
    std::vector<std::uint8_t> before[25];
    // The colour differs between neighbouring cells and the letter between neighbouring columns,
    // so a cell put back in the wrong place shows. A blank screen would hide that.
    for (int row = 1; row <= 25; ++row)
        for (int c = 1; c <= 80; ++c) screen::put_cell(c, row, static_cast<std::uint8_t>(row + c), static_cast<std::uint8_t>('a' + c % 26));
    for (int row = 1; row <= 24; ++row) before[row - 1] = sim::row_attrs(row);
    const std::string text_before = sim::screen_text();
    survey::table.drive_capacity[DRIVE_D] = 4096;
    sim::push_key(' ');
    EXPECT_TRUE(survey::show_extended_window(DRIVE_D, {true, {8, 1, 512, 1, true}, {false, 0, 8}}));
    ASSERT_EQ(shots.size(), 1u);
    // The literals are split because a hex escape swallows all hex digits after it: "\xb3" joined
    // to "ESC" would take the E as well.
    EXPECT_EQ(shots[0].text(25, 1, 74),
              std::string("F1\x10Help\xb3" "ESC\x10" "Cancel\xff" "extended\xff" "display\xb3" "Any\xff" "other\xff"
                          "key\x10" "Read/Display\xff" "next\xff" "drive\xb3"));
    // Rows 1-24 come back as they were; the key-help line keeps the window's text
    // until the summary is drawn again.
    const std::string after = sim::screen_text();
    // Each row of the screen text is 80 cells and a line end, 81 characters, so this covers rows 1
    // to 24.
    EXPECT_EQ(after.substr(0, 24 * 81), text_before.substr(0, 24 * 81));
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(sim::row_attrs(row), before[row - 1]) << row;
    // A buffer still set here would mean that the closed window holds on to its saved cells.
    EXPECT_EQ(survey::extended_window.window.save_buffer, nullptr);
}

TEST_F(ExtendedWindow, EscStopsFurtherWindowsOtherKeysDoNot) {
    // 0 is no key of its own but marks the turn that pushes a scan code instead.
    const int keys[] = {'x', 13, 0, 27};
    for (int key : keys) {
        SetUp();
        if (key == 0)
            sim::push_scan(80);   // an extended key: Down
        else
            sim::push_key(key);
        EXPECT_EQ(survey::show_extended_window(DRIVE_D, {true, {1, 0, 512, 1, true}, {false, 0, 1}}), key != 27) << key;
        // A key left over would answer the next window before the user had seen it.
        EXPECT_EQ(sim::keys_left(), 0u);
    }
}

TEST_F(ExtendedWindow, WindowThatCannotOpenShowsNothing) {
    // The window needs this buffer for the cells it covers, and without it cannot open.
    win::windows.allocate_save_buffer = no_memory;
    // The key closes the window object's own error notice; it is not read as Esc for
    // the windows.
    sim::push_key(27);
    // True even with Esc queued: the caller goes on to the next drive.
    EXPECT_TRUE(survey::show_extended_window(DRIVE_D, {true, {1, 0, 512, 1, true}, {false, 0, 1}}));
    EXPECT_EQ(sim::keys_left(), 0u);
    // The one wait is the notice's; a wait for the window itself would add a second shot.
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].text(12, 6, 20), "Menu buffer overflow");
    // The same cells hold the title when the window does open.
    EXPECT_EQ(shots[0].text(14, 45, 32).find("Drive D"), std::string::npos);
}

TEST(StatusNames, TableAndBeyond) {
    const char* const names[] = {"WriteProtViol", "Network Drive", "DriveNotReady", "Unknown Cmd",
                                 "CRC Error", "RAM Drive", "Seek Error", "Unknown Media",
                                 "SectorNotFound", "Out of Paper", "Write Fault", "Read Fault",
                                 "GeneralFailure", "???", "???", "InvalidDiskChg"};
    // Codes 13 and 14 lie inside the table and still have no name, while 15 after them has one.
    for (int code = 0; code < 16; ++code) EXPECT_STREQ(survey::status_name(code), names[code]) << code;
    // Both sides of the table are tried; -1 must not be used as an index.
    for (int code : {16, 17, 255, 65535, -1}) EXPECT_STREQ(survey::status_name(code), "???") << code;
}

}  // namespace
