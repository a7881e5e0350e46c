// The mouse as a second keyboard.
#pragma once

namespace input {

extern int mouse_present;
extern int mouse_ratio_horizontal, mouse_ratio_vertical;
extern int primary_button, primary_key, secondary_key, middle_key;

void init_mouse();
// Nonzero when the mouse has an action; with consume it writes the key pair.
int poll_mouse(int consume);

}  // namespace input
