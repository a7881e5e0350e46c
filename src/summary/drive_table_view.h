// The drive table of the summary screen.
#pragma once
#include <cstdint>

namespace summary {

// A capacity as the table's four cells show it: whole megabytes while they fit, else
// G, T, P or E with the unit's letter. text needs 32 bytes.
void capacity_text(std::uint64_t capacity, char text[32]);

// An amount of megabytes as the table's seven cells show it: "%6.1f" and its unit
// letter, k below one megabyte, then m, g, t, p, e as it grows. text needs 24 bytes.
void amount_text(double megabytes, char text[24]);

// Redraws the whole drive table at (table_column, table_row); row 0 hides it.
void draw_drive_table();

}  // namespace summary
