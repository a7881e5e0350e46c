// The live date and clock in the summary title.
#pragma once

namespace summary {

// Rewrites the title's seconds when they changed, and date and time with a new minute.
void update_header_clock();
// Rewrites date, time and seconds at once.
void force_header_clock();

}  // namespace summary
