// The program's entry and its main loop with the key dispatch.
#pragma once

namespace shell {

extern int selected_drive;
extern bool redraw_pending;
extern int first_shown_drive, last_shown_drive;
extern bool quit_requested;

// Runs the whole program; never returns except for --help and --version.
int program_entry(int argc, char** argv);
// Acts on the key pair of the last get_key on the summary screen.
void dispatch_key();

}  // namespace shell
