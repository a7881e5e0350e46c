// Context help: the help state and the help context. No help file is read, so help
// is unavailable and F1 leaves every wait as it was.
#include "input/help.h"

namespace input {

int help_state = -1;
int help_context = 0;

void open_help_file() { help_state = 0; }

void set_help_context(int section) { help_context = section & 0xFF; }

void show_help() {
    if (help_state == -1) open_help_file();
}

}  // namespace input
