// The terminal's screen side, as the input, launch and speaker parts of the Linux
// backend need it.
#pragma once
#include <termios.h>

namespace host {

// Blanks the video buffer in the normal attribute.
void terminal_clear_video();
// Opens the terminal in full-screen mode; false when it cannot be.
bool terminal_open();
// The terminal's modes as the program found them, and whether it sends UTF-8; nullptr
// and true without a terminal.
const termios* terminal_found_modes();
bool terminal_utf8();

// Whether the terminal is smaller than 80 x 25, so that the size notice stands in
// for the screen and typed keys are not acted on.
bool terminal_too_small();

// Takes a change of the terminal's size, or a return from a stop, into account, so that
// terminal_too_small() is current; the repaint follows at the next flush.
void terminal_follow_size();

// Whether the terminal reports the mouse (terminfo kmous, or an xterm-like TERM).
bool terminal_reports_mouse();

// Hands the terminal over to another program: modes as found, the screen left.
void terminal_suspend();
// Takes the terminal back after terminal_suspend; all of it is repainted at the next flush.
void terminal_resume();

// Leaves the terminal exactly as it was found; harmless when called twice.
void terminal_end();

// Rings the terminal's bell at once.
void terminal_bell();

}  // namespace host
