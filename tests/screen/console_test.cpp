// The console services on the cell grid.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "support/program.h"

namespace {

// Writes through the screen calls and reads the resulting cells back through the simulator. Each
// test begins with a fresh PC, video class 7, the normal attribute and the cursor at the top left,
// because the calls work on this shared state and a test may change it. Class 0 is set inside a
// test where the monochrome mapping matters.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        screen::video.video_class = 7;
        screen::set_text_attr(screen::NORMAL_ATTR);
        screen::move_cursor(1, 1);
    }
};

TEST_F(Console, ClearScreenFillsInTheCurrentAttributeAndHomesTheCursor) {
    screen::put_cell(40, 12, 0x1F, 'x');
    screen::move_cursor(30, 20);
    screen::set_text_attr(0x1E);
    screen::clear_screen();
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(sim::row_text(row), std::string(80, ' ')) << "row " << row;
        for (std::uint8_t a : sim::row_attrs(row)) ASSERT_EQ(a, 0x1E) << "row " << row;
    }
    EXPECT_EQ(screen::cursor_column(), 1);
    EXPECT_EQ(screen::cursor_row(), 1);
}

TEST_F(Console, WriteTextAtTheCursorAdvancesIt) {
    screen::set_text_attr(0x4E);
    screen::move_cursor(10, 3);
    screen::write_text("abc");
    // "%4d" pads 42 to four cells, so 3 + 4 + 1 + 1 = 9 cells from column 10 end at 18 and leave
    // the cursor at 19.
    screen::write_format("%4d|%s", 42, "z");
    EXPECT_EQ(sim::text(3, 10, 21), "abc  42|z   ");
    EXPECT_EQ(sim::attr_at(10, 3), 0x4E);
    EXPECT_EQ(sim::attr_at(18, 3), 0x4E);
    EXPECT_EQ(screen::cursor_column(), 19);
    EXPECT_EQ(screen::cursor_row(), 3);
}

TEST_F(Console, WriteTextWrapsAtColumn80AndStopsAtTheLastCell) {
    screen::move_cursor(79, 4);
    screen::write_text("wxyz");
    EXPECT_EQ(sim::text(4, 79, 80), "wx");
    EXPECT_EQ(sim::text(5, 1, 2), "yz");
    EXPECT_EQ(screen::cursor_column(), 3);
    EXPECT_EQ(screen::cursor_row(), 5);

    screen::move_cursor(79, 25);
    // Only P and Q fit. R and S are dropped, the cursor stays on the last cell, and the blanks
    // checked in row 1 show that nothing wrapped to the top.
    screen::write_text("PQRS");
    EXPECT_EQ(sim::text(25, 79, 80), "PQ");
    EXPECT_EQ(sim::text(1, 1, 2), "  ");
    EXPECT_EQ(screen::cursor_column(), 80);
    EXPECT_EQ(screen::cursor_row(), 25);
}

TEST_F(Console, WriteTextOnMonochromeMapsTheAttribute) {
    screen::video.video_class = 0;
    screen::set_text_attr(0x4F);
    screen::write_text("m");
    EXPECT_EQ(sim::attr_at(1, 1), 0x70);
}

TEST_F(Console, SaveAndRestoreRectangleRoundTrip) {
    // The attribute row * 16 + c differs for each cell, from 58 at (10, 3) to 110 at (14, 6), so a
    // swapped or shifted cell is noticed.
    for (int row = 3; row <= 6; ++row)
        for (int c = 10; c <= 14; ++c)
            screen::put_cell(c, row, static_cast<std::uint8_t>(row * 16 + c), static_cast<std::uint8_t>('a' + c - 10));
    // Four rows of five cells, each a character byte followed by its attribute byte: 40 bytes.
    std::vector<std::uint8_t> buffer(4 * 5 * 2);
    screen::save_rect(10, 3, 14, 6, buffer.data());
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 3 * 16 + 10);
    EXPECT_EQ(buffer[2], 'b');
    EXPECT_EQ(buffer[10], 'a');  // second row starts after five cells
    EXPECT_EQ(buffer[11], 4 * 16 + 10);

    screen::video.video_class = 0;  // restoring is exact even where put_attr would map
    for (int row = 3; row <= 6; ++row)
        for (int c = 10; c <= 14; ++c) screen::put_cell(c, row, 0x07, ' ');
    screen::restore_rect(10, 3, 14, 6, buffer.data());
    for (int row = 3; row <= 6; ++row)
        for (int c = 10; c <= 14; ++c) {
            EXPECT_EQ(sim::attr_at(c, row), row * 16 + c);
            EXPECT_EQ(sim::char_at(c, row), 'a' + c - 10);
        }
    // Column 15 is just right of the rectangle and was never written; a sixth cell restored per
    // row would show here.
    EXPECT_EQ(sim::char_at(15, 3), 0);
}

TEST_F(Console, ScreenHeightIs25) { EXPECT_EQ(screen::screen_height(), 25); }

}  // namespace
