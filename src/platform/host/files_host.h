// The Linux backend's files as its other parts use them: the program's own path.
#pragma once

namespace host {

// Takes the program's path from argv[0] (plat::start calls it; without it the path
// comes from /proc/self/cmdline).
void init_program_path(const char* argv0);

}  // namespace host
