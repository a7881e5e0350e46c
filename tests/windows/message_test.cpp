// Message boxes and the busy notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "support/program.h"
#include "windows/key_help.h"
#include "windows/message.h"
#include "windows/window.h"

namespace {

// Each test starts from the same screen: video class 7, blinking off, a letter in attribute 1Eh in
// every cell, then the key-help line on the last row. The help line comes after the letters, which
// would otherwise overwrite it.
class Message : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        win::window_record detection;
        win::window_op(-7, detection, "", "");
        screen::blink_off();
        base::run.help_state = 0;
        // Neighbouring cells hold different letters, so a cell restored one column or row off
        // shows up. Column 3 of row 21 gets 'A' + 24, which is 'Y'.
        for (int row = 1; row <= 25; ++row)
            for (int c = 1; c <= 80; ++c) screen::put_cell(c, row, 0x1E, static_cast<std::uint8_t>('A' + (row + c) % 26));
        win::show_key_help("F1-Help F2-Range F3-Store ESC-Exit");
    }
    // Rows 2-25: row 1 holds the header clock, which runs during every key wait.
    static std::vector<std::string> rows() {
        std::vector<std::string> all;
        for (int row = 2; row <= 25; ++row) all.push_back(sim::row_text(row));
        return all;
    }
    static std::vector<std::vector<std::uint8_t>> attrs() {
        std::vector<std::vector<std::uint8_t>> all;
        for (int row = 2; row <= 25; ++row) all.push_back(sim::row_attrs(row));
        return all;
    }
};

TEST_F(Message, BusyNoticePlacement) {
    // The line is 22 characters up to its '~', so with its frame the box spans columns 2-25, and
    // the shadow falls on column 26 and row 23. sim::text takes the row first, then a column
    // range; char_at and attr_at take the column first.
    ASSERT_EQ(win::message_open(" Reading Drive . Data ~"), 0);
    EXPECT_EQ(sim::text(20, 2, 25), "┌─┤ MESSAGE ├──────────┐");
    EXPECT_EQ(sim::text(21, 2, 25), "│ Reading Drive . Data │");
    EXPECT_EQ(sim::text(22, 2, 25), "└──────────────────────┘");
    EXPECT_EQ(sim::char_at(18, 21), '.');
    EXPECT_EQ(sim::attr_at(26, 21), screen::shadow_attr(0x1E));
    EXPECT_EQ(sim::attr_at(26, 23), screen::shadow_attr(0x1E));
    EXPECT_EQ(sim::attr_at(27, 23), 0x1E);
    EXPECT_EQ(sim::attr_at(26, 19), 0x1E);
    EXPECT_EQ(sim::attr_at(3, 21), 0x47);  // scheme entry 4, 4Fh, text dimmed against the frame
    EXPECT_EQ(sim::attr_at(2, 20), 0x4F);
    EXPECT_TRUE(sim::beeps().empty());      // the busy notice makes no sound
    win::message_close();
    EXPECT_EQ(sim::attr_at(3, 21), 0x1E);
    EXPECT_EQ(sim::char_at(3, 21), static_cast<std::uint8_t>('A' + (21 + 3) % 26));
}

TEST_F(Message, BoxGrowsUpwardsWithItsLines) {
    // The bottom edge stays on row 22 and the top moves: one line gives 20, three give 18. Only
    // text closed by '~' counts as a line; a message without one is drawn as a single '?'.
    struct Case { const char* text; int top; int text_row; const char* first_line; };
    const Case cases[] = {
        {"one~", 20, 21, "one"},
        {"one~two~three~", 18, 19, "one  "},
        {"no line at all", 20, 21, "?"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(win::message_open(c.text), 0) << c.text;
        EXPECT_EQ(win::message_window.top, c.top) << c.text;
        EXPECT_EQ(sim::char_at(2, c.top), 0xDA) << c.text;
        EXPECT_EQ(sim::char_at(2, 22), 0xC0) << c.text;
        EXPECT_EQ(sim::text(c.text_row, 3, 2 + static_cast<int>(std::string(c.first_line).size())), c.first_line)
            << c.text;
        win::message_close();
    }
    win::message_open("no line at all");
    EXPECT_EQ(win::message_window.width, 13);  // the title's 11 + 2
    EXPECT_EQ(sim::text(21, 2, 16), "│?            │");
    win::message_close();
}

TEST_F(Message, BoxResults) {
    // The results fit one rule: a code above 'Z' (5Ah) comes back 20h lower, so 'y' gives 'Y', but
    // '{' also gives '[' and '[' gives ';'. Esc gives 0, the same result as a timeout or an
    // unattended run.
    struct Case { int kind; int code; int result; };  // kind 0 key, 1 scan
    const Case cases[] = {
        {0, 'y', 'Y'}, {0, 'Y', 'Y'}, {0, 27, 0}, {1, 72, 72}, {1, 68, 68}, {0, 13, 13},
        {0, '1', '1'}, {0, '{', '['}, {0, 'Z', 'Z'}, {0, '[', ';'}, {0, 'z', 'Z'}, {0, 0xE1, 0xC1},
    };
    for (const Case& c : cases) {
        if (c.kind == 0) sim::push_key(c.code); else sim::push_scan(c.code);
        EXPECT_EQ(win::message_box(" Screen data appended to VOLTALLY.DAT ~"), c.result) << "code " << c.code;
        EXPECT_EQ(sim::keys_left(), 0u);
    }
}

TEST_F(Message, BoxBeepsShowsNoticeAndRestoresEverything) {
    // With no key queued the wait throws before the box can close, which leaves the notice on the
    // screen to be examined.
    EXPECT_THROW(win::message_box(" Screen data appended to VOLTALLY.DAT ~"), sim::Starved);
    // While it waits: the notice, and only a bar on the grey key-help line.
    EXPECT_EQ(sim::text(21, 2, 41), "│ Screen data appended to VOLTALLY.DAT │");
    EXPECT_EQ(sim::char_at(1, 25), 0xB3);
    EXPECT_EQ(sim::text(25, 2, 79), std::string(78, ' '));
    ASSERT_EQ(sim::beeps().size(), 1u);
    EXPECT_EQ(sim::beeps()[0].hertz, 2000);
    EXPECT_EQ(sim::beeps()[0].milliseconds, 50);
    win::message_close();  // what the box would have done after the key
    win::restore_help_row();

    SetUp();
    const std::vector<std::string> text = rows();
    const auto attributes = attrs();
    sim::push_key('x');
    win::message_box(" Screen data appended to VOLTALLY.DAT ~");
    EXPECT_EQ(rows(), text);
    EXPECT_EQ(attrs(), attributes);
}

TEST_F(Message, TimeOutCountsDownAndGivesZero) {
    sim::set_clock_step_ms(100);
    input::set_key_timeout(5, 0);
    screen::put_cell(80, 25, 0x1E, '#');
    const std::vector<std::string> text = rows();
    // No key is queued, so a result of 0 instead of sim::Starved means that the timeout ended the
    // wait.
    EXPECT_EQ(win::message_box(" Screen data appended to VOLTALLY.DAT ~"), 0);
    input::clear_key_timeout();
    EXPECT_EQ(rows(), text);
    EXPECT_EQ(sim::attr_at(80, 25), 0x1E);
}

TEST_F(Message, NoticeOverAnotherWindowLeavesItIntact) {
    win::window_record w;
    w.kind = 12;
    w.left = 10;
    w.top = 14;
    w.rows = 8;
    w.colour = 0x101;
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "\xB5 Extended \xC6", "line one of the window~two~three~"), 0);
    // The window's frame fills rows 14-23 and columns 10-33; the notice takes rows 20-22 from
    // column 2 to 57 and so crosses both sides. Taken after the open, the snapshot includes the
    // window's shadow.
    const std::vector<std::string> text = rows();
    const auto attributes = attrs();
    sim::push_key(13);
    win::message_box(" A notice wider than the window below it, crossing it ~");
    EXPECT_EQ(rows(), text);
    EXPECT_EQ(attrs(), attributes);
    win::window_op(win::WIN_CLOSE, w, "", "");
}

TEST_F(Message, TooWideNoticeStillWaitsAndReportsTheClose) {
    // The interior would be 79 columns, past the 77 that a framed window can have, so the box
    // never opens. The result 'B' shows that the answer comes from the second of the three waits,
    // not from either error.
    const std::string line = " " + std::string(78, 'n') + "~";
    sim::push_key('a');  // the too-wide error
    sim::push_key('b');  // the notice's own wait
    sim::push_key('c');  // the close error
    EXPECT_EQ(win::message_box(line.c_str()), 'B');
    EXPECT_EQ(sim::keys_left(), 0u);
    EXPECT_EQ(sim::beeps().size(), 3u);
}

TEST_F(Message, UnattendedRunShowsNoNotice) {
    base::run.unattended_run = true;
    const std::vector<std::string> text = rows();
    // The key must stay in the queue: had the box waited, it would have taken the key and returned
    // 'Y'.
    sim::push_key('y');
    EXPECT_EQ(win::message_box(" Help WILL NOT be available. ~"), 0);
    EXPECT_EQ(rows(), text);
    EXPECT_EQ(sim::keys_left(), 1u);
    EXPECT_TRUE(sim::beeps().empty());
}

}  // namespace
