// The drive bar chart (scale, units, bar heights) and the usage bar.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/settings.h"
#include "summary/bars.h"
#include "summary/summary_fixture.h"

namespace {

using summary_test::add_drive;
using summary_test::mix;
using summary_test::set_order;
using summary_test::SummaryTest;

// Draws the drive bar chart and the usage bar on the simulated screen and reads the characters and
// colours back cell by cell. The tests add drives, choose a display order, call the drawing
// function and compare the result with expectations built here from row counts. Those counts are
// worked out by hand in the case tables, so they do not depend on the code being tested. Rows of
// the chart are counted upwards from its bottom row, while screen rows count downwards, hence the
// many subtractions from this constant.
constexpr int BOTTOM = 21;  // chart_row 2 + 19

// The chart's backdrop character j rows above its bottom row.
char backdrop(int j) {
    // The pattern is laid out from the top, so j is turned round first. The heavy row is i = 10,
    // which is j = 9, the row labelled 50 on the percent scale. The bottom row, i = 19, is odd and
    // gets 0xB0; the top row, i = 0, gets 0xB1.
    const int i = 19 - j;
    return static_cast<char>(i == 10 ? 0xB2 : i % 2 == 0 ? 0xB1 : 0xB0);
}

// Helpers that translate between display positions, rows counted from the bottom, and screen
// cells. Those using BOTTOM hold only while the chart starts at row 2.
class BarChart : public SummaryTest {
protected:
    // Position 1 lies four columns right of the chart's first column, after the four characters of
    // the scale. With the chart at column 2, positions 1 to 26 fall on columns 6 to 31.
    static int column_of(int p) { return base::settings.chart_column + 3 + p; }
    // The characters of the bar at display position p, bottom row first.
    static std::string bar(int p) {
        std::string cells;
        for (int j = 0; j < 20; ++j) cells += static_cast<char>(sim::char_at(column_of(p), BOTTOM - j));
        return cells;
    }
    // A bar of total rows, used rows of them utilised, as the chart shows it.
    static std::string expected_bar(char letter, int total, int used, bool has_free) {
        // Later assignments win: backdrop, then used cells, then free cells, then the drive letter
        // at the bottom and the top. For letter D with total 6 and used 2 and some free space, row
        // 0 is D, row 1 used, rows 2 to 4 free, row 5 D, and the rest backdrop. With a total of 1
        // both letters fall on row 0.
        std::string cells;
        for (int j = 0; j < 20; ++j) {
            char ch = backdrop(j);
            if (j >= 1 && j < used) ch = static_cast<char>(base::settings.chart_used_char);
            if (has_free && j >= used && j < total) ch = static_cast<char>(base::settings.chart_free_char);
            if (j == total - 1 || j == 0) ch = letter;
            cells += ch;
        }
        return cells;
    }
    // The four characters of the scale, i rows above the bottom. Row 0 holds the unit beside its
    // zero, so the unit is tested through this label too.
    static std::string scale_label(int i) { return sim::text(BOTTOM - i, 2, 5); }
    static std::uint8_t used_attr() { return mix(base::settings.bar_background, base::settings.utilized_colour); }
    static std::uint8_t free_attr() { return mix(base::settings.bar_background, base::settings.free_colour); }
};

// The scale has room for four digits, so the unit steps up once the largest drive would need a
// fifth: 9,999,999 bytes are 9999 Kb, one byte more is 10 Mb. Units are decimal and values are
// cut, not rounded: 1,457,664 bytes give 1457, where division by 1024 would give 1423. The last
// case is the largest 64-bit number.
TEST_F(BarChart, ScaleUnitFollowsTheLargestDrive) {
    struct Case { std::uint64_t largest; const char* unit; const char* top; };
    const Case cases[] = {
        {1457664, "Kb", "1457"},
        {9999999, "Kb", "9999"},
        {10000000, "Mb", "  10"},
        {4294967295u, "Mb", "4294"},
        {9999999999ull, "Mb", "9999"},
        {10000000000ull, "Gb", "  10"},
        {500107862016ull, "Gb", " 500"},
        {9999999999999ull, "Gb", "9999"},
        {12000000000000ull, "Tb", "  12"},
        {9990000000000000ull, "Tb", "9990"},
        {10000000000000000ull, "Pb", "  10"},
        {9990000000000000000ull, "Pb", "9990"},
        {18446744073709551615ull, "Eb", "  18"},
    };
    for (const Case& c : cases) {
        sim::reset();
        summary_test::clear_drives();
        add_drive({'C', c.largest, c.largest / 2});
        summary::draw_drive_bar_chart();
        EXPECT_EQ(scale_label(0), std::string(c.unit) + " 0") << "largest " << c.largest;
        EXPECT_EQ(scale_label(19), c.top) << "largest " << c.largest;
    }
}

// The second chart is drawn over the first without a reset in between. Its unit and values must
// come from the new drive alone, and the padded labels must cover the four-digit ones left on the
// screen.
TEST_F(BarChart, ScaleValuesAndUnitChosenAfresh) {
    add_drive({'C', 9999999, 0});
    summary::draw_drive_bar_chart();
    EXPECT_EQ(scale_label(1), " 526");   // 9999 x 1 / 19, truncated
    EXPECT_EQ(scale_label(18), "9472");  // 9999 x 18 / 19

    summary_test::clear_drives();
    add_drive({'C', 38000000, 0});       // M = 38: scale[i] = 2i
    summary::draw_drive_bar_chart();
    // The value at row i is M x i / 19, so M = 38 divides without remainder and each label can be
    // checked exactly.
    for (int i = 1; i < 20; ++i) {
        char label[8];
        std::snprintf(label, sizeof label, "%4d", 2 * i);
        EXPECT_EQ(scale_label(i), label) << "i " << i;
    }
    EXPECT_EQ(scale_label(0), "Mb 0");
}

// Orders 4 and 6 switch the chart to percent, whatever the size of the drives. Each row stands for
// 5 %, starting with 5 at the bottom: row 9 is 50 and row 19 is 100. The bottom label shares its
// four characters with the percent sign.
TEST_F(BarChart, PercentScale) {
    add_drive({'C', 38000000, 0});
    for (int order : {4, 6}) {
        set_order(order);
        summary::draw_drive_bar_chart();
        EXPECT_EQ(scale_label(0), " % 5") << "order " << order;
        EXPECT_EQ(scale_label(9), "  50") << "order " << order;
        EXPECT_EQ(scale_label(19), " 100") << "order " << order;
    }
}

// No drive is added, so the scale's colours must not depend on there being something to measure.
TEST_F(BarChart, ScaleColours) {
    summary::draw_drive_bar_chart();
    for (int row = 2; row <= BOTTOM; ++row)
        for (int column = 2; column <= 5; ++column)
            EXPECT_EQ(sim::attr_at(column, row), mix(base::settings.chart_background, base::settings.heading_colour))
                << column << "," << row;
}

// With no drives, all 26 bar positions show the bare pattern in a single colour.
TEST_F(BarChart, Backdrop) {
    summary::draw_drive_bar_chart();
    for (int j = 0; j < 20; ++j)
        for (int column = 6; column <= 31; ++column) {
            EXPECT_EQ(sim::char_at(column, BOTTOM - j), static_cast<std::uint8_t>(backdrop(j)))
                << column << "," << BOTTOM - j;
            EXPECT_EQ(sim::attr_at(column, BOTTOM - j), mix(base::settings.chart_background, 0x07));
        }
    EXPECT_EQ(sim::char_at(32, 2), 0);  // nothing right of the chart
}

TEST_F(BarChart, HeightsByCapacity) {
    // Largest 20,000,000 bytes: M = 20, scale 0, 1, ..., 18, then 20.
    struct Case { char letter; std::uint64_t capacity, free; int total, used; };
    // A bar has one row for each scale value its size reaches, counting the 0. D holds 5 units,
    // reaching 0 to 5, which is 6 rows; its used part is 1 unit, reaching 0 and 1, which is 2
    // rows. A drive with nothing used gets no used rows at all, not even the one for 0. The scale
    // has no 19, because 20 x 18 / 19 is cut to 18 and the next row is 20.
    const Case cases[] = {
        {'A', 20000000, 10000000, 20, 11},   // the largest always reaches the top
        {'B', 18000000, 18000000, 20, 0},    // a count of 19 gives 20 rows; nothing used
        {'C', 17000000, 0, 18, 18},          // full: no free cells
        {'D', 5000000, 4000000, 6, 2},
        {'E', 999999, 500000, 1, 1},         // below one unit: the scale's 0 alone
    };
    for (const Case& c : cases) add_drive({c.letter, c.capacity, c.free});
    // Order 1 leaves each drive at the position of its letter, so the position below can be
    // computed from the letter.
    set_order(1);
    summary::draw_drive_bar_chart();
    for (const Case& c : cases)
        EXPECT_EQ(bar(c.letter - 'A' + 1), expected_bar(c.letter, c.total, c.used, c.free > 0))
            << "drive " << c.letter;
    std::string untouched;
    for (int j = 0; j < 20; ++j) untouched += backdrop(j);
    EXPECT_EQ(bar(6), untouched);  // absent F
}

TEST_F(BarChart, HeightsByPercent) {
    struct Case { char letter; std::uint64_t capacity, free; int used; };
    // In percent each bar is 20 rows high whatever the capacity, so only the used part varies.
    // Half used gives 10 rows, and the topmost of these, row 9, is the one labelled 50.
    const Case cases[] = {
        {'A', 2000000000, 1000000000, 10},   // 50 % used reaches the row labelled 50
        {'B', 1000000, 1000000, 0},          // nothing used
        {'C', 1000000, 0, 20},               // full
        {'D', 12000000000000ull, 11999999999999ull, 1},  // a tiny use still shows one row
        {'E', 18000000000000000000ull, 9000000000000000000ull, 10},  // 20 x free beyond 64 bits
    };
    for (const Case& c : cases) add_drive({c.letter, c.capacity, c.free});
    set_order(4);
    summary::draw_drive_bar_chart();
    // Every drive is looked for in the display order, so that one the order lost
    // fails instead of going unchecked.
    for (const Case& c : cases) {
        // Positions start at 1, so 0 can mean that the drive was not found.
        int position = 0;
        for (int p = 1; p <= 26; ++p)
            if (survey::order.drive_order[p] == c.letter - 'A' + 1) position = p;
        ASSERT_NE(position, 0) << "drive " << c.letter << " missing from the display order";
        EXPECT_EQ(bar(position), expected_bar(c.letter, 20, c.used, c.free > 0)) << "drive " << c.letter;
    }
}

// The letters at both ends of a bar take the colour of the part they stand in, so the colour of a
// letter tells whether that end is used or free.
TEST_F(BarChart, LetterColours) {
    add_drive({'A', 20000000, 10000000});  // used and free
    add_drive({'B', 10000000, 10000000});  // nothing used
    add_drive({'C', 10000000, 0});         // nothing free
    set_order(1);
    summary::draw_drive_bar_chart();
    // A: bottom in the used colour, top letter in the free colour.
    EXPECT_EQ(sim::attr_at(column_of(1), BOTTOM), used_attr());
    EXPECT_EQ(sim::attr_at(column_of(1), BOTTOM - 1), used_attr());
    // A uses 10 of 20 units, which fills rows 0 to 10; row 11 is the first free one.
    EXPECT_EQ(sim::attr_at(column_of(1), BOTTOM - 11), free_attr());
    EXPECT_EQ(sim::attr_at(column_of(1), BOTTOM - 19), free_attr());
    // B: no used cells, its bottom letter in the free colour.
    EXPECT_EQ(sim::attr_at(column_of(2), BOTTOM), free_attr());
    EXPECT_EQ(sim::char_at(column_of(2), BOTTOM), 'B');
    // C: full, its top letter in the used colour.
    const int top_c = BOTTOM - (11 - 1);  // 10 of 20 units: 11 rows
    EXPECT_EQ(sim::char_at(column_of(3), top_c), 'C');
    EXPECT_EQ(sim::attr_at(column_of(3), top_c), used_attr());
    EXPECT_EQ(sim::attr_at(column_of(3), BOTTOM), used_attr());
}

// Order 2 puts D, with 20,000,000 bytes, ahead of C, with 1,000,000, against the alphabet. The two
// bars stand side by side from position 1, and the position after them stays backdrop.
TEST_F(BarChart, SortedOrderMovesTheBars) {
    add_drive({'C', 1000000, 500000});
    add_drive({'D', 20000000, 1000000});
    set_order(2);
    summary::draw_drive_bar_chart();
    EXPECT_EQ(sim::char_at(column_of(1), BOTTOM), 'D');
    EXPECT_EQ(sim::char_at(column_of(2), BOTTOM), 'C');
    EXPECT_EQ(sim::char_at(column_of(3), BOTTOM), static_cast<std::uint8_t>(backdrop(0)));
}

// A drive is present, so a chart drawn by mistake would change the screen text.
TEST_F(BarChart, RowZeroHidesTheChartAndColumnMovesIt) {
    add_drive({'A', 20000000, 10000000});
    base::settings.chart_row = 0;
    const std::string before = sim::screen_text();
    summary::draw_drive_bar_chart();
    EXPECT_EQ(sim::screen_text(), before);

    base::settings.chart_row = 4;
    base::settings.chart_column = 40;
    summary::draw_drive_bar_chart();
    // The bottom row is now 4 + 19 = 23 and the scale takes columns 40 to 43. A's bar is at 40 + 3
    // + 1 = 44 and, as the largest drive's, runs from row 23 up to row 4. Column 69 is position
    // 26, the last of the chart, and shows the backdrop of the top row.
    EXPECT_EQ(sim::text(23, 40, 43), "Mb 0");
    EXPECT_EQ(sim::char_at(44, 23), 'A');
    EXPECT_EQ(sim::char_at(44, 4), 'A');
    EXPECT_EQ(sim::char_at(69, 4), 0xB1);
}

class UsageBar : public SummaryTest {
protected:
    // Counts used cells wherever they stand among the 43 cells of the bar, columns 35 to 77. It
    // does not show that they are contiguous, which UsedCells checks cell by cell.
    static int used_cells() {
        int count = 0;
        for (int column = 35; column <= 77; ++column)
            if (sim::char_at(column, 21) == base::settings.usage_used_char) ++count;
        return count;
    }
};

TEST_F(UsageBar, UsedCells) {
    struct Case { std::uint64_t capacity, free; int used; };
    // The percentage becomes whole cells with the remainder dropped: 75 % of 43 is 32.25 and gives
    // 32, 50 % is 21.5 and gives 21. The ends are protected: any free space keeps at least one
    // free cell, and any use shows at least one used cell. With exactly nothing free or nothing
    // used, the bar is full or empty.
    const Case cases[] = {
        {1000000000, 5000000, 42},    // 99.5 % used: free counts as 1 %
        {1000000000, 0, 43},
        {1000000000, 976000000, 1},   // 2.4 % used rounds to none, shown as one cell
        {1000000000, 1000000000, 0},
        {1000000000, 500000000, 21},
        {1000000000, 100000, 42},     // 0.01 % free still counts as 1 %
        {12000000000000ull, 3000000000000ull, 32},
    };
    for (const Case& c : cases) {
        sim::reset();
        summary_test::clear_drives();
        add_drive({'C', c.capacity, c.free});
        summary::draw_usage_bar();
        EXPECT_EQ(used_cells(), c.used) << "capacity " << c.capacity << " free " << c.free;
        for (int column = 35; column <= 77; ++column) {
            // Used cells fill from the left. With 21 of them, columns 35 to 55 are used and 56 to
            // 77 are free.
            const bool used = column - 35 < c.used;
            EXPECT_EQ(sim::char_at(column, 21), used ? base::settings.usage_used_char : base::settings.usage_free_char)
                << "column " << column;
            EXPECT_EQ(sim::attr_at(column, 21),
                      mix(base::settings.bar_background, used ? base::settings.utilized_colour : base::settings.free_colour))
                << "column " << column;
        }
    }
}

// Without a drive there is no capacity to take a percentage of, and the bar must still be drawn in
// full.
TEST_F(UsageBar, NoDrivePresentShowsAllFree) {
    summary::draw_usage_bar();
    EXPECT_EQ(used_cells(), 0);
    for (int column = 35; column <= 77; ++column)
        EXPECT_EQ(sim::char_at(column, 21), base::settings.usage_free_char) << "column " << column;
}

// The corners at columns 34 and 78 enclose the 43 cells. Labels stand four columns apart, 10 at
// column 39 and 90 at column 71, so that 100 ends at column 77, above the last cell. The frame has
// its own background setting, separate from that of the cells.
TEST_F(UsageBar, ScaleAndCorners) {
    add_drive({'C', 1000000000, 500000000});
    summary::draw_usage_bar();
    EXPECT_EQ(sim::text(20, 34, 78), "┌0%  10  20  30  40  50  60  70  80  90  100┐");
    EXPECT_EQ(sim::text(21, 34, 34), "└");
    EXPECT_EQ(sim::text(21, 78, 78), "┘");
    const std::uint8_t frame = mix(base::settings.usage_bar_background, base::settings.heading_colour);
    EXPECT_EQ(sim::attr_at(34, 20), frame);
    EXPECT_EQ(sim::attr_at(78, 20), frame);
    EXPECT_EQ(sim::attr_at(34, 21), frame);
    EXPECT_EQ(sim::attr_at(78, 21), frame);
}

// As with the chart, row 0 means not shown. A half-used drive is present, so that drawing anything
// would alter the screen text.
TEST_F(UsageBar, RowZeroHidesIt) {
    add_drive({'C', 1000000000, 500000000});
    base::settings.usage_bar_row = 0;
    const std::string before = sim::screen_text();
    summary::draw_usage_bar();
    EXPECT_EQ(sim::screen_text(), before);
}

}  // namespace
