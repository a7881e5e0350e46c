// Where the 80 x 25 grid stands on the terminal.
#include "platform/host/grid_place.h"

#include <algorithm>

#include "platform/platform.h"

namespace host {

namespace {

// The one row a 24-row terminal leaves out: the identification line.
constexpr int HIDDEN_ROW = 24;

}  // namespace

GridPlace place_grid(int lines, int columns) {
    GridPlace place;
    if (lines < LEAST_ROWS || columns < LEAST_COLUMNS) return place;
    place.fits = true;
    place.short_screen = lines < plat::SCREEN_ROWS;
    place.left = (columns - plat::SCREEN_COLUMNS) / 2;
    place.top = place.short_screen ? 0 : (lines - plat::SCREEN_ROWS) / 2;
    return place;
}

int terminal_row(const GridPlace& place, int grid_row) {
    if (!place.fits || grid_row < 1 || grid_row > plat::SCREEN_ROWS) return -1;
    if (place.short_screen) {
        if (grid_row == HIDDEN_ROW) return -1;
        if (grid_row > HIDDEN_ROW) return place.top + grid_row - 2;
    }
    return place.top + grid_row - 1;
}

GridCell grid_cell(const GridPlace& place, int terminal_column, int terminal_row_number) {
    int row = terminal_row_number - place.top;
    // On 24 rows the last terminal row shows grid row 25.
    if (place.short_screen && row >= HIDDEN_ROW) row = row + 1;
    return {std::clamp(terminal_column - place.left, 1, plat::SCREEN_COLUMNS),
            std::clamp(row, 1, plat::SCREEN_ROWS)};
}

}  // namespace host
