// The drive bar chart and the usage bar.
#pragma once

namespace summary {

// Draws the 26 drive bars with their scale at (chart_column, chart_row); row 0 hides it.
void draw_drive_bar_chart();
// Draws the 43-cell usage bar of all present drives at (table_column, usage_bar_row).
void draw_usage_bar();

}  // namespace summary
