// The drive table of the summary screen.
#pragma once

namespace summary {

void draw_drive_table();

}  // namespace summary
