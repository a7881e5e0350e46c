// Message boxes and the busy notice, in the one message window.
#pragma once
#include <cstddef>

#include "windows/window.h"

namespace win {

// The one window every notice uses: kind 11, left 2; top, rows and colour per notice.
inline constexpr window_record MESSAGE_WINDOW{.kind = 11, .left = 2};
extern window_record message_window;

// The message window as at program entry.
void reset_messages();

// Shown as "~" in a notice, where "~" itself ends the line: a file's name needs it.
inline constexpr char SHOWN_TILDE = '\x7F';

// path as a notice shows it in at most width cells (out holds width + 1 bytes): the
// home directory as "~", UTF-8 as code page 437 glyphs, bytes without a glyph as "?",
// cut from the left behind "..." when longer. A "~" is written as SHOWN_TILDE, since
// "~" itself ends a notice's line. home may be nullptr.
void shown_path(const char* path, const char* home, char* out, std::size_t width);

// Opens the message window with the notice; does not wait. window_op's result.
int message_open(const char* text);
void message_close();
// The busy notice " Reading Drive . Data ~" while the drives are read, closed with
// message_close; window_op's result.
int busy_notice_open();
// Writes drive's letter (1 = A) over the busy notice's ".".
void busy_notice_drive(int drive);
// Beeps, shows the notice, waits for one key, closes it; returns the key: the scan
// code of an extended key, 0 for Esc or a time-out, lower case made upper case.
// An unattended run shows nothing and returns 0.
int message_box(const char* text);

}  // namespace win
