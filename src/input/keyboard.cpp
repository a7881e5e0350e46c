// The keyboard input layer: the input cycle over mouse, console and clock, the key
// time-out with its countdown, and F1 from every key wait.
#include "input/keyboard.h"

#include "input/mouse.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "screen/clock.h"
#include "screen/screen.h"

namespace input {

Keys keys;

void reset_keyboard() { keys = Keys{}; }

namespace {

constexpr int COUNTDOWN_COLUMN = 80;
constexpr int COUNTDOWN_ROW = 25;

// One pass of the input cycle; with consume it also reads what it found into key. The
// mouse is asked first: a key read in the same cycle takes the character, and the scan
// code too when it is an extended one.
bool input_cycle(bool consume, plat::KeyPair& key) {
    key = poll_mouse(consume);
    bool had_input = key != plat::KeyPair{};
    if (plat::key_waiting()) {
        if (consume) {
            const plat::KeyPair typed = plat::read_key();
            key.ascii = typed.ascii;
            if (typed.ascii == 0) key.scan = typed.scan;
        }
        had_input = true;
    }
    screen::update_header_clock();
    if (!had_input && keys.wake_due != nullptr && keys.wake_due()) {
        if (consume) key = WAKE_KEY;
        had_input = true;
    }
    return had_input;
}

}  // namespace

plat::KeyPair read_input() {
    plat::KeyPair key;
    while (!input_cycle(true, key)) {
    }
    return key;
}

bool poll_input() {
    plat::KeyPair unread;
    return input_cycle(false, unread);
}

std::optional<plat::KeyPair> wait_key_timed() {
    if (!keys.timeout.active) return read_input();
    std::int64_t deadline = plat::calendar_seconds() + keys.timeout.seconds;
    const std::uint8_t saved_char = screen::get_char(COUNTDOWN_COLUMN, COUNTDOWN_ROW);
    const std::uint8_t saved_attr = screen::get_attr(COUNTDOWN_COLUMN, COUNTDOWN_ROW);
    bool expired = false;
    bool drawn = false;
    std::int64_t last_drawn = 0;
    bool lower_half = true;
    for (;;) {
        if (deadline <= 0) {
            expired = true;
            break;
        }
        const std::int64_t now = plat::calendar_seconds();
        // The seconds left are taken on the low 16 bits, as a signed number.
        const auto remaining = static_cast<std::int16_t>(static_cast<std::uint16_t>(deadline - now));
        if (remaining <= 0) {
            // A wait that reached its deadline after a poll ends at once: one more poll
            // would sleep to the next second and let "1" stand for two. A wait that is
            // over before its first poll (0 seconds) still takes input already there.
            if (drawn) {
                expired = true;
                break;
            }
            deadline = 0;
        } else if (!drawn || now != last_drawn) {
            drawn = true;
            last_drawn = now;
            if (!keys.timeout.quiet) {
                std::uint8_t ch;
                if (remaining < 10) {
                    ch = static_cast<std::uint8_t>('0' + remaining);
                } else {
                    ch = lower_half ? 0xDC : 0xDF;
                    lower_half = !lower_half;
                }
                screen::put_cell(COUNTDOWN_COLUMN, COUNTDOWN_ROW, 0x0F, ch);
            }
        }
        // After the drawing: the poll is where the terminal is brought up to date and
        // the wait may sleep until the next second, so the first digit shows at once.
        if (poll_input()) break;
    }
    if (!keys.timeout.quiet) screen::put_cell(COUNTDOWN_COLUMN, COUNTDOWN_ROW, saved_attr, saved_char);
    if (expired) return std::nullopt;
    return read_input();
}

plat::KeyPair get_key() {
    for (;;) {
        const std::optional<plat::KeyPair> key = wait_key_timed();
        if (!key) return {};
        // F1 from the keyboard or the mouse opens help; the key that closes the viewer
        // is not handed to the waiting screen, and the wait goes on.
        if (key->scan == plat::SCAN_F1) {
            // The waits inside help are help's own: nothing wakes them.
            bool (*const wake_due)() = keys.wake_due;
            keys.wake_due = nullptr;
            if (keys.help_viewer != nullptr) keys.help_viewer();
            keys.wake_due = wake_due;
            continue;
        }
        if (*key != plat::KeyPair{}) return *key;
    }
}

void set_key_timeout(int seconds, int quiet) {
    keys.timeout.active = 1;
    keys.timeout.seconds = seconds;
    keys.timeout.quiet = quiet;
}

void clear_key_timeout() {
    keys.timeout.active = 0;
    keys.timeout.quiet = 1;
}

void save_key_timeout() { keys.saved_timeout = keys.timeout; }

void restore_key_timeout() { keys.timeout = keys.saved_timeout; }

}  // namespace input
