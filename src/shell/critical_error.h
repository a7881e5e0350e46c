// The not-ready prompt on row 25.
#pragma once

namespace shell {

// The not-ready prompt for the critical error ax (bit 15: not a disk; low byte: the
// drive, 0 = A), answered from the console: true for Retry, false for Abort.
bool ask_retry(unsigned ax);

}  // namespace shell
