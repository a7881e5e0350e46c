// Message boxes and the busy notice, in the one message window.
#pragma once

namespace win {

// Opens the message window with the notice; does not wait. window_op's result.
int message_open(const char* text);
void message_close();
// Beeps, shows the notice, waits for one key, closes it; returns the key.
int message_box(const char* text);

}  // namespace win
