// The terminal's screen side, as the input, launch and speaker parts of the Linux
// backend need it.
#pragma once
#include <termios.h>

#include "platform/host/grid_place.h"
#include "platform/platform.h"

namespace host {

// Opens the terminal when standard input and output are one (terminal: the caller has
// looked); otherwise the program runs without drawing anything.
void terminal_start(bool terminal);
bool terminal_present();
// Sends the changed cells to the terminal.
void flush_screen();

// Blanks the video buffer in the normal attribute.
void terminal_clear_video();
// Opens the terminal in full-screen mode; false when it cannot be.
bool terminal_open();
// With own set the terminal keeps its default colours throughout (NO_COLOR).
void terminal_set_own_colours(bool own);
// The terminal's modes as the program found them, and whether it sends UTF-8; nullptr
// and true without a terminal.
const termios* terminal_found_modes();
bool terminal_utf8();

// Whether the terminal is smaller than 80 x 24, so that the size notice stands in
// for the screen and typed keys are not acted on.
bool terminal_too_small();

// The grid cell that a terminal cell (1-based) shows, by where the grid stands now.
GridCell terminal_grid_cell(int column, int row);

// Takes a change of the terminal's size, or a return from a stop, into account, so that
// terminal_too_small() is current; the repaint follows at the next flush.
void terminal_follow_size();

// Whether the terminal reports the mouse (terminfo kmous, or an xterm-like TERM).
bool terminal_reports_mouse();

// Asks the terminal for the mouse reports of tracking (none: no reports); kept over
// stops and hand-overs until the end.
void set_mouse_tracking(plat::MouseTracking tracking);
// The reports the terminal was asked for (none without a terminal that reports the mouse).
plat::MouseTracking mouse_tracking();

// Hands the terminal over to another program: modes as found, the screen left.
void terminal_suspend();
// Takes the terminal back after terminal_suspend; all of it is repainted at the next flush.
void terminal_resume();

// Leaves the terminal exactly as it was found; harmless when called twice.
void terminal_end();

// Rings the terminal's bell at once.
void terminal_bell();

}  // namespace host
