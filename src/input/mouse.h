// The mouse as a second keyboard.
#pragma once

#include "platform/key_codes.h"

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
// The key pair of the mouse's action, (0, 0) for none or without a mouse; with consume
// the action is taken (the pointer's cell remembered, the buttons let go).
plat::KeyPair poll_mouse(bool consume);

}  // namespace input
