// Signals on the real terminal: ending, stopping, resizing and crashing without
// leaving the terminal in the program's modes.
#pragma once
#include <termios.h>

namespace host {

// Ignores the file-size limit's signal; on a terminal (standard input and output)
// also installs the handlers that restore it and the self-pipe that wakes a waiting
// input poll. A signal ignored at start stays ignored. on_terminal: standard input and
// output are a terminal (the caller has looked).
void install_signal_handlers(bool on_terminal);

// In a child process: every signal the program set goes back to what the program
// found at start (ignored ones stay ignored, the rest take their default action).
void restore_found_signals();

// The read end of the self-pipe, for poll(); -1 before install_signal_handlers.
int signal_pipe_fd();

// Empties the self-pipe after poll() reported it readable.
void drain_signal_pipe();

// What a handler may send to the terminal and which modes it restores: the string
// that undoes everything the program switched on, and the modes found at start.
// The resume string switches it all on again after a stop.
void prepare_terminal_restore(const char* reset, const char* resume, const termios& found,
                              const termios& program);

// Marks the terminal as handed over (to a launched command, or at the end): the
// handlers then leave its modes and screen alone.
void set_terminal_handed_over(bool over);

// Whether the terminal changed size (or the program came back from a stop) since
// the last call: the screen must be fitted and repainted.
bool take_repaint_request();

// While the program waits for a helper it reads no keys, so the terminal's own
// interrupt, quit and suspend characters are let act as signals meanwhile (when the
// terminal had them at start): Ctrl+C ends a wait at once.
void terminal_signals_during_wait(bool waiting);

// Holds INT and QUIT off while a launched command owns the terminal (as system() does).
void ignore_interrupts(bool ignore);

}  // namespace host
