// The summary frame: title with range letters and clock, identification line,
// backdrop, and the rectangle fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/run_state.h"
#include "platform/cp437.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "summary/frame.h"
#include "summary/summary_fixture.h"
#include "windows/window.h"

namespace {

using summary_test::SummaryTest;

// Draws the summary's frame on the simulated screen and checks it cell by cell: title row, side
// borders, shaded interior, identification line and the blank bottom row. Drawing takes the drive
// range and the identification line from the shared run state and leaves its colours in
// summary::frame, where the tests pick them up afterwards. The rectangle fill is tested directly;
// it takes its character and colour from that same shared frame, so these must be set before each
// call.
class SummaryFrame : public SummaryTest {
protected:
    void SetUp() override {
        SummaryTest::SetUp();
        // Drive numbers count from A = 1, so 3 to 6 appears as C-F in the title. They are set
        // after the base SetUp so that nothing it does can replace them.
        base::run.range_start = 3;
        base::run.range_end = 6;
    }
};

std::string utf8(const char* cp437) {
    std::string out;
    // The cast keeps bytes above 0x7F, such as the line-drawing characters, from turning negative
    // where char is signed.
    for (const char* p = cp437; *p; ++p) out += plat::cp437_to_utf8(static_cast<std::uint8_t>(*p));
    return out;
}

TEST_F(SummaryFrame, TitleCarriesRangeLettersDateAndTime) {
    summary::draw_summary_frame();
    EXPECT_EQ(sim::text(1, 1, 80),
              "╒═╡ VOLume_TALLYlist Disk (C-F) Summary ╞═══════════════╡ 12-22-26 10:00.00 ╞═╕ ");
    // The two letters sit at fixed columns of the title, 28 and 30, with the dash between them.
    EXPECT_EQ(sim::char_at(28, 1), 'C');
    EXPECT_EQ(sim::char_at(30, 1), 'F');
}

TEST_F(SummaryFrame, RangeLettersKeepTheTitleColours) {
    summary::draw_summary_frame();
    const std::uint8_t frame = static_cast<std::uint8_t>(summary::frame.main_window.frame_attr);
    EXPECT_EQ(frame, 0x0F);  // colour scheme entry 2, white on black
    for (int column = 1; column <= 79; ++column)
        EXPECT_EQ(sim::attr_at(column, 1), frame) << "column " << column;
}

TEST_F(SummaryFrame, IdentificationLineBracketsTakeTheFrameColour) {
    // The buffer must hold 78 bytes, the terminator included. A blank has to follow \xB5 in the
    // literal, since a hex digit there would be read as part of the escape.
    std::strcpy(base::run.identification_line,
                "\xB5 VOLTALLY Version 1.32                                                     \xC6");
    // 77 characters fill columns 2 to 78 exactly, between the corners at 1 and 79, which puts the
    // two brackets on columns 2 and 78.
    ASSERT_EQ(std::strlen(base::run.identification_line), 77u);
    summary::draw_summary_frame();
    EXPECT_EQ(sim::text(24, 1, 80), "╘" + utf8(base::run.identification_line) + "╛ ");
    const std::uint8_t frame = static_cast<std::uint8_t>(summary::frame.main_window.frame_attr);
    const std::uint8_t text = static_cast<std::uint8_t>(summary::frame.main_window.text_attr);
    // If both colours were the same, the checks below could not tell a bracket from the text.
    EXPECT_NE(frame, text);
    EXPECT_EQ(sim::attr_at(2, 24), frame);
    EXPECT_EQ(sim::attr_at(78, 24), frame);
    for (int column = 3; column <= 77; ++column)
        EXPECT_EQ(sim::attr_at(column, 24), text) << "column " << column;
}

TEST_F(SummaryFrame, InteriorIsBackdropAndTheRestStaysBlank) {
    summary::draw_summary_frame();
    const std::uint8_t frame = static_cast<std::uint8_t>(summary::frame.main_window.frame_attr);
    const std::uint8_t text = static_cast<std::uint8_t>(summary::frame.main_window.text_attr);
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(sim::char_at(1, row), 0xB3) << "row " << row;
        EXPECT_EQ(sim::char_at(79, row), 0xB3) << "row " << row;
        EXPECT_EQ(sim::char_at(80, row), ' ') << "row " << row;
        EXPECT_EQ(sim::attr_at(80, row), frame) << "row " << row;
        for (int column = 2; column <= 78; ++column) {
            // ASSERT ends the test at the first wrong cell; the interior has 22 x 77 = 1694 of
            // them, and a wrong fill would otherwise report each one.
            ASSERT_EQ(sim::char_at(column, row), 0xB0) << column << "," << row;
            ASSERT_EQ(sim::attr_at(column, row), text) << column << "," << row;
        }
    }
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(sim::char_at(column, 25), ' ') << "column " << column;
        EXPECT_EQ(sim::attr_at(column, 25), frame) << "column " << column;
    }
}

TEST_F(SummaryFrame, RedrawClearsWhatWasDrawnBefore) {
    summary::draw_summary_frame();
    // One stray cell in the interior and one on the bottom row: a redraw has to restore both
    // areas. The new range end, 26, must show as Z, so the title is built again from the run state
    // on each draw.
    screen::put_cell(40, 10, 0x4E, 'Z');
    screen::put_cell(40, 25, 0x4E, 'Z');
    base::run.range_end = 26;
    summary::draw_summary_frame();
    EXPECT_EQ(sim::char_at(40, 10), 0xB0);
    EXPECT_EQ(sim::char_at(40, 25), ' ');
    EXPECT_EQ(sim::char_at(30, 1), 'Z');
}

TEST_F(SummaryFrame, IdentificationLineRedrawnAlone) {
    summary::draw_summary_frame();
    for (int column = 2; column <= 78; ++column) screen::put_cell(column, 24, 0x4E, '#');
    // A marker on the row above, to show that redrawing the line stays within row 24.
    screen::put_cell(10, 23, 0x4E, '#');
    summary::draw_identification_line();
    EXPECT_EQ(sim::text(24, 2, 78), utf8(base::run.identification_line));
    EXPECT_EQ(sim::attr_at(2, 24), summary::frame.main_window.frame_attr);
    EXPECT_EQ(sim::attr_at(40, 24), summary::frame.main_window.text_attr);
    EXPECT_EQ(sim::char_at(10, 23), '#');  // nothing else is touched
}

TEST_F(SummaryFrame, FillAreaCoversItsBoundsOnly) {
    summary::frame.fill_char = '*';
    summary::frame.fill_attr = 0x3A;
    // Bounds are inclusive and come as top, bottom, left, right, rows first, while the cell
    // readers take column before row. The loops below also visit a ring one cell wide around the
    // rectangle, to catch a fill that runs over.
    summary::fill_area(5, 6, 10, 12);
    for (int row = 4; row <= 7; ++row)
        for (int column = 9; column <= 13; ++column) {
            const bool inside = row >= 5 && row <= 6 && column >= 10 && column <= 12;
            EXPECT_EQ(sim::char_at(column, row) == '*', inside) << column << "," << row;
            if (inside) {
                EXPECT_EQ(sim::attr_at(column, row), 0x3A) << column << "," << row;
            }
        }
}

TEST_F(SummaryFrame, FillAreaWithEmptyBoundsDrawsNothing) {
    const std::string before = sim::screen_text();
    summary::frame.fill_char = '*';
    summary::frame.fill_attr = 0x3A;
    // First the rows are reversed, then the columns; either one makes the rectangle empty.
    summary::fill_area(6, 5, 10, 12);
    summary::fill_area(5, 6, 12, 10);
    EXPECT_EQ(sim::screen_text(), before);
}

TEST_F(SummaryFrame, FillScreenRowsEqualsTheInteriorRectangle) {
    summary::frame.fill_char = 'a';
    summary::frame.fill_attr = 0x21;
    summary::fill_area(2, 23, 2, 78);
    const std::string by_area = sim::screen_text();
    sim::reset();
    // Set again after the reset, so that the second fill does not depend on what the reset leaves
    // in the frame.
    summary::frame.fill_char = 'a';
    summary::frame.fill_attr = 0x21;
    summary::fill_screen_rows(2, 23);
    EXPECT_EQ(sim::screen_text(), by_area);
    // Two fills that drew nothing, or both overran, would also compare equal; these cells pin the
    // area to columns 2 to 78, clear of the borders.
    EXPECT_NE(sim::char_at(1, 2), 'a');
    EXPECT_NE(sim::char_at(79, 23), 'a');
    EXPECT_EQ(sim::char_at(2, 2), 'a');
    EXPECT_EQ(sim::char_at(78, 23), 'a');
}

}  // namespace
