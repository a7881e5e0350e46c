// The keyboard input layer: key pairs, the input cycle, the key time-out, F1.
#pragma once
#include <optional>

#include "platform/key_codes.h"

namespace input {

// The key time-out: armed, its seconds, and whether the countdown is drawn.
struct KeyTimeout {
    int active = 0;
    int seconds = 0;
    int quiet = 1;
};

struct Keys {
    KeyTimeout timeout;
    KeyTimeout saved_timeout;
    // What F1 in get_key opens: the help viewer, installed by the start-up; nullptr
    // leaves F1 without effect.
    void (*help_viewer)() = nullptr;
    // Asked at every input cycle while set: true ends the wait with WAKE_KEY, as if it
    // were typed. The summary sets it around its own wait, for a due re-read of the
    // figures; it must not change anything when asked.
    bool (*wake_due)() = nullptr;
};
extern Keys keys;

// Not a key: what a wait that wake_due ended returns.
inline constexpr plat::KeyPair WAKE_KEY{0, 0xFF};

// The keyboard layer as at program entry (no help viewer installed).
void reset_keyboard();

// Waits for a key or mouse action, F1 opening help; the key pair, (0, 0) on a time-out.
plat::KeyPair get_key();
// One wait under the armed key time-out, countdown in column 80 of row 25 unless
// quiet: the key pair read, or nothing when the time ran out. F1 is an ordinary key here.
std::optional<plat::KeyPair> wait_key_timed();
// Input cycles until a key or mouse action is read; returns its key pair.
plat::KeyPair read_input();
// One input cycle without consuming: whether a key or mouse action waits.
bool poll_input();
// Arms the time-out for every following wait until cleared.
void set_key_timeout(int seconds, int quiet);
// Disarms it and makes it quiet; the seconds stay.
void clear_key_timeout();
// Copy the whole setting to and from one saved slot.
void save_key_timeout();
void restore_key_timeout();

}  // namespace input
