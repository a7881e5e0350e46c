// The totals box and the selected drive's figures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/run_state.h"
#include "base/settings.h"
#include "summary/summary_fixture.h"
#include "summary/totals.h"

namespace {

using summary_test::add_drive;
using summary_test::mix;
using summary_test::SummaryTest;

// Fixture for the three-row box. box_row returns cells 34 to 78 of one row, 45 in all with both
// borders, so an expectation covers the full width and shows anything left by an earlier drawing.
// It reads totals_row at each call, whereas Colours writes row 17 directly, so a new default row
// must be changed there too.
class TotalsBox : public SummaryTest {
protected:
    static std::string box_row(int i) { return sim::text(base::settings.totals_row + i, 34, 78); }
};

// The box sums the drives: 1,500,000,000 bytes with 500,000,000 free leave 1,000,000,000 used.
// 66.67 % rounds up to 67 and 33.33 % down to 33; truncation would show 66.
TEST_F(TotalsBox, ByteCountsAndWholePercentages) {
    add_drive({'C', 1000000000, 300000000});
    add_drive({'D', 500000000, 200000000});
    summary::draw_totals_box();
    EXPECT_EQ(box_row(0), "┌Total Bytes CAPACITY = 1,500,000,000───────┐");
    EXPECT_EQ(box_row(1), "│Total Bytes UTILIZED = 1,000,000,000 (67%) │");
    EXPECT_EQ(box_row(2), "└────Total Bytes FREE = 500,000,000 (33%)───┘");
}

TEST_F(TotalsBox, Colours) {
    add_drive({'C', 1500000000, 500000000});
    summary::draw_totals_box();
    const std::uint8_t frame = mix(base::settings.totals_background, base::settings.heading_colour);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sim::attr_at(34, 17 + i), frame) << "row " << i;
        EXPECT_EQ(sim::attr_at(57, 17 + i), frame) << "row " << i;
        EXPECT_EQ(sim::attr_at(78, 17 + i), frame) << "row " << i;
    }
    // Figures start at column 58, after the border and label. 1,500,000,000 takes 13 cells and
    // ends at 70, 1,000,000,000 (67%) takes 19 and ends at 76, 500,000,000 (33%) takes 17 and ends
    // at 74. Other byte counts would move these columns.
    EXPECT_EQ(sim::attr_at(58, 17), mix(base::settings.totals_background, base::settings.capacity_colour));
    EXPECT_EQ(sim::attr_at(70, 17), mix(base::settings.totals_background, base::settings.capacity_colour));
    EXPECT_EQ(sim::attr_at(71, 17), frame);  // the template after the figure
    EXPECT_EQ(sim::attr_at(58, 18), base::run.utilized_highlight);
    EXPECT_EQ(sim::attr_at(76, 18), base::run.utilized_highlight);  // the ")" of "(67%)"
    EXPECT_EQ(sim::attr_at(58, 19), base::run.free_highlight);
    EXPECT_EQ(sim::attr_at(74, 19), base::run.free_highlight);
    EXPECT_EQ(sim::attr_at(75, 19), frame);
}

// A total capacity of zero leaves nothing to divide by, so both percentages must come out as 0%.
TEST_F(TotalsBox, NoDrivePresentShowsZeros) {
    summary::draw_totals_box();
    EXPECT_EQ(box_row(0), "┌Total Bytes CAPACITY = 0───────────────────┐");
    EXPECT_EQ(box_row(1), "│Total Bytes UTILIZED = 0 (0%)              │");
    EXPECT_EQ(box_row(2), "└────Total Bytes FREE = 0 (0%)──────────────┘");
}

TEST_F(TotalsBox, ExtremePercentages) {
    // 100% is the widest percentage: 1,000,000,000 (100%) needs 20 cells, 58 to 77, and so reaches
    // the right border at 78 without overwriting it.
    add_drive({'C', 1000000000, 0});
    summary::draw_totals_box();
    EXPECT_EQ(box_row(1), "│Total Bytes UTILIZED = 1,000,000,000 (100%)│");
    EXPECT_EQ(box_row(2), "└────Total Bytes FREE = 0 (0%)──────────────┘");
}

TEST_F(TotalsBox, LargeTotalsMoveToUnitsThatFitTheBox) {
    // Twenty-six times 4,294,967,295 is 111,669,149,670, whose 15 characters fit the 20 cells.
    // With (100%) behind it the count needs 22, and 111,669,149 KB still 21, so that row goes on
    // to MB. Rows choose their units separately, in steps of 1,000.
    for (char letter = 'A'; letter <= 'Z'; ++letter) add_drive({letter, 4294967295u, 0});
    summary::draw_totals_box();
    EXPECT_EQ(box_row(0), "┌Total Bytes CAPACITY = 111,669,149,670─────┐");
    EXPECT_EQ(box_row(1), "│Total Bytes UTILIZED = 111,669 MB (100%)   │");
    EXPECT_EQ(box_row(2), "└────Total Bytes FREE = 0 (0%)──────────────┘");

    // Without clearing, C's new figures would join the earlier drives in the sums. The screen is
    // not reset, so the redraw must also cover the previous rows.
    summary_test::clear_drives();
    add_drive({'C', 36000000000000ull, 12000000000000ull});  // 36 TB, a third free
    summary::draw_totals_box();
    EXPECT_EQ(box_row(0), "┌Total Bytes CAPACITY = 36,000,000,000,000──┐");
    EXPECT_EQ(box_row(1), "│Total Bytes UTILIZED = 24,000,000 MB (67%) │");
    EXPECT_EQ(box_row(2), "└────Total Bytes FREE = 12,000,000 MB (33%)─┘");

    summary_test::clear_drives();
    // Written out, this capacity takes 21 characters, one too many; 1,000,000,000,000 KB takes
    // exactly 20, as does 750,000,000 MB (75%).
    add_drive({'C', 1000000000000000ull, 250000000000000ull});  // a petabyte
    summary::draw_totals_box();
    EXPECT_EQ(box_row(0), "┌Total Bytes CAPACITY = 1,000,000,000,000 KB┐");
    EXPECT_EQ(box_row(1), "│Total Bytes UTILIZED = 750,000,000 MB (75%)│");
    EXPECT_EQ(box_row(2), "└────Total Bytes FREE = 250,000,000 MB (25%)┘");
}

TEST_F(TotalsBox, RowZeroHidesTheBox) {
    add_drive({'C', 1500000000, 500000000});
    base::settings.totals_row = 0;
    const std::string before = sim::screen_text();
    summary::draw_totals_box();
    EXPECT_EQ(sim::screen_text(), before);
}

class SelectedDrive : public SummaryTest {
protected:
    // The fields by their offsets from (selected_column, selected_row).
    static std::string at(int offset, int row, int width) {
        // The last column passed to sim::text is inclusive, hence the - 1 below. Settings are read
        // at each call, so a test can move the fields first.
        const int column = base::settings.selected_column + offset;
        return sim::text(base::settings.selected_row + row, column, column + width - 1);
    }
    // Twelve cells hold a full 8.3 name with its dot: 8 + 1 + 3.
    static std::string label() { return at(3, 1, 12); }
};

TEST_F(SelectedDrive, FiguresOfAFloppy) {
    // 1,457,664 - 1,456,640 leaves 1,024 bytes used, 0.07 % of the capacity, which rounds to 0.1;
    // the free 99.93 % rounds to 99.9.
    add_drive({'A', 1457664, 1456640});
    summary::draw_selected_drive_values(1);
    EXPECT_EQ(at(9, 0, 1), "A");
    EXPECT_EQ(at(19, 1, 13), "1,457,664    ");
    EXPECT_EQ(at(36, 1, 13), "1,024        ");
    EXPECT_EQ(at(46, 0, 6), "  0.1%");
    EXPECT_EQ(at(57, 1, 13), "1,456,640    ");
    EXPECT_EQ(at(63, 0, 6), " 99.9%");
    EXPECT_EQ(label(), "            ");
}

TEST_F(SelectedDrive, NothingUsed) {
    // 4,294,967,295 fills its 13 cells exactly, and 100.0% its six, so neither leaves room for
    // padding.
    add_drive({'C', 4294967295u, 4294967295u});
    summary::draw_selected_drive_values(3);
    EXPECT_EQ(at(9, 0, 1), "C");
    EXPECT_EQ(at(19, 1, 13), "4,294,967,295");
    EXPECT_EQ(at(36, 1, 13), "0            ");
    EXPECT_EQ(at(46, 0, 6), "  0.0%");
    EXPECT_EQ(at(57, 1, 13), "4,294,967,295");
    EXPECT_EQ(at(63, 0, 6), "100.0%");
}

TEST_F(SelectedDrive, LargeDriveCountsFitTheirThirteenCells) {
    // 12,000,000,000,000 has 18 characters and 12,000,000,000 KB has 17; 12,000,000 MB is the
    // first form to fit 13. It ends at offset 31, so offset 32 must stay unwritten.
    add_drive({'D', 12000000000000ull, 3000000000000ull});
    summary::draw_selected_drive_values(4);
    EXPECT_EQ(at(19, 1, 13), "12,000,000 MB");
    EXPECT_EQ(at(36, 1, 13), "9,000,000 MB ");
    EXPECT_EQ(at(57, 1, 13), "3,000,000 MB ");
    EXPECT_EQ(at(46, 0, 6), " 75.0%");
    EXPECT_EQ(at(63, 0, 6), " 25.0%");
    EXPECT_EQ(sim::char_at(base::settings.selected_column + 32, base::settings.selected_row + 1), 0);  // nothing beyond
}

TEST_F(SelectedDrive, Labels) {
    struct Case { const char* dos_label; const char* shown; };
    const Case cases[] = {
        {"SYSTEM01", "SYSTEM01    "},     // eight characters stay as they are
        {"ARCHIVE2.DAT", "ARCHIVE2DAT "}, // the dot of the 8.3 form goes
        {"DATA.X", "DATA.X      "},       // too short to have the dot at index 8
        {"", "            "},
    };
    for (const Case& c : cases) {
        // Each case starts on an empty screen, so a label drawn by the previous case cannot
        // satisfy the check.
        sim::reset();
        summary_test::clear_drives();
        add_drive({'C', 1000000, 0});
        sim::set_drive('C', sim::disk(1, 512, 1953, 0));
        sim::set_label('C', c.dos_label);
        summary::draw_selected_drive_values(3);
        EXPECT_EQ(label(), c.shown) << "label " << c.dos_label;
    }
}

TEST_F(SelectedDrive, ShorterFiguresClearLongerOnes) {
    add_drive({'C', 1000000, 0});
    add_drive({'D', 4294967295u, 1000000000u});
    // The sim's C holds 1 * 512 * 1953 = 999,936 bytes, yet 1,000,000 is expected below: the
    // figures come from add_drive, the label from the sim.
    sim::set_drive('C', sim::disk(1, 512, 1953, 0));
    sim::set_drive('D', sim::disk(64, 512, 131071, 30517));
    sim::set_label('C', "OS");
    sim::set_label('D', "ARCHIVE2.DAT");
    // D goes first because its label and figures are longer. C is then drawn over it without a
    // reset, so the trailing blanks prove that fields are padded to full width.
    summary::draw_selected_drive_values(4);
    EXPECT_EQ(label(), "ARCHIVE2DAT ");
    summary::draw_selected_drive_values(3);
    EXPECT_EQ(at(9, 0, 1), "C");
    EXPECT_EQ(label(), "OS          ");
    EXPECT_EQ(at(19, 1, 13), "1,000,000    ");
    EXPECT_EQ(at(36, 1, 13), "1,000,000    ");
    EXPECT_EQ(at(57, 1, 13), "0            ");
}

TEST_F(SelectedDrive, Colours) {
    add_drive({'C', 1457664, 1456640});
    summary::draw_selected_drive_values(3);
    const int x = base::settings.selected_column;
    const int y = base::settings.selected_row;
    const std::uint8_t bg = base::settings.selected_background;
    EXPECT_EQ(sim::attr_at(x + 9, y), mix(bg, base::settings.letter_colour));
    EXPECT_EQ(sim::attr_at(x + 3, y + 1), mix(bg, base::settings.letter_colour));
    // Offset 14 is the last of the label's twelve cells. This drive has no label, so the colour
    // must reach blank cells too.
    EXPECT_EQ(sim::attr_at(x + 14, y + 1), mix(bg, base::settings.letter_colour));
    EXPECT_EQ(sim::attr_at(x + 19, y + 1), mix(bg, base::settings.capacity_colour));
    EXPECT_EQ(sim::attr_at(x + 31, y + 1), mix(bg, base::settings.capacity_colour));
    EXPECT_EQ(sim::attr_at(x + 36, y + 1), mix(bg, base::settings.utilized_colour));
    // Percentages stand one row above their counts: offsets 46 to 51 for used and 63 to 68 for
    // free, in the same colour as the count.
    EXPECT_EQ(sim::attr_at(x + 51, y), mix(bg, base::settings.utilized_colour));
    EXPECT_EQ(sim::attr_at(x + 57, y + 1), mix(bg, base::settings.free_colour));
    EXPECT_EQ(sim::attr_at(x + 68, y), mix(bg, base::settings.free_colour));
}

TEST_F(SelectedDrive, MovesWithItsSettingsAndHidesWithRowZero) {
    add_drive({'C', 1457664, 1456640});
    // With column 1 and row 3 the letter lands at 1 + 9 = 10 on row 3, and the capacity at 1 + 19
    // = 20 to 32 on row 4.
    base::settings.selected_column = 1;
    base::settings.selected_row = 3;
    summary::draw_selected_drive_values(3);
    EXPECT_EQ(sim::char_at(10, 3), 'C');
    EXPECT_EQ(sim::text(4, 20, 32), "1,457,664    ");

    sim::reset();
    // Hiding must cover both rows of fields: the counts sit one row below selected_row and would
    // otherwise appear on row 1.
    base::settings.selected_row = 0;
    const std::string before = sim::screen_text();
    summary::draw_selected_drive_values(3);
    EXPECT_EQ(sim::screen_text(), before);
}

}  // namespace
