// The mouse as a second keyboard: moves by one text cell become arrow keys, the
// buttons become keys, and the pointer is kept near the centre of the screen.
#include "input/mouse.h"

#include "input/keyboard.h"
#include "platform/platform.h"

namespace input {

int mouse_present = 0;
int mouse_ratio_horizontal = 0, mouse_ratio_vertical = 0;
int primary_button = 0, primary_key = 0, secondary_key = 0, middle_key = 0;

namespace {

float cell_width = 8.0f;
float cell_height = 8.0f;
int last_column = 40;
int last_row = 12;

constexpr int SCAN_LEFT = 75, SCAN_RIGHT = 77, SCAN_UP = 72, SCAN_DOWN = 80;
constexpr int SCAN_PGUP = 73, SCAN_PGDN = 81;
constexpr unsigned SHIFT_CTRL = 0x04;

int to_cell(int pixels, float cell) { return static_cast<int>(static_cast<float>(pixels) / cell); }

}  // namespace

void init_mouse() {
    // The six values come as one block: a configuration that names the horizontal
    // ratio supplies them all.
    if (mouse_ratio_horizontal == 0) {
        mouse_ratio_horizontal = 128;
        mouse_ratio_vertical = 64;
        primary_button = 1;
        primary_key = 13;
        secondary_key = 27;
        middle_key = -59;
    }
    mouse_present = plat::mouse_reset();
    plat::mouse_set_ratio(mouse_ratio_horizontal, mouse_ratio_vertical);
    // The reset put the pointer at the centre, column 40.0 and row 12.5.
    const plat::MouseState centre = plat::mouse_read();
    cell_width = static_cast<float>(centre.x) / 40.0f;
    cell_height = static_cast<float>(centre.y) / 12.5f;
    // Without a driver the reading is 0; a standard cell keeps the arithmetic defined.
    if (!(cell_width > 0.0f)) cell_width = 8.0f;
    if (!(cell_height > 0.0f)) cell_height = 8.0f;
    last_column = to_cell(centre.x, cell_width);
    last_row = to_cell(centre.y, cell_height);
}

int poll_mouse(int consume) {
    if (mouse_present == 0) return 0;
    plat::MouseState state = plat::mouse_read();
    const int column = to_cell(state.x, cell_width);
    const int row = to_cell(state.y, cell_height);
    const bool ctrl = (plat::shift_flags() & SHIFT_CTRL) != 0;

    int scan = 0;
    int key = 0;
    if (column < last_column) scan = SCAN_LEFT;
    if (column > last_column) scan = SCAN_RIGHT;
    if (row < last_row) scan = ctrl ? SCAN_PGUP : SCAN_UP;
    if (row > last_row) scan = ctrl ? SCAN_PGDN : SCAN_DOWN;

    if (state.buttons == primary_button) key = primary_key;
    if (state.buttons == 3 - primary_button) key = secondary_key;
    if (state.buttons == 4) key = middle_key;
    if (key < 0) {
        scan = -key;
        key = 0;
    }
    const int action = (key != 0 || scan != 0) ? -1 : 0;
    if (!consume) return action;

    key_ascii = key;
    key_scan = scan;
    last_column = column;
    last_row = row;
    // One press is one key: the poll returns only once every button is up.
    while (state.buttons != 0) state = plat::mouse_read();

    if (last_column < 2 || last_column > 78 || last_row < 2 || last_row > 23) {
        plat::mouse_set_position(static_cast<int>(cell_width * 40.5f),
                                 static_cast<int>(cell_height * 12.5f));
        last_column = 40;
        last_row = 12;
    }
    return action;
}

}  // namespace input
