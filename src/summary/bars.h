// The drive bar chart and the usage bar.
#pragma once

namespace summary {

void draw_drive_bar_chart();
void draw_usage_bar();

}  // namespace summary
