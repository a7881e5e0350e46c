// The not-ready prompt on row 25.
#pragma once

namespace shell {

// The critical-error handler: 1 = retry; Abort ends the program.
int device_error_handler(unsigned ax);

}  // namespace shell
