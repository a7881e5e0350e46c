// The mouse as a second keyboard.
#pragma once

namespace input {

extern int mouse_present;   // the driver's reset answer: nonzero when installed
// Keys 4001-4006; all 0 until init_mouse applies the defaults 128, 64, 1, 13, 27, -59
// (only when the horizontal ratio is still 0). A negative key -n is scan code n.
extern int mouse_ratio_horizontal, mouse_ratio_vertical;
extern int primary_button, primary_key, secondary_key, middle_key;

// Applies the defaults, resets the driver, sets the ratios, measures the cell size.
void init_mouse();
// Nonzero when the mouse has an action; with consume it writes the key pair.
int poll_mouse(int consume);

}  // namespace input
