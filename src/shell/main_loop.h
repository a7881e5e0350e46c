// The program's entry and its main loop with the key dispatch.
#pragma once

namespace shell {

extern int selected_drive;                       // 1..26; 0 while no drive of the range is present
extern bool redraw_pending;                      // the next pass redraws the whole summary
extern int first_shown_drive, last_shown_drive;  // present drives of the range, at the last redraw
extern bool quit_requested;                      // set by Esc

// Runs the whole program; never returns except for --help and --version.
int program_entry(int argc, char** argv);
// Acts on the key pair of the last get_key on the summary screen.
void dispatch_key();

}  // namespace shell
