// The mouse as a second keyboard.
#pragma once

namespace input {

struct Mouse {
    int mouse_present = 0;   // the driver's reset answer: nonzero when installed
    float cell_width = 8.0f;  // pixels per text cell, measured at the set-up
    float cell_height = 8.0f;
    int last_column = 40;    // the pointer's cell at the last poll
    int last_row = 12;
};
extern Mouse mouse;

// The mouse as at program entry.
void reset_mouse();

// Applies the defaults, resets the driver, sets the ratios, measures the cell size.
void init_mouse();
// Nonzero when the mouse has an action; with consume it writes the key pair.
int poll_mouse(int consume);

}  // namespace input
