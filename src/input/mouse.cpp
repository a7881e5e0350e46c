// The mouse as a second keyboard: moves by one text cell become arrow keys, the
// buttons become keys, and the pointer is kept near the centre of the screen.
#include "input/mouse.h"

#include "base/settings.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "screen/clock.h"

namespace input {

Mouse mouse;

void reset_mouse() { mouse = Mouse{}; }

namespace {

constexpr unsigned SHIFT_CTRL = 0x04;

int to_cell(int pixels, float cell) { return static_cast<int>(static_cast<float>(pixels) / cell); }

}  // namespace

void init_mouse() {
    // The six values come as one block: a configuration that names the horizontal
    // ratio supplies them all.
    if (base::settings.mouse_ratio_horizontal == 0) {
        base::settings.mouse_ratio_horizontal = 128;
        base::settings.mouse_ratio_vertical = 64;
        base::settings.primary_button = 1;
        base::settings.primary_key = plat::ASCII_ENTER;
        base::settings.secondary_key = plat::ASCII_ESC;
        base::settings.middle_key = -59;
    }
    // A terminal's pointer is visible and shared with the desktop: by default only its
    // clicks and the wheel act, and its moves only when the configuration asks.
    plat::MouseTracking tracking = plat::MouseTracking::none;
    if (base::settings.mouse_reports == 0) tracking = plat::MouseTracking::clicks;
    if (base::settings.mouse_reports == 1) tracking = plat::MouseTracking::moves;
    mouse.mouse_present = plat::mouse_reset(tracking);
    plat::mouse_set_ratio(base::settings.mouse_ratio_horizontal, base::settings.mouse_ratio_vertical);
    // The reset put the pointer at the centre, column 40.0 and row 12.5.
    const plat::MouseState centre = plat::mouse_read();
    mouse.cell_width = static_cast<float>(centre.x) / 40.0f;
    mouse.cell_height = static_cast<float>(centre.y) / 12.5f;
    // Without a driver the reading is 0; a standard cell keeps the arithmetic defined.
    if (!(mouse.cell_width > 0.0f)) mouse.cell_width = 8.0f;
    if (!(mouse.cell_height > 0.0f)) mouse.cell_height = 8.0f;
    mouse.last_column = to_cell(centre.x, mouse.cell_width);
    mouse.last_row = to_cell(centre.y, mouse.cell_height);
}

plat::KeyPair poll_mouse(bool consume) {
    if (mouse.mouse_present == 0) return {};
    plat::MouseState state = plat::mouse_read();
    const int column = to_cell(state.x, mouse.cell_width);
    const int row = to_cell(state.y, mouse.cell_height);
    const bool ctrl = (plat::shift_flags() & SHIFT_CTRL) != 0;

    int scan = 0;
    int key = 0;
    if (column < mouse.last_column) scan = plat::SCAN_LEFT;
    if (column > mouse.last_column) scan = plat::SCAN_RIGHT;
    if (row < mouse.last_row) scan = ctrl ? plat::SCAN_PGUP : plat::SCAN_UP;
    if (row > mouse.last_row) scan = ctrl ? plat::SCAN_PGDN : plat::SCAN_DOWN;

    if (state.buttons == base::settings.primary_button) key = base::settings.primary_key;
    if (state.buttons == 3 - base::settings.primary_button) key = base::settings.secondary_key;
    if (state.buttons == 4) key = base::settings.middle_key;
    if (key < 0) {
        scan = -key;
        key = 0;
    }
    const plat::KeyPair action{key, scan};
    if (!consume) return action;

    mouse.last_column = column;
    mouse.last_row = row;
    // One press is one key: the poll returns only once every button is up. A terminal
    // can lose the release (or the focus on the way), so the wait is an input cycle
    // that keeps the clock running, and a key counts as the release (it is read next,
    // and the keys after it one at a time); the platform reads a new press as the
    // release of the old one.
    while (state.buttons != 0) {
        if (plat::key_waiting()) break;
        screen::update_header_clock();
        state = plat::mouse_read();
    }

    if (mouse.last_column < 2 || mouse.last_column > 78 || mouse.last_row < 2 || mouse.last_row > 23) {
        plat::mouse_set_position(static_cast<int>(mouse.cell_width * 40.5f),
                                 static_cast<int>(mouse.cell_height * 12.5f));
        mouse.last_column = 40;
        mouse.last_row = 12;
    }
    return action;
}

}  // namespace input
