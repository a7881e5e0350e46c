// Where the 80 x 25 grid stands on a terminal of any size: centred both ways on a larger
// one, and on one of 24 rows without its identification row 24. Pure: no terminal is
// touched.
#pragma once

namespace host {

// The smallest terminal the grid is shown on: 80 x 24, one row short.
constexpr int LEAST_COLUMNS = 80;
constexpr int LEAST_ROWS = 24;

struct GridPlace {
    bool fits = false;       // false: the size notice stands in for the grid
    int top = 0, left = 0;   // terminal row and column (0-based) of grid cell (1, 1)
    bool short_screen = false;  // 24 rows: grid row 24 is not shown, row 25 follows row 23
    friend bool operator==(const GridPlace&, const GridPlace&) = default;
};

// The place of the grid on a terminal of lines x columns.
GridPlace place_grid(int lines, int columns);

// The terminal row (0-based) that shows grid row (1-25), or -1 when it is not shown.
int terminal_row(const GridPlace& place, int grid_row);

// The grid cell (1-based) that a terminal cell (1-based, as mouse reports count) maps to:
// cells beside, above or below the grid map to its nearest edge cell.
struct GridCell {
    int column, row;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};
GridCell grid_cell(const GridPlace& place, int terminal_column, int terminal_row);

}  // namespace host
