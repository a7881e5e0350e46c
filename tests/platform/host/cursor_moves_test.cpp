// The shortest cursor move from a terminal's capabilities: xterm's set, a terminal with
// single steps only, and one whose step right is a blank.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/cursor_moves.h"

namespace {

using host::CursorCapabilities;

const CursorCapabilities XTERM = {"\033[%i%p1%d;%p2%dH", "\033[%i%p1%dG", "\r", "\b",
                                  "\033[%p1%dD", "\033[C", "\033[%p1%dC"};

TEST(CursorMoves, ShortestOfTheTerminalsWays) {
    struct Case {
        int from_row, from_column, row, column;
        const char* bytes;
    };
    const Case cases[] = {
        {0, 74, 0, 74, ""},             // already there
        {0, 0, 0, 74, "\033[75G"},      // column address beats the counted step of equal length
        {0, 75, 0, 0, "\r"},            // back to the first column
        {0, 75, 0, 74, "\b"},
        {0, 75, 0, 71, "\b\b\b\b"},     // four steps beat "\033[4D"
        {0, 75, 0, 70, "\033[5D"},      // five do not
        {0, 70, 0, 71, "\033[C"},
        {0, 10, 0, 30, "\033[31G"},     // the column address, found before the counted step
        {3, 5, 0, 74, "\033[1;75H"},    // another row: the full address
        {24, 0, 0, 0, "\033[1;1H"},
    };
    for (const Case& c : cases) {
        std::string bytes = "stale";
        EXPECT_TRUE(host::cursor_move(XTERM, c.from_row, c.from_column, c.row, c.column, bytes));
        EXPECT_EQ(bytes, c.bytes) << c.from_row << "," << c.from_column << " to " << c.row << "," << c.column;
    }
}

TEST(CursorMoves, WithoutAWayThereNothingMoves) {
    CursorCapabilities steps;  // carriage return and a step left only
    steps.cr = "\r";
    steps.cub1 = "\b";
    std::string bytes;
    EXPECT_TRUE(host::cursor_move(steps, 0, 3, 0, 1, bytes));
    EXPECT_EQ(bytes, "\b\b");
    EXPECT_TRUE(host::cursor_move(steps, 0, 9, 0, 0, bytes));
    EXPECT_EQ(bytes, "\r");
    EXPECT_FALSE(host::cursor_move(steps, 0, 9, 0, 2, bytes)) << "seven steps left are not tried";
    EXPECT_EQ(bytes, "");
    EXPECT_FALSE(host::cursor_move(steps, 0, 1, 0, 2, bytes)) << "no step right";
    EXPECT_FALSE(host::cursor_move(steps, 0, 1, 1, 1, bytes)) << "no way to another row";

    CursorCapabilities blank = steps;  // a blank that moves right would overwrite the cell
    blank.cuf1 = " ";
    EXPECT_FALSE(host::cursor_move(blank, 0, 1, 0, 2, bytes));
}

}  // namespace
