// Console input on Linux: raw terminal bytes decoded into the byte stream that DOS
// delivers (a character, or 0 then a scan code), SGR mouse reports into a mouse
// driver's state, and the input poll that sleeps until input or the next second.
#include "platform/host/keys.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <poll.h>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <curses.h>

#include "platform/cp437.h"
#include "platform/host/host.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"

namespace host {
namespace {

// A decoded key: an ordinary character (scan 0) or an extended key (ascii 0).
struct Key {
    int ascii;
    int scan;
};

struct Sequence {
    std::string text;
    Key key;
};

struct MouseReport {
    int code;      // the SGR button code: buttons, modifiers, motion and wheel bits
    bool release;  // SGR final "m"
    int column, row;
};

std::vector<Sequence> sequences;
std::string pending;                 // bytes read but not yet decoded
std::deque<unsigned char> console;   // decoded console bytes
std::deque<MouseReport> mouse_reports;
bool end_of_input = false;
int esc_delay_ms = 25;

// The mouse driver: a virtual pointer on a 640 x 200 screen, 8 x 8 pixels a cell.
bool mouse_installed = false;
int pointer_x = 320, pointer_y = 100;
int mouse_buttons = 0;
bool mouse_ctrl = false;
int last_column = 0, last_row = 0;   // terminal cell of the last report, 0 = none yet
int reads_of_state = 2;              // driver reads that returned the current buttons
// A report was applied since the last input poll: the cycle that read it may have
// an action, so that poll must not sleep.
bool mouse_moved_since_poll = false;

constexpr std::size_t MAX_MOUSE_REPORTS = 1024;

void add_key(Key key) {
    if (key.scan != 0) {
        console.push_back(0);
        console.push_back(static_cast<unsigned char>(key.scan));
    } else {
        console.push_back(static_cast<unsigned char>(key.ascii));
    }
}

void add_sequence(const std::string& text, Key key) {
    if (text.size() < 2 || text[0] != '\033') return;
    for (const Sequence& s : sequences) {
        if (s.text == text) return;  // terminfo said first
    }
    sequences.push_back({text, key});
}

void add_terminfo(const char* name, Key key) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    add_sequence(value, key);
}

constexpr Key scan(int code) { return {0, code}; }

void build_sequences(bool terminal) {
    sequences.clear();
    if (terminal) {
        const char* f[] = {"kf1", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf9", "kf10"};
        for (int i = 0; i < 10; ++i) add_terminfo(f[i], scan(59 + i));
        add_terminfo("kf11", scan(133));
        add_terminfo("kf12", scan(134));
        add_terminfo("khome", scan(71));
        add_terminfo("kcuu1", scan(72));
        add_terminfo("kpp", scan(73));
        add_terminfo("kcub1", scan(75));
        add_terminfo("kcuf1", scan(77));
        add_terminfo("kend", scan(79));
        add_terminfo("kcud1", scan(80));
        add_terminfo("knp", scan(81));
        add_terminfo("kich1", scan(82));
        add_terminfo("kdch1", scan(83));
        add_terminfo("kEND5", scan(117));
        add_terminfo("kNXT5", scan(118));
        add_terminfo("kHOM5", scan(119));
        add_terminfo("kPRV5", scan(132));
        add_terminfo("kIC5", scan(146));
        add_terminfo("kLFT5", scan(115));
        add_terminfo("kRIT5", scan(116));
        add_terminfo("kcbt", scan(15));
        add_terminfo("kent", {13, 0});
    }
    // Common xterm, vt220, rxvt, screen and tmux sequences, where terminfo has none.
    const Sequence fallback[] = {
        {"\033[A", scan(72)},    {"\033[B", scan(80)},    {"\033[C", scan(77)},    {"\033[D", scan(75)},
        {"\033OA", scan(72)},    {"\033OB", scan(80)},    {"\033OC", scan(77)},    {"\033OD", scan(75)},
        {"\033[H", scan(71)},    {"\033[F", scan(79)},    {"\033OH", scan(71)},    {"\033OF", scan(79)},
        {"\033[1~", scan(71)},   {"\033[4~", scan(79)},   {"\033[7~", scan(71)},   {"\033[8~", scan(79)},
        {"\033[2~", scan(82)},   {"\033[3~", scan(83)},   {"\033[5~", scan(73)},   {"\033[6~", scan(81)},
        {"\033OP", scan(59)},    {"\033OQ", scan(60)},    {"\033OR", scan(61)},    {"\033OS", scan(62)},
        {"\033[11~", scan(59)},  {"\033[12~", scan(60)},  {"\033[13~", scan(61)},  {"\033[14~", scan(62)},
        {"\033[[A", scan(59)},   {"\033[[B", scan(60)},   {"\033[[C", scan(61)},   {"\033[[D", scan(62)},
        {"\033[[E", scan(63)},   {"\033[15~", scan(63)},  {"\033[17~", scan(64)},  {"\033[18~", scan(65)},
        {"\033[19~", scan(66)},  {"\033[20~", scan(67)},  {"\033[21~", scan(68)},  {"\033[23~", scan(133)},
        {"\033[24~", scan(134)}, {"\033[1;5F", scan(117)}, {"\033[4;5~", scan(117)}, {"\033[8^", scan(117)},
        {"\033[1;5H", scan(119)}, {"\033[1;5~", scan(119)}, {"\033[7^", scan(119)}, {"\033[6;5~", scan(118)},
        {"\033[6^", scan(118)},  {"\033[5;5~", scan(132)}, {"\033[5^", scan(132)}, {"\033[2;5~", scan(146)},
        {"\033[2^", scan(146)},  {"\033[1;5D", scan(115)}, {"\033[1;5C", scan(116)}, {"\033[Z", scan(15)},
        {"\033OM", {13, 0}},
    };
    for (const Sequence& s : fallback) add_sequence(s.text, s.key);
}

// A complete CSI or SS3 sequence that no table names: the key it plainly is, with
// the modifier parameter read as xterm writes it; unknown ones give nothing.
bool generic_key(char final, int number, int modifier, Key& key) {
    const bool ctrl = modifier > 1 && ((modifier - 1) & 4) != 0;
    const bool shift = modifier > 1 && ((modifier - 1) & 1) != 0;
    const bool alt = modifier > 1 && ((modifier - 1) & 2) != 0;
    auto pick = [&](int plain, int with_ctrl) { key = scan(ctrl ? with_ctrl : plain); return true; };
    auto function = [&](int index) {  // F1..F10 as 0..9, then F11 and F12
        if (index >= 10) key = scan(133 + (index - 10) + (shift ? 2 : ctrl ? 4 : alt ? 6 : 0));
        else key = scan(shift ? 84 + index : ctrl ? 94 + index : alt ? 104 + index : 59 + index);
        return true;
    };
    switch (final) {
    case 'A': return pick(72, 141);
    case 'B': return pick(80, 145);
    case 'C': return pick(77, 116);
    case 'D': return pick(75, 115);
    case 'H': return pick(71, 119);
    case 'F': return pick(79, 117);
    case 'P': case 'Q': case 'R': case 'S': return function(final - 'P');
    case 'Z': key = scan(15); return true;
    case '~':
        switch (number) {
        case 1: case 7: return pick(71, 119);
        case 2: return pick(82, 146);
        case 3: return pick(83, 147);
        case 4: case 8: return pick(79, 117);
        case 5: return pick(73, 132);
        case 6: return pick(81, 118);
        case 11: case 12: case 13: case 14: case 15: return function(number - 11);
        case 17: case 18: case 19: case 20: case 21: return function(number - 12);
        case 23: case 24: return function(number - 13);
        default: return false;
        }
    default: return false;
    }
}

enum class Parse { done, incomplete };

// Reads the numeric parameters "a;b;c" of a sequence body.
void read_parameters(const std::string& body, int values[3]) {
    values[0] = values[1] = values[2] = 0;
    int index = 0;
    for (char c : body) {
        if (c == ';') {
            if (++index >= 3) return;
        } else if (c >= '0' && c <= '9') {
            values[index] = std::min(values[index] * 10 + (c - '0'), 100000);
        }
    }
}

void add_mouse_report(const MouseReport& report) {
    if (!mouse_installed) return;
    if (mouse_reports.size() >= MAX_MOUSE_REPORTS) mouse_reports.pop_front();
    mouse_reports.push_back(report);
}

// Decodes one escape sequence at the start of pending; sets used to its length.
Parse decode_escape(bool timed_out, std::size_t& used) {
    const std::string& p = pending;
    if (p.size() == 1) {
        if (!timed_out) return Parse::incomplete;
        used = 1;
        add_key({27, 0});
        return Parse::done;
    }
    // The longest table entry that starts the bytes, unless a longer one may still come.
    const Sequence* best = nullptr;
    bool longer_possible = false;
    for (const Sequence& s : sequences) {
        if (p.compare(0, s.text.size(), s.text) == 0) {
            if (best == nullptr || s.text.size() > best->text.size()) best = &s;
        } else if (s.text.size() > p.size() && s.text.compare(0, p.size(), p) == 0) {
            longer_possible = true;
        }
    }
    if (longer_possible && !timed_out) return Parse::incomplete;
    const bool csi = p[1] == '[';
    const bool mouse_sgr = csi && p.size() >= 3 && p[2] == '<';
    const bool mouse_x10 = csi && p.size() >= 3 && p[2] == 'M';
    if (best != nullptr && !mouse_sgr && !mouse_x10) {
        used = best->text.size();
        add_key(best->key);
        return Parse::done;
    }
    if (mouse_x10) {
        if (p.size() < 6) {
            if (!timed_out) return Parse::incomplete;
            used = p.size();
            return Parse::done;
        }
        used = 6;
        const int code = static_cast<unsigned char>(p[3]) - 32;
        MouseReport report{code, (code & 3) == 3 && !(code & 32), static_cast<unsigned char>(p[4]) - 32,
                           static_cast<unsigned char>(p[5]) - 32};
        if ((code & 3) == 3) report.code = (code & ~3) | 3;
        add_mouse_report(report);
        return Parse::done;
    }
    if (csi && p.size() >= 3 && p[2] == '[') {  // the Linux console's F1..F5
        if (p.size() < 4) {
            if (!timed_out) return Parse::incomplete;
            used = p.size();
            return Parse::done;
        }
        used = 4;
        if (p[3] >= 'A' && p[3] <= 'E') add_key(scan(59 + (p[3] - 'A')));
        return Parse::done;
    }
    if (csi || p[1] == 'O') {
        // Parameters 0x30-0x3F, intermediates 0x20-0x2F, then a final 0x40-0x7E.
        std::size_t i = 2;
        while (i < p.size() && static_cast<unsigned char>(p[i]) >= 0x20 && static_cast<unsigned char>(p[i]) <= 0x3F) {
            if (!csi && !(p[i] >= '0' && p[i] <= '9')) break;
            ++i;
        }
        if (i >= p.size()) {
            if (!timed_out) return Parse::incomplete;
            used = p.size();  // a broken sequence is dropped, never typed
            return Parse::done;
        }
        const unsigned char final = static_cast<unsigned char>(p[i]);
        if (final < 0x40 || final > 0x7E) {
            used = i;  // cut short by a control byte: drop what came so far
            return Parse::done;
        }
        used = i + 1;
        const std::string body = p.substr(2, i - 2);
        int values[3];
        read_parameters(mouse_sgr ? body.substr(1) : body, values);
        if (mouse_sgr) {
            if (final == 'M' || final == 'm') add_mouse_report({values[0], final == 'm', values[1], values[2]});
            return Parse::done;
        }
        if (!csi) {
            // SS3: the cursor keys and the keypad in application mode.
            if (final >= 'p' && final <= 'y') {
                add_key({'0' + (final - 'p'), 0});
                return Parse::done;
            }
            const char* keypad = "*+,-./";
            if (final >= 'j' && final <= 'o') {
                add_key({keypad[final - 'j'], 0});
                return Parse::done;
            }
            if (final == 'X') {
                add_key({'=', 0});
                return Parse::done;
            }
            values[1] = values[0];
            values[0] = 1;
        }
        if (final == '^' || final == '@') values[1] = 5;  // rxvt: Ctrl with "^"
        if (final == '$') values[1] = 2;
        const char effective = final == '^' || final == '$' || final == '@' ? '~' : static_cast<char>(final);
        Key key;
        if (generic_key(effective, values[0], values[1] == 0 ? 1 : values[1], key)) add_key(key);
        return Parse::done;
    }
    // Esc followed by anything else: the Esc key, then that byte on its own.
    used = 1;
    add_key({27, 0});
    return Parse::done;
}

// Decodes what is pending. Returns false when it stopped at an incomplete sequence.
bool decode(bool timed_out) {
    while (!pending.empty()) {
        const unsigned char b = static_cast<unsigned char>(pending[0]);
        std::size_t used = 1;
        if (b == 0x1B) {
            if (decode_escape(timed_out, used) == Parse::incomplete) return false;
        } else if (b >= 0x80) {
            // Typed text in the locale's encoding (UTF-8), as the code page 437 byte.
            std::mbstate_t state{};
            wchar_t c;
            const std::size_t n = std::mbrtowc(&c, pending.data(), pending.size(), &state);
            if (n == static_cast<std::size_t>(-2)) {
                if (!timed_out) return false;
                used = pending.size();
            } else if (n == static_cast<std::size_t>(-1) || n == 0) {
                used = 1;
            } else {
                used = n;
                // Typed glyphs of the control bytes (the arrows of 18h to 1Bh, the note
                // of 0Dh) are dropped: in the console stream those bytes are Esc,
                // Enter, Backspace and the Ctrl keys.
                const int byte = plat::unicode_to_cp437(static_cast<char32_t>(c));
                if (byte >= 0x20 && byte != 0xFF) add_key({byte, 0});
            }
        } else if (b == 0x7F || b == 0x08) {
            add_key({8, 0});
        } else if (b == 0x00) {
            add_key(scan(3));  // Ctrl+@, as DOS gives it
        } else {
            add_key({b, 0});
        }
        pending.erase(0, used);
    }
    return true;
}

// Reads what standard input has now, without waiting; notes the end of input.
void read_available() {
    for (int rounds = 0; rounds < 64 && !end_of_input; ++rounds) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) return;
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            pending.append(buffer, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buffer) return;
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            end_of_input = true;  // closed, at its end, or the terminal hung up
        } else {
            return;
        }
    }
}

// Waits up to timeout_ms (-1: no limit) for input or a signal.
void wait_for_input(int timeout_ms) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe_fd(), POLLIN, 0}};
    const int count = fds[1].fd >= 0 ? 2 : 1;
    if (poll(fds, count, timeout_ms) > 0 && count == 2 && (fds[1].revents & POLLIN)) drain_signal_pipe();
}

void pump() {
    read_available();
    if (decode(end_of_input)) return;
    // An incomplete sequence: give its rest the Esc delay to arrive.
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, esc_delay_ms) <= 0) {
            decode(true);
            return;
        }
        read_available();
        if (decode(end_of_input)) return;
    }
}

// While the size notice stands in for the screen, typed keys are not acted on. The
// mouse is let go as well: a release that is dropped would leave a button held, and
// the next report only places the pointer instead of moving it by what was dropped.
void drop_input_while_too_small() {
    if (!terminal_too_small()) return;
    console.clear();
    if (!mouse_reports.empty()) last_column = 0;
    mouse_reports.clear();
    mouse_buttons = 0;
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

void apply_mouse_report(const MouseReport& report) {
    if (last_column != 0) {
        pointer_x = std::clamp(pointer_x + (report.column - last_column) * 8, 0, 639);
        pointer_y = std::clamp(pointer_y + (report.row - last_row) * 8, 0, 199);
    }
    last_column = report.column;
    last_row = report.row;
    mouse_ctrl = (report.code & 16) != 0;
    if (!changes_buttons(report)) return;
    static const int bit_of_button[4] = {1, 4, 2, 0};  // left, middle, right, none
    const int bit = bit_of_button[report.code & 3];
    const int before = mouse_buttons;
    if ((report.code & 3) == 3) mouse_buttons = 0;
    else if (report.release) mouse_buttons &= ~bit;
    else mouse_buttons |= bit;
    if (mouse_buttons != before) reads_of_state = 0;
}

// Applies the mouse reports in order. A change of the buttons waits until the
// current buttons have been read twice: the input cycle looks at the mouse once to
// see whether there is an action and once more to take it, so a press and its
// release that arrived together still make a click.
void apply_mouse_reports() {
    while (!mouse_reports.empty()) {
        const MouseReport& report = mouse_reports.front();
        if (changes_buttons(report) && reads_of_state < 2) return;
        apply_mouse_report(report);
        mouse_reports.pop_front();
        mouse_moved_since_poll = true;
    }
}

}  // namespace

void input_start(bool terminal) {
    build_sequences(terminal);
    if (const char* delay = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        const long value = std::strtol(delay, &end, 10);
        if (end != delay && *end == 0 && value >= 0 && value <= 10000) esc_delay_ms = static_cast<int>(value);
    }
}

}  // namespace host

namespace plat {

bool key_waiting() {
    host::flush_screen();
    host::pump();
    host::drop_input_while_too_small();
    if (!host::console.empty() || host::end_of_input) return true;
    // A mouse report waiting or just read: the mouse step of the cycles acts on it.
    if (!host::mouse_reports.empty() || host::mouse_moved_since_poll) {
        host::mouse_moved_since_poll = false;
        return false;
    }
    host::wait_for_input(host::milliseconds_to_next_second());
    host::flush_screen();  // a resize or a return from a stop repaints at once
    host::pump();
    host::drop_input_while_too_small();
    return !host::console.empty() || host::end_of_input;
}

int read_console_byte() {
    if (host::critical_drive != 0 && !host::terminal_present()) host::abort_for_drive();
    for (;;) {
        host::pump();
        host::drop_input_while_too_small();
        if (!host::console.empty()) {
            const int byte = host::console.front();
            host::console.pop_front();
            return byte;
        }
        if (host::end_of_input) {
            if (host::critical_drive != 0) host::abort_for_drive();
            return 27;  // the end of input reads as Esc, so every wait ends
        }
        host::flush_screen();
        host::wait_for_input(-1);
    }
}

std::uint16_t shift_flags() { return host::mouse_ctrl ? 0x0004 : 0x0000; }

int mouse_reset() {
    host::mouse_installed = host::terminal_reports_mouse();
    host::pointer_x = 320;
    host::pointer_y = 100;
    host::mouse_buttons = 0;
    host::reads_of_state = 2;
    host::mouse_reports.clear();
    return host::mouse_installed ? 0xFFFF : 0;
}

// The terminal reports whole cells; the ratio of mickeys to pixels has nothing to act on.
void mouse_set_ratio(int, int) {}

MouseState mouse_read() {
    if (host::mouse_installed) {
        host::pump();
        host::drop_input_while_too_small();
        host::apply_mouse_reports();
        // No release can come any more: the buttons are up, so that a wait for
        // their release ends.
        if (host::end_of_input && host::mouse_reports.empty()) host::mouse_buttons = 0;
        if (host::mouse_buttons != 0 && host::reads_of_state >= 2 && host::mouse_reports.empty()) {
            // The program is waiting for the buttons to be let go: wait for a report
            // instead of spinning.
            host::flush_screen();
            host::wait_for_input(100);
            host::pump();
            host::drop_input_while_too_small();
            host::apply_mouse_reports();
        }
        if (host::reads_of_state < INT_MAX) ++host::reads_of_state;
    }
    return {host::mouse_buttons, host::pointer_x, host::pointer_y};
}

void mouse_set_position(int x, int y) {
    host::pointer_x = std::clamp(x, 0, 639);
    host::pointer_y = std::clamp(y, 0, 199);
}

}  // namespace plat
