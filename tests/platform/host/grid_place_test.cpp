// The grid's place on terminals of every size: which terminal row shows which grid row,
// and where a mouse report on the terminal lands on the grid.
#include <gtest/gtest.h>

#include "platform/host/grid_place.h"

namespace {

using host::GridCell;
using host::GridPlace;

TEST(GridPlace, SizesFromTooSmallToLarge) {
    struct Case { int lines, columns; GridPlace place; };
    const Case cases[] = {
        {23, 80, {false, 0, 0, false}}, {24, 79, {false, 0, 0, false}}, {0, 0, {false, 0, 0, false}},
        {24, 80, {true, 0, 0, true}},   {25, 80, {true, 0, 0, false}},  {24, 81, {true, 0, 0, true}},
        {24, 120, {true, 0, 20, true}}, {26, 80, {true, 0, 0, false}},  {27, 82, {true, 1, 1, false}},
        {40, 120, {true, 7, 20, false}}, {200, 300, {true, 87, 110, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::place_grid(c.lines, c.columns), c.place) << c.lines << " x " << c.columns;
}

TEST(GridPlace, TwentyFourRowsLeaveOutTheIdentificationRow) {
    const GridPlace place = host::place_grid(24, 80);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(host::terminal_row(place, row), row - 1) << row;
    EXPECT_EQ(host::terminal_row(place, 24), -1);
    EXPECT_EQ(host::terminal_row(place, 25), 23);
    EXPECT_EQ(host::terminal_row(place, 0), -1);
    EXPECT_EQ(host::terminal_row(place, 26), -1);
    // Every terminal row maps back to the grid row it shows.
    for (int row = 1; row <= 24; ++row)
        EXPECT_EQ(host::grid_cell(place, 40, row).row, row <= 23 ? row : 25) << row;
}

TEST(GridPlace, CentredGridMapsThroughItsOffset) {
    const GridPlace place = host::place_grid(40, 120);  // top 7, left 20
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(host::terminal_row(place, row), 6 + row) << row;
    struct Case { int column, row; GridCell cell; };
    const Case cases[] = {
        {21, 8, {1, 1}}, {100, 32, {80, 25}}, {60, 20, {40, 13}},
        {1, 1, {1, 1}}, {120, 40, {80, 25}}, {10, 20, {1, 13}}, {60, 35, {40, 25}},  // the margins
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::grid_cell(place, c.column, c.row), c.cell) << c.column << "," << c.row;
    // Without a place (too small) nothing is shown.
    EXPECT_EQ(host::terminal_row(host::place_grid(20, 70), 1), -1);
}

}  // namespace
