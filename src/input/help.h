// Context help: the help state, the help context and the viewer.
#pragma once

namespace input {

extern int help_state;     // -1 not opened yet, 0 missing, 1 available
extern int help_context;

// Looks for the help file and sets help_state; without one, help_state is 0.
void open_help_file();
// The section F1 opens next: the low byte of section.
void set_help_context(int section);
// The viewer on help_context; returns at once while help is unavailable.
void show_help();

}  // namespace input
