// The key-help line on row 25 and its save stack.
#pragma once

namespace win {

// What the key-help line shows while the program works and takes no keys.
inline constexpr char BUSY_KEY_HELP[] = "\x11!-Please\xffWait";

// Draws the key-help text on row 25, columns 1-79: key names in 74h, descriptions in 70h.
void show_key_help(const char* text);
// Pushes columns 1-79 of row 25 and blanks them; a sixth push is refused.
void save_help_row();
// Pops the last pushed row; the restore of a refused push, or one without any
// push, does nothing.
void restore_help_row();
// How many rows the save stack holds now.
int saved_help_rows();
// The key-help line's save stack as at program entry: empty.
void reset_key_help();

}  // namespace win
