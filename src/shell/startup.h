// Start-up, the command line and the one way out of the program.
#pragma once
#include <cstdint>

namespace shell {

// Everything between entry and the first drive read: range, command line, configuration
// file, display, colours, frame, critical-error handler.
void startup(int argc, char** argv);
// For an output without the screen: the backend without a terminal, every module's
// state reset, the range from the range arguments (without one: every mapped letter).
void start_without_screen(int argc, char** argv);
// --list and --json: the drives mapped without the screen, the range from the range
// arguments, the list on standard output. Returns the list's exit status.
int list_drives(int argc, char** argv, bool json);
// Restores the screen state and ends the program with code.
[[noreturn]] void shutdown(int code = 0, const char* message = nullptr);

}  // namespace shell
