// The drive table of the summary screen.
#pragma once

namespace summary {

// Redraws the whole drive table at (table_column, table_row); row 0 hides it.
void draw_drive_table();

}  // namespace summary
