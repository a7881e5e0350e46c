// Context help: the help state, the help context and the viewer.
#pragma once

namespace input {

extern int help_state;     // -1 not opened yet, 0 missing, 1 available
extern int help_context;

void open_help_file();
void set_help_context(int section);
void show_help();

}  // namespace input
