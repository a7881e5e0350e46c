// The shortest way to move a terminal's cursor from one cell to another with the
// terminal's own cursor capabilities. Pure apart from formatting the capabilities.
#pragma once
#include <string>

namespace host {

// The cursor capabilities of a terminal (terminfo strings; empty where it has none).
struct CursorCapabilities {
    std::string cup;   // cursor_address (row, column)
    std::string hpa;   // column_address (column)
    std::string cr;    // carriage_return: to column 0
    std::string cub1;  // one column left
    std::string cub;   // parm_left_cursor (count)
    std::string cuf1;  // one column right
    std::string cuf;   // parm_right_cursor (count)
};

// The shortest bytes that take the cursor from (from_row, from_column) to (row, column),
// all 0-based: "" for the same cell; cup, or on the same row whichever of column
// address, carriage return, single steps (up to four) and counted steps is shortest.
// false (nothing is moved) when the terminal has no way there.
bool cursor_move(const CursorCapabilities& caps, int from_row, int from_column, int row, int column,
                 std::string& bytes);

}  // namespace host
