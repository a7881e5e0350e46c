// Start-up and the command line: everything between entry and the first drive read.
#pragma once

#include "shell/launch.h"
#include "summary/summary_screen.h"

namespace shell {

// What the start-up made of the configuration for the screens that follow.
struct Started {
    Companion companion;                                          // what Enter starts
    char main_key_help[sizeof summary::MAIN_KEY_HELP_TEMPLATE];   // its Enter item names it
};

// Everything between entry and the first drive read, on the state reset_program gave:
// range, command line, configuration file, mouse, display, colours, frame.
Started startup(int argc, char** argv);
// The last drive of the default range: the number of logical drives DOS reports,
// within 1..26.
int last_logical_drive();

}  // namespace shell
