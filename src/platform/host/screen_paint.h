// The bytes that paint a whole terminal at once from its terminfo capabilities: the
// screen cleared in the base style, then every cell that differs from that blank, with
// the fewest style changes and cursor moves. Pure apart from formatting the capabilities.
#pragma once
#include <cstdint>
#include <string>

#include "platform/host/cursor_moves.h"

namespace host {

// Attribute bits of a painted cell.
enum PaintAttribute : std::uint8_t {
    PAINT_BOLD = 1,
    PAINT_BLINK = 2,
    PAINT_REVERSE = 4,
    PAINT_UNDERLINE = 8,
};

// How a cell shows: attribute bits and the terminal's colour numbers (0-255).
struct PaintStyle {
    std::uint8_t attributes = 0;
    std::uint8_t foreground = 7, background = 0;
    friend bool operator==(const PaintStyle&, const PaintStyle&) = default;
};

// One terminal cell: its style and its glyph of one column, in the terminal's encoding.
struct PaintCell {
    PaintStyle style;
    std::uint8_t length = 1;  // bytes of text, 1 to 4
    char text[4] = {' '};
};

// The capabilities a whole paint uses (terminfo strings, empty where the terminal has
// none), and the two flags that decide what a clear leaves and where writing wraps.
struct PaintCapabilities {
    std::string sgr0, bold, blink, reverse, underline;  // exit_attribute_mode and the modes
    std::string setaf, setab;                          // set_a_foreground / background (colour)
    std::string clear;                                 // clear_screen: blank, cursor home
    CursorCapabilities moves;
    bool back_colour_erase = false;  // bce: a clear blanks in the background colour set
    bool newline_glitch = false;     // xenl: writing the last column waits to wrap
    bool move_in_style = false;      // msgr: the cursor may move with attributes on
};

// The formatted colour sequences, made once a colour when first needed.
struct PaintColours {
    std::string foreground[256], background[256];
};

// Appends to out the bytes that show cells on a terminal of row_count x column_count:
// cells holds row_count * column_count cells, row by row, base is the style of a blank
// cell (a space), and the cursor ends at (end_row, end_column), 0-based. The terminal's
// attributes may be anything before; after, they are end_style (base when no cell
// differs from it). false, with out as it was, when the terminal cannot be painted so: a
// capability missing for a style used, no way to move the cursor, or a cell in the last
// column of the last row where writing it would scroll the screen (no newline glitch).
bool paint_screen(const PaintCapabilities& caps, PaintColours& colours, const PaintCell* cells, int row_count,
                  int column_count, PaintStyle base, int end_row, int end_column, std::string& out,
                  PaintStyle& end_style);

}  // namespace host
