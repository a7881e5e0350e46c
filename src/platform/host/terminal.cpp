// The real terminal's screen: the 80 x 25 video buffer drawn through ncursesw, centred
// (or on 24 rows without its identification row), when the program is about to wait;
// the cursor, the mouse reports asked for, the size notice, the way in and out of
// full-screen mode, and the start's refusal of a run that could not be seen.
#include "platform/host/terminal.h"

#include <clocale>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>

#include "platform/host/display_map.h"
#include "platform/host/grid_place.h"
#include "platform/host/signals.h"
#include "platform/host/start_checks.h"
#include "platform/platform.h"
#include "platform/printable.h"

namespace host {
namespace {

// The cursor as the program set it.
enum class Cursor { hidden, underline, block };

// Clicks and the wheel only, or every move of the pointer too; both in SGR form.
const char* const MOUSE_ON_CLICKS = "\033[?1000h";
const char* const MOUSE_ON_ANY_MOTION = "\033[?1003h";
const char* const MOUSE_ON_SGR = "\033[?1006h";
const char* const MOUSE_OFF = "\033[?1006l\033[?1003l\033[?1000l";

// Everything the screen side keeps, from start to end.
struct Screen {
    std::uint8_t video[plat::VIDEO_BYTES] = {};
    std::uint8_t shown[plat::VIDEO_BYTES] = {};  // the cells as last handed to ncurses
    bool repaint_all = true;

    bool present = false;
    bool ended = false;
    bool suspended = false;
    SCREEN* screen = nullptr;
    termios found_modes{};
    Palette palette = Palette::sixteen;
    bool utf8 = true;
    bool linux_console = false;
    bool reports_mouse = false;   // the terminal can report the mouse
    plat::MouseTracking tracking = plat::MouseTracking::none;  // what it was asked for
    bool own_colours = false;     // NO_COLOR: the terminal's default colours throughout
    bool colours_started = false;
    // With margins around the grid, pair 0 is the terminal's default colours (the
    // margins' blank cells) and the mapping's pair p is pair p + 1; without them pair 0
    // is the base colours, so that the clock's tick needs no colour change.
    bool margin_colours = false;
    int pair_offset = 0;
    GridPlace place;              // where the grid stood at the last flush
    termios program_modes{};
    bool blink_state = true;

    bool notice_shown = false;
    int notice_lines = 0, notice_columns = 0;

    Cursor cursor = Cursor::underline;
    int cursor_column = 1, cursor_row = 1;
    bool cursor_sent = false;     // the terminal has the cursor state sent_cursor
    bool cursor_unknown = false;  // after a stop or a hand-over: sent in full, not as a change
    Cursor sent_cursor = Cursor::hidden;
    std::string shape_reset;      // what puts the cursor back in its usual shape
};

Screen s;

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

// Defines the colour pairs, with room for margins in the terminal's own colours when
// margins is set and the terminal has one pair more than the mapping needs.
void define_pairs(bool margins) {
    const int pairs = pair_count(s.palette);
    s.margin_colours = margins && pairs < COLOR_PAIRS && pairs < SHRT_MAX;
    s.pair_offset = s.margin_colours ? 1 : 0;
    if (s.margin_colours) {
        use_default_colors();
    } else {
        const PairColours base = base_colours(s.palette);
        assume_default_colors(base.foreground, base.background);
    }
    for (int pair = s.pair_offset == 0 ? 1 : 0; pair < pairs; ++pair) {
        const PairColours c = pair_colours(pair, s.palette);
        init_pair(static_cast<short>(pair + s.pair_offset), static_cast<short>(c.foreground),
                  static_cast<short>(c.background));
    }
}

void init_colours() {
    s.palette = Palette::none;
    s.margin_colours = false;
    s.pair_offset = 0;
    if (s.own_colours || !has_colors() || start_color() == ERR) return;
    s.palette = palette_for(COLORS, COLOR_PAIRS);
    if (s.palette == Palette::none) return;
    s.colours_started = true;
    define_pairs(false);
}

bool locale_encodes(char32_t c) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != static_cast<std::size_t>(-1);
}

void make_cell(std::uint8_t character, std::uint8_t attribute, cchar_t& cell) {
    const CellStyle style = cell_style(attribute, s.palette, s.blink_state);
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;
    if (style.underline) attrs |= A_UNDERLINE;
    const Glyph glyph = cell_glyph(character, s.utf8 ? nullptr : locale_encodes);
    if (glyph.line_drawing) attrs |= A_ALTCHARSET;
    const wchar_t text[2] = {static_cast<wchar_t>(glyph.code_point), 0};
    setcchar(&cell, text, attrs, static_cast<short>(style.pair + s.pair_offset), nullptr);
}

std::string cursor_shape_text(Cursor kind) {
    if (s.linux_console) return kind == Cursor::block ? "\033[?6c" : "\033[?2c";
    const std::string ss = capability("Ss");
    if (ss.empty()) return {};
    // DECSCUSR: 1 blinking block, 3 blinking underline, as the PC's cursor blinks.
    const char* text = tiparm(ss.c_str(), kind == Cursor::block ? 1 : 3);
    return text != nullptr ? text : "";
}

void send_cursor() {
    if (s.cursor_sent && s.sent_cursor == s.cursor && !s.cursor_unknown) return;
    const bool hidden = s.cursor == Cursor::hidden;
    curs_set(hidden ? 0 : 1);
    leaveok(stdscr, hidden ? TRUE : FALSE);
    refresh();
    // ncurses sends the visibility only when it changes in its own books; after a stop
    // the terminal's cursor is whatever the shell left, so it is sent outright.
    std::string raw = s.cursor_unknown ? capability(hidden ? "civis" : "cnorm") : std::string();
    if (!hidden) raw += cursor_shape_text(s.cursor);
    write_raw(raw);
    s.sent_cursor = s.cursor;
    s.cursor_sent = true;
    s.cursor_unknown = false;
}

void fit_to_terminal() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        if (size.ws_row != LINES || size.ws_col != COLS) resize_term(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    s.repaint_all = true;
    s.cursor_sent = false;
    s.cursor_unknown = true;
}

void show_notice() {
    if (s.notice_shown && s.notice_lines == LINES && s.notice_columns == COLS) return;
    char text[128];
    std::snprintf(text, sizeof text, "Terminal too small: %d x %d, VOLTALLY needs %d x %d", COLS, LINES,
                  LEAST_COLUMNS, LEAST_ROWS);
    attrset(A_NORMAL);
    erase();
    mvaddnstr(0, 0, text, COLS);
    curs_set(0);
    leaveok(stdscr, TRUE);
    s.cursor_sent = false;
    refresh();
    s.notice_shown = true;
    s.notice_lines = LINES;
    s.notice_columns = COLS;
}

bool mouse_tracked() { return s.reports_mouse && s.tracking != plat::MouseTracking::none; }

std::string reset_text() {
    std::string text = "\030";  // CAN ends any sequence a signal cut short
    if (mouse_tracked()) text += MOUSE_OFF;
    text += capability("rmkx") + capability("sgr0") + s.shape_reset + capability("cnorm") + capability("rmcup");
    return text;
}

std::string mouse_on_text() {
    if (!mouse_tracked()) return {};
    return std::string(s.tracking == plat::MouseTracking::moves ? MOUSE_ON_ANY_MOTION : MOUSE_ON_CLICKS) +
           MOUSE_ON_SGR;
}

std::string resume_text() { return capability("smcup") + capability("smkx") + mouse_on_text(); }

// What the signal handlers send on the way out and back in, as things stand now.
void prepare_restore() {
    prepare_terminal_restore(reset_text().c_str(), resume_text().c_str(), s.found_modes, s.program_modes);
}

void mouse_on() {
    if (!mouse_tracked()) return;
    // Two sequences: some terminals apply only the first mode of a combined set.
    const std::string text = mouse_on_text();
    const std::size_t sgr = text.size() - std::strlen(MOUSE_ON_SGR);
    write_raw(text.substr(0, sgr));
    write_raw(text.substr(sgr));
}

// Leaves full-screen mode; what ncurses has is the last finished screen, so nothing is
// flushed first.
void leave_full_screen() {
    if (mouse_tracked()) write_raw(MOUSE_OFF);
    write_raw(s.shape_reset);
    endwin();
}

// Opens the full screen; false (with nothing sent) when the terminal cannot be used.
bool open_terminal() {
    // Only the character type follows the environment: numbers keep the "." that
    // the program's formats expect.
    std::setlocale(LC_CTYPE, "");
    s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    tcgetattr(STDIN_FILENO, &s.found_modes);
    s.screen = newterm(nullptr, stdout, stdin);
    if (s.screen == nullptr) return false;
    s.present = true;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    init_colours();

    const char* term = std::getenv("TERM");
    const std::string name = term != nullptr ? term : "";
    s.linux_console = name.rfind("linux", 0) == 0;
    const bool xterm_like = name.rfind("xterm", 0) == 0 || name.rfind("tmux", 0) == 0 ||
                            name.rfind("screen", 0) == 0 || name.rfind("rxvt", 0) == 0;
    s.reports_mouse = !capability("kmous").empty() || xterm_like;
    if (s.linux_console) {
        s.shape_reset = "\033[?0c";
    } else if (!capability("Ss").empty()) {
        s.shape_reset = capability("Se");
        if (s.shape_reset.empty()) s.shape_reset = "\033[0 q";
    }

    tcgetattr(STDIN_FILENO, &s.program_modes);
    prepare_restore();
    fit_to_terminal();
    // The mouse is asked for once the configuration has said how (set_mouse_tracking).
    return true;
}

void clear_video() {
    for (int i = 0; i < plat::VIDEO_BYTES; i += 2) {
        s.video[i] = ' ';
        s.video[i + 1] = 0x07;
    }
}

bool on_terminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// Blanks every terminal cell outside the grid in the margins' colours.
void draw_margins(const GridPlace& place) {
    cchar_t blank;
    const wchar_t space[2] = {L' ', 0};
    setcchar(&blank, space, A_NORMAL, 0, nullptr);
    for (int y = 0; y < LINES; ++y) {
        const bool grid_row = y >= place.top && y < place.top + plat::SCREEN_ROWS - (place.short_screen ? 1 : 0);
        for (int x = 0; x < COLS; ++x) {
            if (grid_row && x >= place.left && x < place.left + plat::SCREEN_COLUMNS) continue;
            mvadd_wch(y, x, &blank);
        }
    }
}

}  // namespace

void terminal_clear_video() { clear_video(); }

bool terminal_open() { return open_terminal(); }

void terminal_set_own_colours(bool own) { s.own_colours = own; }

void terminal_start() {
    clear_video();
    install_signal_handlers();
    if (!on_terminal()) return;
    const char* term = std::getenv("TERM");
    const TerminalType type = terminal_type(term);
    if (type != TerminalType::usable || !open_terminal()) {
        const TerminalType shown = type == TerminalType::usable ? TerminalType::unknown : type;
        std::fprintf(stderr, "voltally: %s; nothing is drawn\n", screen_problem(true, true, shown, term).c_str());
    }
}

const termios* terminal_found_modes() { return s.present ? &s.found_modes : nullptr; }

bool terminal_utf8() { return !s.present || s.utf8; }

bool terminal_present() { return s.present; }

void terminal_follow_size() {
    if (!s.present || s.ended || s.suspended) return;
    if (take_repaint_request()) {
        drain_signal_pipe();
        fit_to_terminal();
    }
}

void flush_screen() {
    if (!s.present || s.ended || s.suspended) return;
    terminal_follow_size();
    const GridPlace place = place_grid(LINES, COLS);
    if (!place.fits) {
        show_notice();
        return;
    }
    if (s.notice_shown || place != s.place) {
        s.notice_shown = false;
        s.repaint_all = true;
        s.cursor_sent = false;
    }
    s.place = place;
    // Margins appear or go: the pairs change their numbers and everything is sent again.
    const bool margins = LINES > plat::SCREEN_ROWS || COLS > plat::SCREEN_COLUMNS;
    if (s.colours_started && margins != s.margin_colours) {
        define_pairs(margins);
        clearok(curscr, TRUE);
        s.repaint_all = true;
    }
    bool changed = false;
    if (s.repaint_all) {
        draw_margins(place);
        changed = true;
    }
    for (int row = 0; row < plat::SCREEN_ROWS; ++row) {
        const int start = row * plat::SCREEN_COLUMNS * 2;
        const int y = terminal_row(place, row + 1);
        if (y < 0) continue;
        if (!s.repaint_all && std::memcmp(s.video + start, s.shown + start, plat::SCREEN_COLUMNS * 2) == 0) continue;
        cchar_t cells[plat::SCREEN_COLUMNS];
        for (int column = 0; column < plat::SCREEN_COLUMNS; ++column) {
            make_cell(s.video[start + column * 2], s.video[start + column * 2 + 1], cells[column]);
        }
        mvadd_wchnstr(y, place.left, cells, plat::SCREEN_COLUMNS);
        std::memcpy(s.shown + start, s.video + start, plat::SCREEN_COLUMNS * 2);
        changed = true;
    }
    s.repaint_all = false;
    if (s.cursor != Cursor::hidden) {
        const int row = terminal_row(place, s.cursor_row), column = s.cursor_column - 1;
        if (row >= 0 && column >= 0 && column < plat::SCREEN_COLUMNS) {
            int y, x;
            getyx(stdscr, y, x);
            if (y != row || x != place.left + column) {
                move(row, place.left + column);
                changed = true;
            }
        }
    }
    if (changed) refresh();
    send_cursor();
}

bool terminal_too_small() { return s.present && !s.ended && !place_grid(LINES, COLS).fits; }

GridCell terminal_grid_cell(int column, int row) { return grid_cell(place_grid(LINES, COLS), column, row); }

void set_mouse_tracking(plat::MouseTracking tracking) {
    if (!s.present || s.ended) return;
    const bool was_tracked = mouse_tracked();
    s.tracking = tracking;
    if (!s.suspended) {
        if (was_tracked) write_raw(MOUSE_OFF);
        mouse_on();
    }
    prepare_restore();
}

plat::MouseTracking mouse_tracking() { return mouse_tracked() ? s.tracking : plat::MouseTracking::none; }


bool terminal_reports_mouse() { return s.present && s.reports_mouse; }

void terminal_suspend() {
    if (!s.present || s.ended || s.suspended) return;
    leave_full_screen();
    set_terminal_handed_over(true);
    s.suspended = true;
}

void terminal_resume() {
    if (!s.present || s.ended || !s.suspended) return;
    s.suspended = false;
    set_terminal_handed_over(false);
    // Back in full-screen mode with the last finished screen; what changed meanwhile
    // follows at the next flush.
    refresh();
    write_raw(capability("smkx"));
    mouse_on();
    s.repaint_all = true;
    s.cursor_sent = false;
    s.cursor_unknown = true;
}

void terminal_end() {
    if (!s.present || s.ended) return;
    if (!s.suspended) leave_full_screen();
    s.ended = true;
    set_terminal_handed_over(true);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &s.found_modes);
    delscreen(s.screen);
    s.screen = nullptr;
}

void terminal_bell() {
    if (!s.present || s.ended || s.suspended) return;
    beep();
}

}  // namespace host

namespace plat {

std::uint8_t* video_memory() { return host::s.video; }

std::uint16_t equipment_word() {
    // Bits 4-5: 10 = 80 x 25 colour, 11 = 80 x 25 monochrome.
    return host::s.present && host::reads_as_monochrome(host::s.palette) ? 0x0030 : 0x0020;
}

bool ega_present() {
    if (!host::s.present) return true;
    return host::reads_as_ega(host::s.palette, host::s.linux_console);
}

// The cursor is sent with the screen, when the program is about to wait.
void set_cursor_type(std::uint16_t cx) {
    const int start_line = (cx >> 8) & 0x1F;
    if (cx & 0x2000) host::s.cursor = host::Cursor::hidden;
    else host::s.cursor = start_line <= 1 ? host::Cursor::block : host::Cursor::underline;
}

void set_blink(bool on) {
    if (host::s.blink_state == on) return;
    host::s.blink_state = on;
    host::s.repaint_all = true;
}

bool screen_busy() { return false; }

void set_cursor_position(int column, int row) {
    host::s.cursor_column = column;
    host::s.cursor_row = row;
}

}  // namespace plat
