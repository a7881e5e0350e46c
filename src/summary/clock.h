// The live date and clock in the summary title.
#pragma once

namespace summary {

void update_header_clock();
void force_header_clock();

}  // namespace summary
