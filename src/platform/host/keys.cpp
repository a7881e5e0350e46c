// Console input on Linux: standard input polled and read, its bytes decoded into key
// pairs (handed out whole, or as the byte stream DOS delivers: a character, or 0 then a
// scan code) and into a mouse driver's state (the wheel as keys), the end-of-input rule,
// and the input poll that sleeps until input or the next second.
#include "platform/host/keys.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <curses.h>

#include "platform/host/drives.h"
#include "platform/host/key_decoder.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace host {
namespace {

constexpr std::size_t MAX_MOUSE_REPORTS = 1024;
using plat::ASCII_ESC;

// Everything the input side keeps, from start to end.
struct Input {
    KeyDecoder decoder;
    std::deque<KeyPair> console;         // decoded keys, in the order typed
    int pending_scan = 0;                // an extended key's scan code whose 0 was read alone
    std::deque<MouseReport> mouse_reports;
    bool end_of_input = false;
    int esc_delay_ms = 25;

    // The mouse driver: a virtual pointer on a 640 x 200 screen, 8 x 8 pixels a cell.
    bool mouse_installed = false;
    plat::MouseTracking tracking = plat::MouseTracking::none;
    int pointer_x = 320, pointer_y = 100;
    int mouse_buttons = 0;
    bool mouse_ctrl = false;
    int last_column = 0, last_row = 0;   // terminal cell of the last report, 0 = none yet
    int reads_of_state = 2;              // driver reads that returned the current buttons
    // A report was applied since the last input poll: the cycle that read it may have
    // an action, so that poll must not sleep.
    bool mouse_moved_since_poll = false;
    // A key came while a button was down (or its press still waited): the key counts
    // as the release that the terminal may have lost, once the press has been read.
    bool key_releases_buttons = false;
};

Input input;

const char* terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

long locale_byte(unsigned char byte) {
    const std::wint_t c = std::btowc(byte);
    return c == WEOF ? -1 : static_cast<long>(c);
}

// The mouse is let go while the size notice shows: a release that is dropped would
// leave a button held, and the next report only places the pointer instead of moving
// it by what was dropped.
void forget_mouse() {
    input.last_column = 0;
    input.mouse_reports.clear();
    input.mouse_buttons = 0;
}

// The wheel turns as Up and Down, with Ctrl as PgUp and PgDn; sideways it does nothing.
bool is_wheel(const MouseReport& report) { return (report.code & 64) != 0 && (report.code & 128) == 0; }

void add_key(KeyPair key);

void add_wheel_key(const MouseReport& report) {
    if (report.release || (report.code & 3) > 1) return;
    const bool ctrl = (report.code & 16) != 0;
    const bool up = (report.code & 3) == 0;
    add_key(KeyPair{0, up ? (ctrl ? plat::SCAN_PGUP : plat::SCAN_UP) : (ctrl ? plat::SCAN_PGDN : plat::SCAN_DOWN)});
}

// An extended key is (0, scan); an ordinary key keeps its character alone.
void add_key(KeyPair key) {
    if (key.scan != 0)
        input.console.push_back({0, key.scan});
    else
        input.console.push_back({key.ascii, 0});
}

// Acts on one decoded item. While the size notice stands in for the screen, keys are
// not acted on, except Esc, which ends the program as it does on the summary.
void deliver(const InputEvent& event) {
    switch (event.kind) {
    case InputKind::interrupt: raise(SIGINT); return;
    case InputKind::quit: raise(SIGQUIT); return;
    case InputKind::suspend: raise(SIGTSTP); return;
    case InputKind::mouse:
        if (!input.mouse_installed) return;
        if (terminal_too_small()) {
            forget_mouse();
            return;
        }
        if (is_wheel(event.mouse)) {
            add_wheel_key(event.mouse);
            return;
        }
        if (input.mouse_reports.size() >= MAX_MOUSE_REPORTS) input.mouse_reports.pop_front();
        input.mouse_reports.push_back(event.mouse);
        return;
    case InputKind::key:
        if (terminal_too_small()) {
            if (event.key == KeyPair{ASCII_ESC, 0}) plat::exit_program(0);
            return;
        }
        if (input.mouse_buttons != 0 || !input.mouse_reports.empty()) input.key_releases_buttons = true;
        add_key(event.key);
        return;
    }
}

void decode_and_deliver(const char* bytes, std::size_t length, bool timed_out) {
    std::vector<InputEvent> events;
    decode(input.decoder, bytes, length, events);
    if (timed_out) decode_timeout(input.decoder, events);
    for (const InputEvent& event : events) deliver(event);
}

// Reads what standard input has now, without waiting, and decodes it; notes the end of
// input. Returns false when nothing could be read.
bool read_available() {
    bool read_any = false;
    for (int rounds = 0; rounds < 64 && !input.end_of_input; ++rounds) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            read_any = true;
            decode_and_deliver(buffer, static_cast<std::size_t>(n), false);
            if (static_cast<std::size_t>(n) < sizeof buffer) break;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            input.end_of_input = true;  // closed, at its end, or the terminal hung up
        } else {
            break;
        }
    }
    return read_any;
}

// Waits up to timeout_ms (-1: no limit) for input or a signal.
void wait_for_input(int timeout_ms) {
    // A change of the mount table ends the wait too, so that the letters follow it at once.
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe_fd(), POLLIN, 0}, {mount_watch_fd(), POLLPRI, 0}};
    if (poll(fds, 3, timeout_ms) <= 0) return;
    if (fds[1].revents & POLLIN) drain_signal_pipe();
    if (fds[2].revents & (POLLPRI | POLLERR)) note_mount_change();
}

// Reads and decodes what has come. An incomplete sequence gets the Esc delay for its
// rest to arrive; what is still missing then counts as never coming.
void pump() {
    terminal_follow_size();
    read_available();
    while (decode_pending(input.decoder)) {
        if (input.end_of_input) {
            decode_and_deliver(nullptr, 0, true);
            return;
        }
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, input.esc_delay_ms) <= 0) {
            decode_and_deliver(nullptr, 0, true);
            return;
        }
        read_available();
    }
}

// Input decoded before the size notice came up is not acted on either.
void drop_input_while_too_small() {
    if (!terminal_too_small()) return;
    input.console.clear();
    input.pending_scan = 0;
    if (!input.mouse_reports.empty()) forget_mouse();
    input.mouse_buttons = 0;
}

// pump() and then the notice's rule.
void take_input() {
    pump();
    drop_input_while_too_small();
}

int milliseconds_to_next_second() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int>(1000 - now.tv_nsec / 1000000) + 1;
}

[[noreturn]] void abort_for_drive() {
    terminal_end();
    std::fprintf(stderr, "%s\n", not_ready_message(critical_drive).c_str());
    plat::exit_program(1);
}

bool changes_buttons(const MouseReport& report) {
    if (report.code & 128) return false;  // buttons 8 to 11 (back, forward)
    if (report.code & 64) return false;  // the wheel
    if (report.code & 32) return false;  // motion
    return true;
}

constexpr int BIT_OF_BUTTON[4] = {1, 4, 2, 0};  // left, middle, right, none

// A press of a button that is already down: its release was lost (a terminal that
// dropped it, a focus change), and the new press stands for it first.
bool press_of_held_button(const MouseReport& report) {
    return changes_buttons(report) && !report.release && (report.code & 3) != 3 &&
           (input.mouse_buttons & BIT_OF_BUTTON[report.code & 3]) != 0;
}

void apply_mouse_report(const MouseReport& report) {
    // Only moves the terminal was asked to report move the pointer: with clicks alone a
    // press at another cell is no move. Cells map through where the grid stands.
    if (input.tracking == plat::MouseTracking::moves) {
        const GridCell cell = terminal_grid_cell(report.column, report.row);
        if (input.last_column != 0) {
            input.pointer_x = std::clamp(input.pointer_x + (cell.column - input.last_column) * 8, 0, 639);
            input.pointer_y = std::clamp(input.pointer_y + (cell.row - input.last_row) * 8, 0, 199);
        }
        input.last_column = cell.column;
        input.last_row = cell.row;
    }
    input.mouse_ctrl = (report.code & 16) != 0;
    if (!changes_buttons(report)) return;
    const int bit = BIT_OF_BUTTON[report.code & 3];
    const int before = input.mouse_buttons;
    if ((report.code & 3) == 3) input.mouse_buttons = 0;
    else if (report.release) input.mouse_buttons &= ~bit;
    else input.mouse_buttons |= bit;
    if (input.mouse_buttons != before) input.reads_of_state = 0;
}

// Applies the mouse reports in order. A change of the buttons waits until the
// current buttons have been read twice: the input cycle looks at the mouse once to
// see whether there is an action and once more to take it, so a press and its
// release that arrived together still make a click.
void apply_mouse_reports() {
    while (!input.mouse_reports.empty()) {
        const MouseReport& report = input.mouse_reports.front();
        if (changes_buttons(report) && input.reads_of_state < 2) return;
        if (press_of_held_button(report)) {
            input.mouse_buttons = 0;
            input.reads_of_state = 0;
            input.mouse_moved_since_poll = true;
            continue;
        }
        apply_mouse_report(report);
        input.mouse_reports.pop_front();
        input.mouse_moved_since_poll = true;
    }
    if (input.key_releases_buttons && input.mouse_reports.empty()) {
        if (input.mouse_buttons == 0) {
            input.key_releases_buttons = false;
        } else if (input.reads_of_state >= 1) {
            input.mouse_buttons = 0;
            input.reads_of_state = 0;
            input.key_releases_buttons = false;
        }
    }
}

bool input_ready() { return input.pending_scan != 0 || !input.console.empty() || input.end_of_input; }

}  // namespace

void input_start(bool terminal, const termios* found, bool utf8) {
    input = Input{};
    if (terminal) add_terminfo_keys(input.decoder, terminfo_string);
    input.decoder.utf8 = utf8;
    if (!utf8) input.decoder.single_byte = locale_byte;
    // The characters that raise the signals are those the terminal had; none when it
    // raised none, or without a terminal.
    if (found == nullptr) {
        input.decoder.interrupt_byte = input.decoder.quit_byte = input.decoder.suspend_byte = -1;
    } else {
        const bool signals = (found->c_lflag & ISIG) != 0;
        const auto byte = [&](int index) {
            const int c = found->c_cc[index];
            return signals && c != _POSIX_VDISABLE ? c : -1;
        };
        input.decoder.interrupt_byte = byte(VINTR);
        input.decoder.quit_byte = byte(VQUIT);
        input.decoder.suspend_byte = byte(VSUSP);
    }
    if (const char* delay = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        const long value = std::strtol(delay, &end, 10);
        if (end != delay && *end == 0 && value >= 0 && value <= 10000) input.esc_delay_ms = static_cast<int>(value);
    }
}

}  // namespace host

namespace plat {

bool key_waiting() {
    host::take_input();
    if (host::input_ready()) return true;
    // A mouse report waiting or just read: the mouse step of the cycles acts on it.
    if (!host::input.mouse_reports.empty() || host::input.mouse_moved_since_poll) {
        host::input.mouse_moved_since_poll = false;
        return false;
    }
    // Nothing to act on: the screen as it stands is finished, and the wait begins.
    host::flush_screen();
    host::wait_for_input(host::milliseconds_to_next_second());
    host::take_input();
    return host::input_ready();
}

KeyPair read_key() {
    if (host::input.pending_scan != 0) {
        // The critical-error prompt read the 0 of an extended key: as under DOS, its
        // scan code is the next byte, which reads as an ordinary character.
        const KeyPair key{host::input.pending_scan, 0};
        host::input.pending_scan = 0;
        return key;
    }
    if (host::critical_drive != 0 && !host::terminal_present()) host::abort_for_drive();
    for (;;) {
        host::take_input();
        if (!host::input.console.empty()) {
            const KeyPair key = host::input.console.front();
            host::input.console.pop_front();
            return key;
        }
        if (host::input.end_of_input) {
            if (host::critical_drive != 0) host::abort_for_drive();
            return {ASCII_ESC, 0};  // the end of input reads as Esc, so every wait ends
        }
        host::flush_screen();
        host::wait_for_input(-1);
    }
}

int read_console_byte() {
    if (host::input.pending_scan != 0) return read_key().ascii;
    const KeyPair key = read_key();
    if (key.ascii != 0 || key.scan == 0) return key.ascii;
    host::input.pending_scan = key.scan;
    return 0;
}

std::uint16_t shift_flags() { return host::input.mouse_ctrl ? 0x0004 : 0x0000; }

int mouse_reset(MouseTracking tracking) {
    host::set_mouse_tracking(tracking);
    host::input.tracking = host::mouse_tracking();
    host::input.mouse_installed = host::input.tracking != MouseTracking::none;
    host::input.pointer_x = 320;
    host::input.pointer_y = 100;
    host::input.mouse_buttons = 0;
    host::input.reads_of_state = 2;
    host::input.mouse_reports.clear();
    return host::input.mouse_installed ? 0xFFFF : 0;
}

// The terminal reports whole cells; the ratio of mickeys to pixels has nothing to act on.
void mouse_set_ratio(int, int) {}

MouseState mouse_read() {
    host::Input& in = host::input;
    if (in.mouse_installed) {
        host::take_input();
        host::apply_mouse_reports();
        // No release can come any more: the buttons are up, so that a wait for
        // their release ends.
        if (in.end_of_input && in.mouse_reports.empty()) in.mouse_buttons = 0;
        if (in.reads_of_state < INT_MAX) ++in.reads_of_state;
    }
    return {in.mouse_buttons, in.pointer_x, in.pointer_y};
}

void mouse_set_position(int x, int y) {
    host::input.pointer_x = std::clamp(x, 0, 639);
    host::input.pointer_y = std::clamp(y, 0, 199);
}

// Keys come only from a terminal: without one standard input is not read for them.
bool keys_can_come() { return host::terminal_present(); }

}  // namespace plat
