// The totals box and the selected-drive line's figures.
#pragma once

namespace summary {

void draw_totals_box();
// Writes drive d's letter, label and figures into the selected-drive frame.
void draw_selected_drive_values(int drive);

}  // namespace summary
