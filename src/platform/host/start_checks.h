// The start's decisions about the terminal: whether the run wants one, and why an
// interactive run must be refused instead of running without a visible screen.
#pragma once
#include <string>

namespace host {

enum class RunKind {
    interactive,  // the full screen on a terminal
    unattended,   // /A: survey, store, end; a terminal is used when there is one
    long_option,  // "--help" and the like: the program prints and ends, no terminal
};

// What the command line asks for: an argument that begins with "--", or -h, -? or /?,
// makes a long option (whatever else is given), one that begins with "/A" or "/a" an unattended run.
RunKind run_kind(int argc, const char* const* argv);

// Whether the screen keeps to the terminal's own colours: NO_COLOR (no_color) set and
// not empty, and no /C switch asking for colour all the same.
bool terminal_colours_only(int argc, const char* const* argv, const char* no_color);

// What the terminal description of TERM allows.
enum class TerminalType {
    unset,      // TERM missing or empty
    unknown,    // no description of that name
    no_cursor,  // described, but cannot place the cursor (dumb, hard-copy)
    usable,
};

// What the terminal description of term allows, looked up in the terminfo database
// without any output.
TerminalType terminal_type(const char* term);

// The terminal description ncurses holds as the current one, as a handle to compare.
const void* current_description();
// Frees the current description unless it is before: what a failed newterm leaves
// behind once it has read one (of a hard-copy terminal, say).
void release_description_unless(const void* before);

// Why a terminal of type term could not be opened: its type, or unknown where the
// description itself would do.
TerminalType why_unusable(const char* term);

// Why the screen cannot be drawn ("standard input is not a terminal", the terminal type
// that cannot place the cursor, ...), or empty when it can. term is echoed with its
// control bytes made visible.
std::string screen_problem(bool input_is_terminal, bool output_is_terminal, TerminalType type, const char* term);

// The line on standard error (with its newline) that refuses an interactive run for
// problem, with the hint to /A.
std::string refusal_line(const std::string& problem);

}  // namespace host
