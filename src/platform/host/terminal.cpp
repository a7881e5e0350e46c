// The real terminal's screen: the 80 x 25 video buffer drawn through ncursesw at
// the top-left corner, colours for each class of terminal, the cursor, the size
// notice, and the way in and out of full-screen mode.
#include "platform/host/terminal.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>

#include "platform/cp437.h"
#include "platform/host/host.h"
#include "platform/host/keys.h"
#include "platform/host/signals.h"
#include "platform/platform.h"

namespace host {
namespace {

enum class Colours { none, eight, sixteen };

std::uint8_t video[plat::VIDEO_BYTES];
std::uint8_t shown[plat::VIDEO_BYTES];
bool repaint_all = true;

bool present = false;
bool ended = false;
bool suspended = false;
SCREEN* screen = nullptr;
termios found_modes;
Colours colours = Colours::sixteen;
bool utf8 = true;
bool linux_console = false;
bool reports_mouse = false;
bool blink_state = true;

bool notice_shown = false;
int notice_lines = 0, notice_columns = 0;

// The cursor as the program set it, and as the terminal last got it.
enum class Cursor { hidden, underline, block };
Cursor cursor = Cursor::underline;
int cursor_column = 1, cursor_row = 1;
bool cursor_sent = false;
Cursor sent_cursor = Cursor::hidden;

std::string shape_reset;  // what puts the cursor back in its usual shape

const char* MOUSE_ON_ANY_MOTION = "\033[?1003h";
const char* MOUSE_ON_SGR = "\033[?1006h";
const char* MOUSE_OFF = "\033[?1006l\033[?1003l";

void write_raw(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

// PC colour numbers are BGR, the terminal's RGB.
int terminal_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

// Pair numbers are chosen so that pair 0, which ncurses reserves, is white on black.
int pair_for(int foreground, int background, int base) {
    return (foreground ^ 7) + base * background;
}

void init_colours() {
    colours = Colours::none;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
        colours = Colours::sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        colours = Colours::eight;
    } else {
        return;
    }
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    const int count = colours == Colours::sixteen ? 16 : 8;
    for (int background = 0; background < count; ++background) {
        for (int foreground = 0; foreground < count; ++foreground) {
            const int pair = pair_for(foreground, background, count);
            if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
        }
    }
}

void cell_style(std::uint8_t attribute, attr_t& attrs, short& pair) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool bit7 = (attribute & 0x80) != 0;
    attrs = A_NORMAL;
    pair = 0;
    switch (colours) {
    case Colours::sixteen: {
        int back = background;
        if (bit7) {
            if (blink_state) attrs |= A_BLINK;
            else back |= 8;
        }
        pair = static_cast<short>(pair_for(terminal_colour(foreground), terminal_colour(back), 16));
        break;
    }
    case Colours::eight:
        if (foreground & 8) attrs |= A_BOLD;
        if (bit7) attrs |= A_BLINK;
        pair = static_cast<short>(pair_for(terminal_colour(foreground & 7), terminal_colour(background), 8));
        break;
    case Colours::none:
        // A background with its red bit is a light one, as the monochrome mapping
        // of the program's own colours reads it.
        if (attribute & 0x40) attrs |= A_REVERSE;
        if ((foreground & 7) == 1) attrs |= A_UNDERLINE;
        if (foreground & 8) attrs |= A_BOLD;
        if (bit7 && blink_state) attrs |= A_BLINK;
        break;
    }
}

// The stand-in from the VT100 line-drawing set for a glyph, 0 when there is none.
// Double lines are drawn single.
char acs_stand_in(char32_t c) {
    switch (c) {
    case 0x2500: case 0x2550: return 'q';
    case 0x2502: case 0x2551: return 'x';
    case 0x250C: return 'l';
    case 0x2510: return 'k';
    case 0x2514: return 'm';
    case 0x2518: return 'j';
    case 0x251C: return 't';
    case 0x2524: return 'u';
    case 0x252C: return 'w';
    case 0x2534: return 'v';
    case 0x253C: return 'n';
    case 0x2588: return '0';
    case 0x2591: return 'h';
    case 0x2592: case 0x2593: return 'a';
    case 0x00B0: return 'f';
    case 0x00B1: return 'g';
    case 0x00B7: case 0x2219: case 0x2022: return '~';
    case 0x2264: return 'y';
    case 0x2265: return 'z';
    case 0x03C0: return '{';
    case 0x00A3: return '}';
    case 0x2666: return '`';
    case 0x25C4: case 0x2190: return ',';
    case 0x25BA: case 0x2192: return '+';
    case 0x25B2: case 0x2191: return '-';
    case 0x25BC: case 0x2193: return '.';
    default: break;
    }
    if (c >= 0x2552 && c <= 0x256C) return "lllkkkmmmjjjtttuuuwwwvvvnnn"[c - 0x2552];
    return 0;
}

void make_cell(std::uint8_t character, std::uint8_t attribute, cchar_t& cell) {
    attr_t attrs;
    short pair;
    cell_style(attribute, attrs, pair);
    wchar_t text[2] = {L' ', 0};
    if (character != 0x00 && character != 0xFF) {
        const char32_t c = plat::cp437_to_unicode(character);
        if (c >= 0x20 && c < 0x7F) {
            text[0] = static_cast<wchar_t>(c);
        } else if (utf8) {
            text[0] = static_cast<wchar_t>(c);
        } else {
            char bytes[MB_LEN_MAX];
            std::mbstate_t state{};
            if (std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != static_cast<std::size_t>(-1)) {
                text[0] = static_cast<wchar_t>(c);
            } else if (const char acs = acs_stand_in(c)) {
                text[0] = static_cast<wchar_t>(acs);
                attrs |= A_ALTCHARSET;
            } else {
                text[0] = L'?';
            }
        }
    }
    setcchar(&cell, text, attrs, pair, nullptr);
}

std::string cursor_shape_text(Cursor kind) {
    if (linux_console) return kind == Cursor::block ? "\033[?6c" : "\033[?2c";
    const std::string ss = capability("Ss");
    if (ss.empty()) return {};
    // DECSCUSR: 1 blinking block, 3 blinking underline, as the PC's cursor blinks.
    const char* text = tiparm(ss.c_str(), kind == Cursor::block ? 1 : 3);
    return text != nullptr ? text : "";
}

void send_cursor() {
    if (cursor_sent && sent_cursor == cursor) return;
    if (cursor == Cursor::hidden) {
        curs_set(0);
        leaveok(stdscr, TRUE);
    } else {
        curs_set(1);
        leaveok(stdscr, FALSE);
    }
    refresh();
    if (cursor != Cursor::hidden) write_raw(cursor_shape_text(cursor));
    sent_cursor = cursor;
    cursor_sent = true;
}

void fit_to_terminal() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        if (size.ws_row != LINES || size.ws_col != COLS) resize_term(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    repaint_all = true;
    cursor_sent = false;
}

void show_notice() {
    if (notice_shown && notice_lines == LINES && notice_columns == COLS) return;
    char text[128];
    std::snprintf(text, sizeof text, "Terminal too small: %d x %d, VOLTALLY needs %d x %d", COLS, LINES,
                  plat::SCREEN_COLUMNS, plat::SCREEN_ROWS);
    attrset(A_NORMAL);
    erase();
    mvaddnstr(0, 0, text, COLS);
    curs_set(0);
    leaveok(stdscr, TRUE);
    cursor_sent = false;
    refresh();
    notice_shown = true;
    notice_lines = LINES;
    notice_columns = COLS;
}

std::string reset_text() {
    std::string text = "\030";  // CAN ends any sequence a signal cut short
    if (reports_mouse) text += MOUSE_OFF;
    text += capability("rmkx") + capability("sgr0") + shape_reset + capability("cnorm") + capability("rmcup");
    return text;
}

std::string resume_text() {
    std::string text = capability("smcup") + capability("smkx");
    if (reports_mouse) text += std::string(MOUSE_ON_ANY_MOTION) + MOUSE_ON_SGR;
    return text;
}

void mouse_on() {
    if (!reports_mouse) return;
    // Two sequences: some terminals apply only the first mode of a combined set.
    write_raw(MOUSE_ON_ANY_MOTION);
    write_raw(MOUSE_ON_SGR);
}

void leave_full_screen() {
    flush_screen();
    if (reports_mouse) write_raw(MOUSE_OFF);
    write_raw(shape_reset);
    endwin();
}

}  // namespace

void terminal_start() {
    for (int i = 0; i < plat::VIDEO_BYTES; i += 2) {
        video[i] = ' ';
        video[i + 1] = 0x07;
    }
    install_signal_handlers();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        input_start(false);
        return;
    }
    // Only the character type follows the environment: numbers keep the "." that
    // the program's formats expect.
    std::setlocale(LC_CTYPE, "");
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    tcgetattr(STDIN_FILENO, &found_modes);
    screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "voltally: unknown terminal type \"%s\"; nothing is drawn\n", term ? term : "");
        input_start(false);
        return;
    }
    present = true;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    init_colours();

    const char* term = std::getenv("TERM");
    const std::string name = term != nullptr ? term : "";
    linux_console = name.rfind("linux", 0) == 0;
    const bool xterm_like = name.rfind("xterm", 0) == 0 || name.rfind("tmux", 0) == 0 ||
                            name.rfind("screen", 0) == 0 || name.rfind("rxvt", 0) == 0;
    reports_mouse = !capability("kmous").empty() || xterm_like;
    if (linux_console) {
        shape_reset = "\033[?0c";
    } else if (!capability("Ss").empty()) {
        shape_reset = capability("Se");
        if (shape_reset.empty()) shape_reset = "\033[0 q";
    }

    termios program_modes;
    tcgetattr(STDIN_FILENO, &program_modes);
    prepare_terminal_restore(reset_text().c_str(), resume_text().c_str(), found_modes, program_modes);
    input_start(true);
    fit_to_terminal();
    refresh();
    mouse_on();
    flush_screen();
}

bool terminal_present() { return present; }

void flush_screen() {
    if (!present || ended || suspended) return;
    if (take_repaint_request()) {
        drain_signal_pipe();
        fit_to_terminal();
    }
    if (LINES < plat::SCREEN_ROWS || COLS < plat::SCREEN_COLUMNS) {
        show_notice();
        return;
    }
    if (notice_shown) {
        notice_shown = false;
        erase();
        repaint_all = true;
        cursor_sent = false;
    }
    bool changed = false;
    for (int row = 0; row < plat::SCREEN_ROWS; ++row) {
        const int start = row * plat::SCREEN_COLUMNS * 2;
        if (!repaint_all && std::memcmp(video + start, shown + start, plat::SCREEN_COLUMNS * 2) == 0) continue;
        cchar_t cells[plat::SCREEN_COLUMNS];
        for (int column = 0; column < plat::SCREEN_COLUMNS; ++column) {
            make_cell(video[start + column * 2], video[start + column * 2 + 1], cells[column]);
        }
        mvadd_wchnstr(row, 0, cells, plat::SCREEN_COLUMNS);
        std::memcpy(shown + start, video + start, plat::SCREEN_COLUMNS * 2);
        changed = true;
    }
    repaint_all = false;
    if (cursor != Cursor::hidden) {
        const int row = cursor_row - 1, column = cursor_column - 1;
        if (row >= 0 && row < plat::SCREEN_ROWS && column >= 0 && column < plat::SCREEN_COLUMNS) {
            int y, x;
            getyx(stdscr, y, x);
            if (y != row || x != column) {
                move(row, column);
                changed = true;
            }
        }
    }
    if (changed) refresh();
    send_cursor();
}

bool terminal_too_small() {
    return present && (LINES < plat::SCREEN_ROWS || COLS < plat::SCREEN_COLUMNS);
}

bool terminal_reports_mouse() { return present && reports_mouse; }

void terminal_suspend() {
    if (!present || ended || suspended) return;
    leave_full_screen();
    set_terminal_handed_over(true);
    suspended = true;
}

void terminal_resume() {
    if (!present || ended || !suspended) return;
    suspended = false;
    set_terminal_handed_over(false);
    refresh();
    write_raw(capability("smkx"));
    mouse_on();
    clearok(curscr, TRUE);
    repaint_all = true;
    cursor_sent = false;
    flush_screen();
}

void terminal_end() {
    if (!present || ended) return;
    if (!suspended) leave_full_screen();
    ended = true;
    set_terminal_handed_over(true);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &found_modes);
    delscreen(screen);
    screen = nullptr;
}

void terminal_bell() {
    if (!present || ended || suspended) return;
    flush_screen();
    beep();
}

}  // namespace host

namespace plat {

void start(int argc, char** argv) {
    host::init_program_path(argc > 0 ? argv[0] : nullptr);
    host::init_drives();
    host::terminal_start();
}

void exit_program(int code, const char* message) {
    host::terminal_end();
    if (message) std::fputs(message, stderr);
    std::exit(code);
}

std::uint8_t* video_memory() { return host::video; }

std::uint16_t equipment_word() {
    // Bits 4-5: 10 = 80 x 25 colour, 11 = 80 x 25 monochrome.
    return host::present && host::colours == host::Colours::none ? 0x0030 : 0x0020;
}

bool ega_present() {
    if (!host::present) return true;
    // The Linux console has 8 colours but shows bright backgrounds through blink.
    return host::colours == host::Colours::sixteen || host::linux_console;
}

void set_cursor_type(std::uint16_t cx) {
    const int start_line = (cx >> 8) & 0x1F;
    if (cx & 0x2000) host::cursor = host::Cursor::hidden;
    else host::cursor = start_line <= 1 ? host::Cursor::block : host::Cursor::underline;
    // A cursor change is shown at once, not at the next poll.
    host::flush_screen();
}

void set_blink(bool on) {
    if (host::blink_state == on) return;
    host::blink_state = on;
    host::repaint_all = true;
}

bool screen_busy() { return false; }

void set_cursor_position(int column, int row) {
    host::cursor_column = column;
    host::cursor_row = row;
}

}  // namespace plat
