// The whole-screen paint on xterm's capabilities: what a clear already shows is skipped,
// short runs of blanks are written over, styles change by the fewest bytes, and a terminal
// that cannot be painted so is left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/screen_paint.h"

namespace {

using host::PaintCapabilities;
using host::PaintCell;
using host::PaintColours;
using host::PaintStyle;

PaintCapabilities xterm() {
    PaintCapabilities caps;
    caps.sgr0 = "\033(B\033[m";
    caps.bold = "\033[1m";
    caps.blink = "\033[5m";
    caps.reverse = "\033[7m";
    caps.underline = "\033[4m";
    caps.setaf = "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    caps.setab = "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    caps.clear = "\033[H\033[2J";
    caps.moves = {"\033[%i%p1%d;%p2%dH", "\033[%i%p1%dG", "\r", "\b", "\033[%p1%dD", "\033[C", "\033[%p1%dC"};
    caps.back_colour_erase = true;
    caps.newline_glitch = true;
    caps.move_in_style = true;
    return caps;
}

const PaintStyle BASE = {0, 15, 0};             // bright white on black
const PaintStyle GREEN_ON_WHITE = {0, 10, 7};
const PaintStyle BOLD_GREEN_ON_WHITE = {host::PAINT_BOLD, 10, 7};

// A grid of rows given as text (one byte a cell), every cell in base but those set after.
struct Grid {
    int rows, columns;
    std::vector<PaintCell> cells;
    explicit Grid(const std::vector<std::string>& text)
        : rows(static_cast<int>(text.size())), columns(static_cast<int>(text[0].size())) {
        for (const std::string& line : text) {
            for (char c : line) {
                PaintCell cell;
                cell.style = BASE;
                cell.text[0] = c;
                cells.push_back(cell);
            }
        }
    }
    void style(int row, int column, PaintStyle s) { cells[row * columns + column].style = s; }
};

std::string paint(const PaintCapabilities& caps, const Grid& grid, int end_row, int end_column, bool* ok = nullptr,
                  PaintStyle* end = nullptr) {
    PaintColours colours;
    std::string out = "kept:";
    PaintStyle end_style{};
    const bool painted = host::paint_screen(caps, colours, grid.cells.data(), grid.rows, grid.columns, BASE, end_row,
                                            end_column, out, end_style);
    if (ok) *ok = painted;
    if (end) *end = end_style;
    return out;
}

const std::string START = "kept:\033(B\033[m\033[97m\033[40m\033[H\033[2J";

TEST(ScreenPaint, WhatTheClearShowsIsSkipped) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int end_row, end_column;
        std::string bytes;
    };
    const Case cases[] = {
        {"blank, cursor home", {"    ", "    "}, 0, 0, START},
        {"blank, cursor elsewhere", {"    ", "    "}, 1, 2, START + "\033[2;3H"},
        {"trailing blanks", {"ab  ", "c   "}, 0, 0, START + "ab\033[2;1Hc\033[1;1H"},
        {"a short run of blanks is written over", {"a  b", "    "}, 0, 0, START + "a  b\033[1;1H"},
        {"a long run is moved over", {"a       b", "         "}, 1, 0, START + "a\033[9Gb\033[2;1H"},
        {"leading blanks", {"     x", "      "}, 1, 0, START + "\033[6Gx\033[2;1H"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paint(xterm(), Grid(c.rows), c.end_row, c.end_column), c.bytes) << c.name;
    }
}

TEST(ScreenPaint, StylesChangeByTheFewestBytes) {
    Grid grid({"abcde", "     "});
    grid.style(0, 1, GREEN_ON_WHITE);
    grid.style(0, 2, BOLD_GREEN_ON_WHITE);
    grid.style(0, 3, {host::PAINT_BOLD, 10, 4});
    grid.style(0, 4, {0, 10, 4});
    PaintStyle end;
    bool ok = false;
    // The colours of b both change; c adds bold alone; d changes its background alone;
    // e turns bold off, which starts from sgr0 and sends both colours again.
    EXPECT_EQ(paint(xterm(), grid, 1, 0, &ok, &end),
              START + "a\033[92m\033[47mb\033[1mc\033[44md\033(B\033[m\033[92m\033[44me\033[2;1H");
    EXPECT_TRUE(ok);
    EXPECT_EQ(end, (PaintStyle{0, 10, 4}));
}

TEST(ScreenPaint, AStyledBlankIsWrittenAndTheRunOverBlanksStaysInBase) {
    Grid grid({"a  b ", "     "});
    grid.style(0, 0, GREEN_ON_WHITE);
    grid.style(0, 4, GREEN_ON_WHITE);  // a blank of another background shows only when written
    PaintStyle end;
    // After a the style is not base, so the blanks are moved over rather than written.
    EXPECT_EQ(paint(xterm(), grid, 0, 0, nullptr, &end),
              START + "\033[92m\033[47ma\033[4G\033[97m\033[40mb\033[92m\033[47m \033[1;1H");
    EXPECT_EQ(end, GREEN_ON_WHITE);
}

TEST(ScreenPaint, WhereMovingInAStyleIsUnsafeTheAttributesGoFirst) {
    PaintCapabilities caps = xterm();
    caps.move_in_style = false;
    Grid grid({"a   b", "     "});
    grid.style(0, 0, BOLD_GREEN_ON_WHITE);
    grid.style(0, 4, BOLD_GREEN_ON_WHITE);
    PaintStyle end;
    // Colours alone may stay on over a move; bold is turned off before each move, and
    // the end is in base.
    EXPECT_EQ(paint(caps, grid, 1, 0, nullptr, &end),
              START + "\033[1m\033[92m\033[47ma\033(B\033[m\033[5G\033[1m\033[92m\033[47mb"
                      "\033(B\033[m\033[97m\033[40m\033[2;1H");
    EXPECT_EQ(end, BASE);
}

TEST(ScreenPaint, TheLastColumnLeavesTheCursorUnknown) {
    // After the last column the cursor may wait to wrap: the next cell is addressed in full.
    EXPECT_EQ(paint(xterm(), Grid({"abc", "  d"}), 0, 0), START + "abc\033[2;3Hd\033[1;1H");
}

TEST(ScreenPaint, WithoutBackColourEraseEveryCellIsWritten) {
    PaintCapabilities caps = xterm();
    caps.back_colour_erase = false;
    EXPECT_EQ(paint(caps, Grid({"a  ", "   "}), 0, 0), START + "a  \033[2;1H   \033[1;1H");
}

TEST(ScreenPaint, ATerminalThatCannotBePaintedIsLeftAlone) {
    struct Case {
        const char* name;
        PaintCapabilities caps;
        Grid grid;
    };
    PaintCapabilities no_glitch = xterm();
    no_glitch.newline_glitch = false;
    PaintCapabilities no_bold = xterm();
    no_bold.bold.clear();
    PaintCapabilities no_clear = xterm();
    no_clear.clear.clear();
    PaintCapabilities no_moves = xterm();
    no_moves.moves = {};
    Grid bold({"ab", "  "});
    bold.style(0, 1, BOLD_GREEN_ON_WHITE);
    const Case cases[] = {
        {"the last cell would scroll", no_glitch, Grid({"  ", " x"})},
        {"a style it has no mode for", no_bold, bold},
        {"no clear", no_clear, Grid({"  ", "  "})},
        {"no cursor moves", no_moves, Grid({"a ", " b"})},
    };
    for (const Case& c : cases) {
        bool ok = true;
        EXPECT_EQ(paint(c.caps, c.grid, 0, 0, &ok), "kept:") << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
    // The last cell of a terminal that waits to wrap is written.
    bool ok = false;
    EXPECT_EQ(paint(xterm(), Grid({"  ", " x"}), 0, 0, &ok), START + "\033[2;2Hx\033[1;1H");
    EXPECT_TRUE(ok);
}

TEST(ScreenPaint, TextOfSeveralBytesGoesOutWhole) {
    Grid grid({"ab", "  "});
    const char box[] = "\xe2\x95\x90";  // U+2550, three bytes
    std::memcpy(grid.cells[1].text, box, 3);
    grid.cells[1].length = 3;
    EXPECT_EQ(paint(xterm(), grid, 0, 0), START + "a\xe2\x95\x90\033[1;1H");
}

}  // namespace
