// The drive table: layout, figures and their units, marks and the sort highlight.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/settings.h"
#include "summary/drive_table_view.h"
#include "summary/summary_fixture.h"

namespace {

using summary_test::add_drive;
using summary_test::mix;
using summary_test::set_order;
using summary_test::SummaryTest;

// Checks the drive table by what it leaves on the simulated screen, and the text of its amounts
// against printf. The screen tests set up drives, sort order or settings as they need, draw the
// table, then read back characters and colours cell by cell. All of that is shared global state
// which the drawing reads, so it has to be set before draw_drive_table is called. Small helpers
// turn a display position into a screen row and column. The last test needs no screen and compares
// amount_text with a reference formatter over a wide sweep of values.
class DriveTable : public SummaryTest {
protected:
    // The 22 cells of a drive row at display position p.
    static int row_of(int p) { return p <= 13 ? base::settings.table_row + 1 + p : base::settings.table_row + p - 12; }
    // Positions 1 to 13 fill the left half and 14 to 26 the right. The right half starts 23
    // columns on: 22 cells of a row and one for the separator. With the table at row 2, column 34,
    // position 14 lands on row 4, column 57, level with position 1.
    static int column_of(int p) { return p <= 13 ? base::settings.table_column : base::settings.table_column + 23; }
    static std::string row_at(int p) {
        return sim::text(row_of(p), column_of(p), column_of(p) + 21);
    }
    // The row that one drive A of these figures gets.
    std::string single_row(std::uint64_t capacity, std::uint64_t free) {
        // Earlier drives go first, so that A is alone and takes position 1 in letter order as well
        // as in the orders that fill from the first slot.
        summary_test::clear_drives();
        add_drive({'A', capacity, free});
        summary::draw_drive_table();
        return row_at(1);
    }
};

TEST_F(DriveTable, FiguresAndUnits) {
    // Used space is not given: the table derives it as capacity minus free. A row reads letter (1
    // cell), capacity (4), used (7), percent used (3), free (7), with no gaps between fields, so
    // full fields run together.
    struct Case { std::uint64_t capacity, free; const char* row; };
    // The first case traced: 1457664 - 1456640 = 1024 bytes used, shown as 1.0k and 0 percent;
    // 1456640 bytes free are 1.5m; the capacity rounds to 1 megabyte. Units are decimal, 1000 to a
    // step. Capacity changes unit once its rounded figure needs five digits, or four when a unit
    // letter follows: 9999.5 megabytes would round to 10000 and becomes 10G, and 999.5 gigabytes
    // becomes 1T.
    const Case cases[] = {
        // The system's own figures below 4 GB.
        {1457664, 1456640, "A   1   1.0k  0   1.5m"},
        {362496, 100000, "A   0 262.5k 72 100.0k"},
        {10000000, 0, "A  10  10.0m100   0.0k"},       // nothing free
        {10000000, 10000000, "A  10   0.0k  0  10.0m"}, // nothing used
        {2000000, 1000001, "A   21000.0k 50   1.0m"},   // 999,999 bytes used
        {3000000, 2000000, "A   3   1.0m 33   2.0m"},    // exactly 1,000,000 bytes used
        {4294967295u, 1073741824u, "A42953221.2m 751073.7m"},
        // Capacities beyond four cells of megabytes.
        {9999499999ull, 0, "A99999999.5m100   0.0k"},
        {9999500000ull, 0, "A 10G9999.5m100   0.0k"},
        {500107862016ull, 250053931008ull, "A500G 250.1g 50 250.1g"},
        {12000000000000ull, 3000000000000ull, "A 12T9000.0g 753000.0g"},
        {12000000000000ull, 500000, "A 12T  12.0t100 500.0k"},
        {999499999999ull, 999499999999ull, "A999G   0.0k  0 999.5g"},
        {999500000000ull, 0, "A  1T 999.5g100   0.0k"},
        {2000000000000000ull, 1000000000000000ull, "A  2P1000.0t 501000.0t"},
        {20000000000000ull, 0, "A 20T  20.0t100   0.0k"},
        {19999000000000ull, 0, "A 20T  20.0t100   0.0k"},
        // An object-store mount reports 2^31 - 1 clusters of 16 MiB: tens of petabytes.
        {36028797002186752ull, 36028797002186752ull, "A 36P   0.0k  0  36.0p"},
        {999500000000000000ull, 0, "A  1E 999.5p100   0.0k"},
        {18446744073709551615ull, 0, "A 18E  18.4e100   0.0k"},
        // Amounts that "%6.1f" would print seven wide move to the next unit.
        {9999940000ull, 0, "A 10G9999.9m100   0.0k"},
        {9999960000ull, 0, "A 10G  10.0g100   0.0k"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(single_row(c.capacity, c.free), c.row) << "capacity " << c.capacity << " free " << c.free;
}

// No drives are added, so all 26 slots show the shaded filler. The block is 45 columns wide, 34 to
// 78: two halves of 22 and the separator at 56. Below two heading rows come 13 drive rows, 4 to
// 16.
TEST_F(DriveTable, HeadingsBackgroundAndSeparator) {
    summary::draw_drive_table();
    EXPECT_EQ(sim::text(2, 34, 78), "D Cap  Utilized   Free│D Cap  Utilized   Free");
    EXPECT_EQ(sim::text(3, 34, 78), "R  Mb  Mb/Kb  %  Mb/Kb│R  Mb  Mb/Kb  %  Mb/Kb");
    for (int column = 34; column <= 78; ++column) {
        EXPECT_EQ(sim::attr_at(column, 2), base::settings.heading_colour) << column;
        EXPECT_EQ(sim::attr_at(column, 3), base::settings.heading_colour) << column;
    }
    for (int row = 4; row <= 16; ++row)
        for (int column = 34; column <= 78; ++column) {
            if (column == 56) {
                EXPECT_EQ(sim::char_at(column, row), 0xB3) << column << "," << row;
                EXPECT_EQ(sim::attr_at(column, row), mix(base::settings.table_background, base::settings.heading_colour));
            } else {
                EXPECT_EQ(sim::char_at(column, row), 0xB0) << column << "," << row;
                EXPECT_EQ(sim::attr_at(column, row), 0x07) << column << "," << row;
            }
        }
    // Row 17 is the first below the block; a loop drawing one row too many would leave shading
    // here.
    EXPECT_NE(sim::char_at(34, 17), 0xB0);
}

TEST_F(DriveTable, LetterOrderGivesEveryDriveItsSlot) {
    add_drive({'C', 2000000, 1000000});
    add_drive({'P', 5000000, 1000000});
    // Order 1 sorts by letter, where a drive's position is its number in the alphabet, whether or
    // not the letters before it are present. C is 3 and P is 16, which both fall on row 6, in
    // different halves.
    set_order(1);
    summary::draw_drive_table();
    EXPECT_EQ(sim::text(6, 34, 55), "C   2   1.0m 50   1.0m");   // position 3, left column
    EXPECT_EQ(sim::text(6, 57, 78), "P   5   4.0m 80   1.0m");   // position 16, right column
    EXPECT_EQ(sim::text(4, 34, 55), "░░░░░░░░░░░░░░░░░░░░░░");  // absent A keeps its slot shaded
}

TEST_F(DriveTable, OtherOrdersFillFromTheFirstSlot) {
    add_drive({'C', 2000000, 1000000});
    add_drive({'P', 5000000, 1000000});
    // Order 2 sorts by capacity, largest first, so P with 5 megabytes comes before C with 2. The
    // drives close up from position 1, and the slots after them stay shaded.
    set_order(2);
    summary::draw_drive_table();
    EXPECT_EQ(sim::text(4, 34, 55), "P   5   4.0m 80   1.0m");
    EXPECT_EQ(sim::text(5, 34, 55), "C   2   1.0m 50   1.0m");
    EXPECT_EQ(sim::text(6, 34, 55), "░░░░░░░░░░░░░░░░░░░░░░");
    EXPECT_EQ(sim::text(4, 57, 78), "░░░░░░░░░░░░░░░░░░░░░░");
}

TEST_F(DriveTable, FieldColours) {
    add_drive({'A', 1457664, 1456640});
    survey::order.sort_order = 0;  // no highlight
    summary::draw_drive_table();
    const std::uint8_t bg = base::settings.table_background;
    // One entry for each cell of the row: 1 for the letter, 4 for capacity, 10 for used space with
    // its percentage, 7 for free. Blanks inside a field carry the field's colour too.
    const std::uint8_t expected[22] = {
        mix(bg, base::settings.letter_colour),   mix(bg, base::settings.capacity_colour),
        mix(bg, base::settings.capacity_colour), mix(bg, base::settings.capacity_colour),
        mix(bg, base::settings.capacity_colour), mix(bg, base::settings.utilized_colour),
        mix(bg, base::settings.utilized_colour), mix(bg, base::settings.utilized_colour),
        mix(bg, base::settings.utilized_colour), mix(bg, base::settings.utilized_colour),
        mix(bg, base::settings.utilized_colour), mix(bg, base::settings.utilized_colour),
        mix(bg, base::settings.utilized_colour), mix(bg, base::settings.utilized_colour),
        mix(bg, base::settings.utilized_colour), mix(bg, base::settings.free_colour),
        mix(bg, base::settings.free_colour),     mix(bg, base::settings.free_colour),
        mix(bg, base::settings.free_colour),     mix(bg, base::settings.free_colour),
        mix(bg, base::settings.free_colour),     mix(bg, base::settings.free_colour),
    };
    for (int offset = 0; offset < 22; ++offset)
        EXPECT_EQ(sim::attr_at(34 + offset, 4), expected[offset]) << "offset " << offset;
}

// Each sort order lights the cells of the field it sorts by. Orders 4 and 6 both light the
// percentage, cells 12 to 14, and leave the used amount beside it plain.
TEST_F(DriveTable, SortColumnHighlight) {
    struct Case { int order; int first, last; std::uint8_t foreground; };
    const Case cases[] = {
        {1, 0, 0, base::settings.letter_colour},    {2, 1, 4, base::settings.capacity_colour},
        {3, 5, 11, base::settings.utilized_colour}, {4, 12, 14, base::settings.utilized_colour},
        {5, 15, 21, base::settings.free_colour},    {6, 12, 14, base::settings.utilized_colour},
    };
    for (const Case& c : cases) {
        sim::reset();
        summary_test::clear_drives();
        add_drive({'A', 1457664, 1456640});
        // Order 0 lights nothing, so this first drawing gives the plain colours that the cells
        // outside the highlight are compared with.
        survey::order.sort_order = 0;
        summary::draw_drive_table();
        const auto plain = sim::row_attrs(4);
        set_order(c.order);
        summary::draw_drive_table();
        const auto lit = sim::row_attrs(4);
        for (int offset = 0; offset < 22; ++offset) {
            const int column = 34 + offset;
            // A lit cell has the field's foreground moved into the background half of the
            // attribute, which leaves black text: 0x0E would become 0xE0. The attribute list
            // counts from 0 and screen columns from 1, hence column - 1.
            if (offset >= c.first && offset <= c.last)
                EXPECT_EQ(lit[column - 1], static_cast<std::uint8_t>(c.foreground << 4))
                    << "order " << c.order << " offset " << offset;
            else
                EXPECT_EQ(lit[column - 1], plain[column - 1]) << "order " << c.order << " offset " << offset;
        }
    }
}

TEST_F(DriveTable, MarkFillsTheBlanksOfTheFirstTwentyCells) {
    add_drive({'A', 1457664, 1456640});
    add_drive({'B', 362496, 0});
    // Marks are indexed by drive number, 1 for A and 2 for B. The mark replaces the padding blanks
    // between figures and leaves letters and digits as they are.
    survey::table.drive_mark[1] = '_';
    survey::table.drive_mark[2] = '.';
    survey::order.sort_order = 0;
    summary::draw_drive_table();
    survey::table.drive_mark[1] = 0;
    EXPECT_EQ(sim::text(4, 34, 55), "A___1___1.0k__0___1.5m");
    EXPECT_EQ(sim::text(5, 34, 55), "B...0.362.5k100...0.0k");
    // The mark replaces characters only.
    EXPECT_EQ(sim::attr_at(35, 4), mix(base::settings.table_background, base::settings.capacity_colour));
}

TEST_F(DriveTable, RowZeroHidesTheTable) {
    add_drive({'A', 1457664, 1456640});
    // Row 0 is the setting that switches the table off, so drawing must leave the screen text
    // unchanged even with a drive present.
    base::settings.table_row = 0;
    const std::string before = sim::screen_text();
    summary::draw_drive_table();
    EXPECT_EQ(sim::screen_text(), before);
}

// Separator and right half follow from the left edge: with column 10 they move to 32 and 33. Z is
// expected at position 26, which holds only in letter order; the test does not set the order
// itself and relies on the fixture for it.
TEST_F(DriveTable, ColumnAndRowMoveTheWholeBlock) {
    add_drive({'A', 1457664, 1456640});
    add_drive({'Z', 1457664, 1456640});
    base::settings.table_column = 10;
    base::settings.table_row = 5;
    summary::draw_drive_table();
    EXPECT_EQ(sim::text(5, 10, 54), "D Cap  Utilized   Free│D Cap  Utilized   Free");
    EXPECT_EQ(sim::text(7, 10, 31), "A   1   1.0k  0   1.5m");
    EXPECT_EQ(sim::text(19, 33, 54), "Z   1   1.0k  0   1.5m");  // position 26: R + 14
    EXPECT_EQ(sim::char_at(32, 19), 0xB3);
    EXPECT_EQ(sim::char_at(10, 20), 0);                          // nothing below the block
}

}  // namespace

namespace {

// The figures as printf writes them, the way the table formatted them before it did so
// itself: "%6.1f" with the unit letter, moving on while wider than seven cells.
std::string amount_by_printf(double megabytes) {
    char text[24];
    // Amounts below one megabyte stay in k even when they round up: 0.999999 gives 1000.0k, which
    // still fits seven cells.
    if (megabytes < 1) {
        std::snprintf(text, sizeof text, "%6.1f%c", megabytes * 1000, 'k');
        return text;
    }
    double amount = megabytes;
    for (char unit : {'m', 'g', 't', 'p', 'e'}) {
        // snprintf returns the length of the text without its terminator, and that length decides
        // whether the next unit is tried. 9999.96 would print as 10000.0m, eight wide, so it is
        // divided and becomes 10.0g.
        const int width = std::snprintf(text, sizeof text, "%6.1f%c", amount, unit);
        // After e there is no larger unit, so the text may then be wider than seven: 1.7e20
        // megabytes gives 170000000.0e.
        if (width <= 7 || unit == 'e') break;
        amount /= 1000.0;
    }
    return text;
}

}  // namespace

// Halves that fall exactly between two tenths round to the even one, as printf rounds
// the exact binary value; the sweep walks every unit and each change of unit.
TEST(DriveTableFigures, AmountsAreWhatPrintfWrites) {
    // Picked around rounding ties and unit changes. 2.25 is exact in binary and rounds to the even
    // 2.2, while 1.15 is stored slightly low and gives 1.1 for that reason. Negative zero keeps
    // its sign in printf, so amount_text must write it too.
    std::vector<double> values = {0,       0.00004, 0.00005, 0.00025, 0.999949, 0.99995, 0.999999, 1,
                                  0.25,    2.25,    2.35,    1.05,    1.15,     9999.95, 99999.94,
                                  99999.95, 999999.9, 1e6,   1.0e15,  1.8e13,   9.9999e16, 1e17,
                                  1.7e20, -0.0};
    // Roughly triples each time, to pass through the units in few steps. The last value used is
    // about 6.08e18; the next, about 1.82e19, still fits in 64 bits and ends the loop. Another
    // start or step could wrap round and keep it running.
    for (std::uint64_t bytes = 1; bytes < (std::uint64_t{1} << 63); bytes = bytes * 3 + 7)
        values.push_back(static_cast<double>(bytes) / 1e6);
    // Steps of 0.35 from 0 up to 1000; the odd multiples of 0.05 among them lie at or next to the
    // middle between two tenths.
    for (int tenths = 0; tenths < 20000; tenths += 7) values.push_back(tenths * 0.05);
    for (double v : values) {
        char text[24];
        summary::amount_text(v, text);
        EXPECT_EQ(std::string(text), amount_by_printf(v)) << "megabytes " << v;
    }
}
