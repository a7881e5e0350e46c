// The totals box and the selected-drive line's figures.
#pragma once

namespace summary {

// Draws the totals box at (table_column, totals_row); row 0 hides it.
void draw_totals_box();
// Draws the selected-drive line's frame at (selected_column, selected_row); row 0
// hides it.
void draw_selected_drive_frame();
// Writes drive d's letter, label and figures into the selected-drive frame.
void draw_selected_drive_values(int drive);

}  // namespace summary
