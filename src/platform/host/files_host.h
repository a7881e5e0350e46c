// The Linux backend's files as its other parts use them: the program's own path, the
// state directory, the home hidden from a terminal start it would hold.
#pragma once
#include <string>

namespace host {

// Where per-user state files go: $XDG_STATE_HOME when it is an absolute path, else
// ~/.local/state; empty without a home.
std::string state_home();

// Where the records of helpers stuck on a dead mount are kept: $XDG_RUNTIME_DIR/voltally,
// else /run/user/UID/voltally, else the state directory's voltally/; "" when none is
// usable (nor on a guarded mount).
std::string stuck_record_directory();

// ncurses looks for the terminal's description in $HOME/.terminfo before anywhere
// else, directly: a home on a mount that does not answer would hold the terminal's
// start for ever. When terminal is set and $HOME/.terminfo lies on a guarded mount
// that does not answer, HOME is unset until restore_home.
struct HiddenHome {
    bool hidden = false;
    std::string value;
};
HiddenHome hide_home_that_does_not_answer(bool terminal);
void restore_home(const HiddenHome& home);

// Takes the program's path from argv[0] (plat::start calls it; without it the path
// comes from /proc/self/cmdline).
void init_program_path(const char* argv0);

}  // namespace host
