// The run state that the start-up sets and every layer reads.
#include "base/run_state.h"

namespace base {

RunState run;

void set_help_context(int section) { run.help_context = section & 0xFF; }

void reset_run_state() { run = RunState{}; }

}  // namespace base
