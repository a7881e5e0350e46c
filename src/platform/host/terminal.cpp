// The real terminal's screen: the 80 x 25 video buffer drawn through ncursesw, centred
// (or on 24 rows without its identification row), when the program is about to wait;
// the cursor, the mouse reports asked for, the size notice, the way in and out of
// full-screen mode, and the start's refusal of a run that could not be seen.
//
// A change of cells on one row only (the clock's tick) may go out on a short path of its
// own: ncurses ends every update in the normal attribute, so on a terminal where the
// clock's bright white is bold it would set and clear bold and the colours around every
// tick. Where the base colours need attributes, the terminal instead rests between
// updates in the style of the last such change, with the cursor parked where ncurses has
// it, and ncurses is told of both (the style through vid_puts, the cells in curscr and
// stdscr), so that its picture of the terminal stays right.
#include "platform/host/terminal.h"

#include <algorithm>
#include <clocale>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <wchar.h>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <curses.h>

#include "platform/constant_init.h"
#include "platform/host/cursor_moves.h"
#include "platform/host/display_map.h"
#include "platform/host/grid_place.h"
#include "platform/host/screen_paint.h"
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
    bool margins_asked = false;   // whether the pairs were last defined for margins
    int pair_offset = 0;
    // Which terminal pairs are defined as the mapping has them: each is defined when a
    // cell first needs it, before ncurses holds any cell of it.
    bool pair_defined[256 + 2] = {};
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

    // The short path of a one-row change (see the top of the file).
    bool short_path = false;      // the base style needs attributes and the terminal allows it
    bool settled = false;         // the last update left the terminal in rest, cursor at park
    attr_t rest_attrs = A_NORMAL; // the style the terminal rests in between updates
    short rest_pair = 0;
    int park_y = 0, park_x = 0;   // the cursor, as ncurses has it, after the last update
    CursorCapabilities moves;
    std::string captured;         // what vid_puts sent, to go out with the rest

    // The first screen, painted in one write (see paint_first_screen).
    bool first_paint = true;
    bool paint_usable = false;    // no attribute the terminal drops beside colours (ncv)
    PaintCapabilities paint;
    PaintColours paint_colours;
};

// Constant-initialised: the start writes none of its 21 KB, and a run without a
// terminal touches only the page it asks.
CONSTANT_INIT Screen s;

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

// How a cell shows on the terminal: its attributes, colour pair and glyph.
struct TerminalCell {
    attr_t attrs;
    short pair;
    Glyph glyph;
};

// What a character byte and an attribute byte each show as, worked out once: a screen
// has 2,000 cells and only a few dozen distinct characters and attributes.
struct GlyphEntry {
    bool known = false;
    Glyph glyph{};
    std::uint8_t length = 0;  // its text in the terminal's encoding; 0: not one column
    char text[4] = {};
};
struct StyleEntry {
    bool known = false;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool paintable = false;   // colours a whole paint can send
    PaintStyle paint;
};
struct CellCache {
    GlyphEntry glyphs[256];
    StyleEntry styles[256];
};
CellCache cache;

// The styles follow the palette, the blink state and the pairs' numbering.
void forget_styles() {
    for (StyleEntry& entry : cache.styles) entry.known = false;
}

bool locale_encodes(char32_t c);

// Defines terminal pair pair as the mapping has it, the first time a cell uses it: the
// start then asks ncurses for the few pairs the screen shows, not all of the mapping's.
void define_pair(int pair) {
    // Pair 0 is ncurses's own: the base colours, or with margins the terminal's.
    if (!s.colours_started || pair <= 0 || pair >= static_cast<int>(sizeof s.pair_defined) || s.pair_defined[pair])
        return;
    const PairColours c = pair_colours(pair - s.pair_offset, s.palette);
    init_pair(static_cast<short>(pair), static_cast<short>(c.foreground), static_cast<short>(c.background));
    s.pair_defined[pair] = true;
}

const GlyphEntry& glyph_entry(std::uint8_t character) {
    GlyphEntry& entry = cache.glyphs[character];
    if (entry.known) return entry;
    entry.glyph = cell_glyph(character, s.utf8 ? nullptr : locale_encodes);
    entry.length = 0;
    const auto wide = static_cast<wchar_t>(entry.glyph.code_point);
    if (!entry.glyph.line_drawing && wcwidth(wide) == 1) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t length = std::wcrtomb(bytes, wide, &state);
        if (length != static_cast<std::size_t>(-1) && length <= sizeof entry.text) {
            std::memcpy(entry.text, bytes, length);
            entry.length = static_cast<std::uint8_t>(length);
        }
    }
    entry.known = true;
    return entry;
}

const StyleEntry& style_entry(std::uint8_t attribute) {
    StyleEntry& entry = cache.styles[attribute];
    if (entry.known) return entry;
    const CellStyle style = cell_style(attribute, s.palette, s.blink_state);
    std::uint8_t paint = 0;
    if (style.bold) paint |= PAINT_BOLD;
    if (style.blink) paint |= PAINT_BLINK;
    if (style.reverse) paint |= PAINT_REVERSE;
    if (style.underline) paint |= PAINT_UNDERLINE;
    entry.attrs = (style.bold ? A_BOLD : A_NORMAL) | (style.blink ? A_BLINK : A_NORMAL) |
                  (style.reverse ? A_REVERSE : A_NORMAL) | (style.underline ? A_UNDERLINE : A_NORMAL);
    const int pair = style.pair + s.pair_offset;
    define_pair(pair);
    entry.pair = static_cast<short>(pair);
    const PairColours colours = pair_colours(style.pair, s.palette);
    entry.paintable = s.palette != Palette::none && colours.foreground >= 0 && colours.foreground <= 255 &&
                      colours.background >= 0 && colours.background <= 255;
    entry.paint = {paint, static_cast<std::uint8_t>(colours.foreground),
                   static_cast<std::uint8_t>(colours.background)};
    entry.known = true;
    return entry;
}

TerminalCell terminal_cell(std::uint8_t character, std::uint8_t attribute) {
    const GlyphEntry& glyph = glyph_entry(character);
    const StyleEntry& style = style_entry(attribute);
    return {style.attrs | (glyph.glyph.line_drawing ? A_ALTCHARSET : A_NORMAL), style.pair, glyph.glyph};
}

// The base attribute of the frame and the clock.
constexpr std::uint8_t BASE_ATTRIBUTE = 0x0F;

// Whether ticks take the short path: where the base style is the normal attribute in
// pair 0, ncurses's own end of an update already leaves the terminal in it. Moving the
// cursor must be safe in any attribute (msgr), and a tilde must show as one.
void choose_short_path() {
    const TerminalCell base = terminal_cell(' ', BASE_ATTRIBUTE);
    s.rest_attrs = base.attrs;
    s.rest_pair = base.pair;
    s.short_path = (base.attrs != A_NORMAL || base.pair != 0) && tigetflag("msgr") > 0 &&
                   tigetflag("hz") <= 0 && !s.moves.cup.empty();
    s.settled = false;
}

// Sets the colour pairs up, with room for margins in the terminal's own colours when
// margins is set and the terminal has one pair more than the mapping needs; each pair is
// defined when first used.
void define_pairs(bool margins) {
    const int pairs = pair_count(s.palette);
    s.margins_asked = margins;
    s.margin_colours = margins && pairs < COLOR_PAIRS && pairs < SHRT_MAX;
    s.pair_offset = s.margin_colours ? 1 : 0;
    if (s.margin_colours) {
        use_default_colors();
    } else {
        const PairColours base = base_colours(s.palette);
        assume_default_colors(base.foreground, base.background);
    }
    std::memset(s.pair_defined, 0, sizeof s.pair_defined);
    forget_styles();
    choose_short_path();
}

void init_colours() {
    forget_styles();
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

void set_cell(const TerminalCell& c, cchar_t& cell) {
    const wchar_t text[2] = {static_cast<wchar_t>(c.glyph.code_point), 0};
    setcchar(&cell, text, c.attrs, c.pair, nullptr);
}

void make_cell(std::uint8_t character, std::uint8_t attribute, cchar_t& cell) {
    set_cell(terminal_cell(character, attribute), cell);
}

int capture_byte(int c) {
    s.captured.push_back(static_cast<char>(c));
    return c;
}

std::string cursor_shape_text(Cursor kind) {
    if (s.linux_console) return kind == Cursor::block ? "\033[?6c" : "\033[?2c";
    const std::string ss = capability("Ss");
    if (ss.empty()) return {};
    // DECSCUSR: 1 blinking block, 3 blinking underline, as the PC's cursor blinks.
    const char* text = tiparm(ss.c_str(), kind == Cursor::block ? 1 : 3);
    return text != nullptr ? text : "";
}

// Whether ncurses leaves the cursor wherever its last write ended: only for a hidden
// cursor, and not on the short path, which needs to know where it is.
bool cursor_left_anywhere() { return s.cursor == Cursor::hidden && !s.short_path; }

void send_cursor() {
    if (s.cursor_sent && s.sent_cursor == s.cursor && !s.cursor_unknown) return;
    const bool hidden = s.cursor == Cursor::hidden;
    const int wanted = hidden ? 0 : 1;
    const int before = curs_set(wanted);
    leaveok(stdscr, cursor_left_anywhere() ? TRUE : FALSE);
    refresh();
    // ncurses sends the visibility only when it changes in its own books; where it did
    // not, and the terminal's cursor is whatever the shell left (after a stop), it is
    // sent outright.
    std::string raw = s.cursor_unknown && before == wanted ? capability(hidden ? "civis" : "cnorm") : std::string();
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
    s.settled = false;
}

void show_notice() {
    if (s.notice_shown && s.notice_lines == LINES && s.notice_columns == COLS) return;
    char text[128];
    s.first_paint = false;
    std::snprintf(text, sizeof text, "Terminal too small: %d x %d, VOLTALLY needs %d x %d", COLS, LINES,
                  LEAST_COLUMNS, LEAST_ROWS);
    attrset(A_NORMAL);
    erase();
    mvaddnstr(0, 0, text, COLS);
    curs_set(0);
    leaveok(stdscr, TRUE);
    s.cursor_sent = false;
    s.settled = false;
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
    write_raw(capability("rmkx"));
}

// Opens the full screen; false (with nothing sent, the modes as found) when the terminal
// cannot be used: TERM names no description, or one that cannot place the cursor. This
// is the start's one reading of the description.
bool open_terminal() {
    // Only the character type follows the environment: numbers keep the "." that
    // the program's formats expect.
    std::setlocale(LC_CTYPE, "");
    s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    cache = CellCache{};
    tcgetattr(STDIN_FILENO, &s.found_modes);
    const void* description = current_description();
    s.screen = newterm(nullptr, stdout, stdin);
    if (s.screen == nullptr) {
        release_description_unless(description);
        return false;
    }
    if (capability("cup").empty()) {
        // Nothing has gone out yet: ncurses holds its start until the first update.
        delscreen(s.screen);
        s.screen = nullptr;
        tcsetattr(STDIN_FILENO, TCSANOW, &s.found_modes);
        return false;
    }
    s.present = true;
    raw();
    noecho();
    nonl();
    // The program decodes the keys itself and ncurses's table of key sequences (keypad)
    // would go unused: only the terminal's keypad mode is asked for, and given back on
    // the way out.
    write_raw(capability("smkx"));
    s.moves = {capability("cup"),  capability("hpa"), capability("cr"), capability("cub1"),
               capability("cub"),  capability("cuf1"), capability("cuf")};
    s.paint = {capability("sgr0"), capability("bold"), capability("blink"), capability("rev"),
               capability("smul"), capability("setaf"), capability("setab"), capability("clear"),
               s.moves, tigetflag("bce") > 0, tigetflag("xenl") > 0, tigetflag("msgr") > 0};
    s.paint_usable = tigetnum("ncv") <= 0;
    init_colours();
    choose_short_path();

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
        plat::video_buffer[i] = ' ';
        plat::video_buffer[i + 1] = 0x07;
    }
}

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

// Where the regular path leaves the cursor: the program's cursor when it shows, else
// parked on the grid's first cell where the short path needs to know it. false when
// ncurses is left to put it anywhere.
bool cursor_target(const GridPlace& place, int& y, int& x) {
    if (s.cursor != Cursor::hidden) {
        y = terminal_row(place, s.cursor_row);
        x = place.left + s.cursor_column - 1;
        return y >= 0 && s.cursor_column >= 1 && s.cursor_column <= plat::SCREEN_COLUMNS;
    }
    if (!s.short_path) return false;
    y = std::max(0, terminal_row(place, 1));
    x = place.left;
    return true;
}

// vid_puts is given the pair in the attributes' colour bits too, as ncurses keeps its
// cells: without them it takes every call as a change of colour and sends it again.

// Brings the terminal to rest after an update through ncurses, which ends in the normal
// attribute, and notes where the cursor was left.
void settle() {
    if (!s.short_path) return;
    s.captured.clear();
    vid_puts(s.rest_attrs | COLOR_PAIR(s.rest_pair), s.rest_pair, nullptr, capture_byte);
    write_raw(s.captured);
    getyx(stdscr, s.park_y, s.park_x);
    s.settled = true;
}

// A cell for a whole paint; false when the paint cannot show it (line drawing, a glyph
// of other than one column, colours it cannot send).
bool paint_cell(std::uint8_t character, std::uint8_t attribute, PaintCell& cell) {
    const GlyphEntry& glyph = glyph_entry(character);
    const StyleEntry& style = style_entry(attribute);
    if (glyph.length == 0 || !style.paintable) return false;
    cell.style = style.paint;
    cell.length = glyph.length;
    std::memcpy(cell.text, glyph.text, sizeof cell.text);
    return true;
}

// The first screen of a start, painted by the program itself in one write where the
// terminal allows it (the grid fills the terminal, UTF-8, colours): ncurses's first
// update works its way from a blank screen cell by cell, sending each change of colour
// as it formats it and writing a line at a time, at a cost well above what its
// optimising saves there. ncurses is told what the terminal then shows: its picture of
// the terminal and stdscr hold the cells, its style is the one the paint ends in, and
// its cursor is where the paint leaves it, so that every later update is its own as
// before. false, with nothing sent, when the paint does not apply.
bool paint_first_screen(const GridPlace& place) {
    if (!s.first_paint) return false;
    s.first_paint = false;
    const int shown_rows = plat::SCREEN_ROWS - (place.short_screen ? 1 : 0);
    if (!s.paint_usable || s.palette == Palette::none || !s.utf8 || s.margin_colours || place.top != 0 ||
        place.left != 0 || LINES != shown_rows || COLS != plat::SCREEN_COLUMNS)
        return false;
    constexpr int COLUMNS = plat::SCREEN_COLUMNS;
    static PaintCell paint[plat::SCREEN_ROWS * COLUMNS];
    static std::uint8_t attributes[plat::SCREEN_ROWS * COLUMNS];
    for (int row = 0; row < plat::SCREEN_ROWS; ++row) {
        const int y = terminal_row(place, row + 1);
        if (y < 0) continue;
        const std::uint8_t* video = plat::video_buffer + row * COLUMNS * 2;
        for (int column = 0; column < COLUMNS; ++column) {
            const std::uint8_t attribute = video[column * 2 + 1];
            if (!paint_cell(video[column * 2], attribute, paint[y * COLUMNS + column])) return false;
            attributes[y * COLUMNS + column] = attribute;
        }
    }
    PaintCell base;
    if (!paint_cell(' ', BASE_ATTRIBUTE, base)) return false;
    int end_y = 0, end_x = 0;
    if (!cursor_target(place, end_y, end_x)) end_y = end_x = 0;
    std::string bytes;
    PaintStyle end;
    if (!paint_screen(s.paint, s.paint_colours, paint, shown_rows, COLUMNS, base.style, end_y, end_x, bytes, end))
        return false;

    // ncurses's books: the cells in its picture of the terminal and in stdscr, so that
    // its update finds nothing to send but its own start (the alternate screen, its
    // modes) and the cursor to where the paint leaves it.
    for (int row = 0; row < plat::SCREEN_ROWS; ++row) {
        const int y = terminal_row(place, row + 1);
        if (y < 0) continue;
        const std::uint8_t* video = plat::video_buffer + row * COLUMNS * 2;
        cchar_t cells[COLUMNS];
        for (int column = 0; column < COLUMNS; ++column)
            make_cell(video[column * 2], video[column * 2 + 1], cells[column]);
        mvwadd_wchnstr(curscr, y, 0, cells, COLUMNS);
        mvadd_wchnstr(y, 0, cells, COLUMNS);
    }
    clearok(curscr, FALSE);
    clearok(newscr, FALSE);
    clearok(stdscr, FALSE);
    move(end_y, end_x);
    leaveok(stdscr, FALSE);
    refresh();
    // Its style: that of the paint's end (what vid_puts would send for it is not sent,
    // the terminal being in it already).
    std::uint8_t end_attribute = BASE_ATTRIBUTE;
    for (int i = 0; i < shown_rows * COLUMNS; ++i) {
        if (paint[i].style == end) {
            end_attribute = attributes[i];
            break;
        }
    }
    const TerminalCell last = terminal_cell(' ', end_attribute);
    s.captured.clear();
    vid_puts(last.attrs | COLOR_PAIR(last.pair), last.pair, nullptr, capture_byte);
    s.captured.clear();
    write_raw(bytes);
    std::memcpy(s.shown, plat::video_buffer, sizeof s.shown);
    s.repaint_all = false;
    return true;
}

// Sends a change confined to one row on the short path: the cursor from its park to the
// first changed cell, the style of the changed cells if it differs from the rest, the
// characters, and the cursor back to its park; the terminal then rests in that style.
// false, with nothing sent, when the change does not qualify: more than one row, cells of
// more than one style, line drawing or a glyph of other than one column, the terminal's
// last column (where writing wraps), or a cursor that must end elsewhere.
bool take_short_path(const GridPlace& place) {
    if (!s.short_path || !s.settled || s.repaint_all) return false;
    if (!s.cursor_sent || s.cursor_unknown || s.sent_cursor != s.cursor) return false;
    constexpr int ROW_BYTES = plat::SCREEN_COLUMNS * 2;
    int row = -1;
    for (int r = 0; r < plat::SCREEN_ROWS; ++r) {
        if (std::memcmp(plat::video_buffer + r * ROW_BYTES, s.shown + r * ROW_BYTES, ROW_BYTES) == 0) continue;
        if (row >= 0) return false;
        row = r;
    }
    if (row < 0) return false;
    const int y = terminal_row(place, row + 1);
    int park_y = 0, park_x = 0;
    if (y < 0 || !cursor_target(place, park_y, park_x) || park_y != s.park_y || park_x != s.park_x) return false;
    const std::uint8_t* video = plat::video_buffer + row * ROW_BYTES;
    const std::uint8_t* shown = s.shown + row * ROW_BYTES;
    int first = -1, last = -1;
    for (int column = 0; column < plat::SCREEN_COLUMNS; ++column) {
        if (video[column * 2] == shown[column * 2] && video[column * 2 + 1] == shown[column * 2 + 1]) continue;
        if (first < 0) first = column;
        last = column;
    }
    const int x_first = place.left + first, x_last = place.left + last;
    if (x_last >= COLS - 1) return false;

    cchar_t cells[plat::SCREEN_COLUMNS];
    std::string text;
    const TerminalCell style = terminal_cell(video[first * 2], video[first * 2 + 1]);
    for (int column = first; column <= last; ++column) {
        const TerminalCell c = terminal_cell(video[column * 2], video[column * 2 + 1]);
        if (c.attrs != style.attrs || c.pair != style.pair || c.glyph.line_drawing) return false;
        const auto wide = static_cast<wchar_t>(c.glyph.code_point);
        if (wcwidth(wide) != 1) return false;
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t length = std::wcrtomb(bytes, wide, &state);
        if (length == static_cast<std::size_t>(-1)) return false;
        text.append(bytes, length);
        set_cell(c, cells[column - first]);
    }
    std::string there, back;
    if (!cursor_move(s.moves, park_y, park_x, y, x_first, there) ||
        !cursor_move(s.moves, y, x_last + 1, park_y, park_x, back))
        return false;

    s.captured.clear();
    vid_puts(style.attrs | COLOR_PAIR(style.pair), style.pair, nullptr, capture_byte);
    write_raw(there + s.captured + text + back);
    s.rest_attrs = style.attrs;
    s.rest_pair = style.pair;
    // ncurses's books: its picture of the terminal, and stdscr, so that its next update
    // finds these cells already sent; both cursors stay where they were.
    const int count = last - first + 1;
    int cy, cx;
    getyx(curscr, cy, cx);
    mvwadd_wchnstr(curscr, y, x_first, cells, count);
    wmove(curscr, cy, cx);
    mvadd_wchnstr(y, x_first, cells, count);
    move(park_y, park_x);
    std::memcpy(s.shown + row * ROW_BYTES, plat::video_buffer + row * ROW_BYTES, ROW_BYTES);
    return true;
}

}  // namespace

void terminal_clear_video() { clear_video(); }

bool terminal_open() { return open_terminal(); }

void terminal_set_own_colours(bool own) { s.own_colours = own; }

void terminal_start(bool terminal) {
    clear_video();
    install_signal_handlers(terminal);
    if (!terminal) return;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || !open_terminal()) {
        const std::string problem = screen_problem(true, true, why_unusable(term), term);
        std::fprintf(stderr, "voltally: %s; nothing is drawn\n", problem.c_str());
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
    // A terminal without a pair to spare keeps its pairs (and the margins the base
    // colours), so that is asked once, not at every flush.
    const bool margins = LINES > plat::SCREEN_ROWS || COLS > plat::SCREEN_COLUMNS;
    if (s.colours_started && margins != s.margins_asked) {
        define_pairs(margins);
        clearok(curscr, TRUE);
        s.repaint_all = true;
    }
    if (take_short_path(place)) return;
    if (s.repaint_all && paint_first_screen(place)) {
        leaveok(stdscr, cursor_left_anywhere() ? TRUE : FALSE);
        send_cursor();
        settle();
        return;
    }
    s.first_paint = false;
    bool changed = false;
    if (s.repaint_all) {
        draw_margins(place);
        changed = true;
    }
    for (int row = 0; row < plat::SCREEN_ROWS; ++row) {
        const int start = row * plat::SCREEN_COLUMNS * 2;
        const int y = terminal_row(place, row + 1);
        if (y < 0) continue;
        if (!s.repaint_all && std::memcmp(plat::video_buffer + start, s.shown + start, plat::SCREEN_COLUMNS * 2) == 0) continue;
        cchar_t cells[plat::SCREEN_COLUMNS];
        for (int column = 0; column < plat::SCREEN_COLUMNS; ++column) {
            make_cell(plat::video_buffer[start + column * 2], plat::video_buffer[start + column * 2 + 1], cells[column]);
        }
        mvadd_wchnstr(y, place.left, cells, plat::SCREEN_COLUMNS);
        std::memcpy(s.shown + start, plat::video_buffer + start, plat::SCREEN_COLUMNS * 2);
        changed = true;
    }
    s.repaint_all = false;
    int target_y, target_x;
    if (cursor_target(place, target_y, target_x)) {
        int y, x;
        getyx(stdscr, y, x);
        if (y != target_y || x != target_x) {
            move(target_y, target_x);
            changed = true;
        }
    }
    leaveok(stdscr, cursor_left_anywhere() ? TRUE : FALSE);
    if (changed) refresh();
    send_cursor();
    if (changed || !s.settled) settle();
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
    s.settled = false;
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

volatile std::uint8_t inter_application_flags = 0;
std::uint8_t video_buffer[VIDEO_BYTES] = {};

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
    host::forget_styles();
    host::s.repaint_all = true;
}

void set_cursor_position(int column, int row) {
    host::s.cursor_column = column;
    host::s.cursor_row = row;
}

}  // namespace plat
