// The terminal's screen side, as the input, launch and speaker parts of the Linux
// backend need it.
#pragma once

namespace host {

// Whether the terminal is smaller than 80 x 25, so that the size notice stands in
// for the screen and typed keys are not acted on.
bool terminal_too_small();

// Whether the terminal reports the mouse (terminfo kmous, or an xterm-like TERM).
bool terminal_reports_mouse();

// Hands the terminal over to another program: screen flushed, modes as found.
void terminal_suspend();
// Takes the terminal back after terminal_suspend and repaints all of it.
void terminal_resume();

// Leaves the terminal exactly as it was found; harmless when called twice.
void terminal_end();

// Rings the terminal's bell at once.
void terminal_bell();

}  // namespace host
