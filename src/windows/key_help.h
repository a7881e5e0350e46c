// The key-help line on row 25 and its save stack.
#pragma once

namespace win {

void show_key_help(const char* text);
// Pushes columns 1-79 of row 25 and blanks them; a sixth push is refused.
void save_help_row();
// Pops the last pushed row; without a push it does nothing.
void restore_help_row();

}  // namespace win
