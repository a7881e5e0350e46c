// The one-line input field: a small edit state, one function per key, and a thin
// loop that draws and waits.
#include "windows/line_editor.h"

#include <cstring>

#include "input/keyboard.h"
#include "platform/key_codes.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace win {

namespace {

using plat::ASCII_BACKSPACE;
using plat::ASCII_ENTER;
using plat::ASCII_ESC;
constexpr int LAST_COLUMN = 78;      // a field starts at column 78 at the latest
constexpr int RIGHT_EDGE = 79;       // the field and its "+" end before column 80
constexpr int CURSOR_UNDERLINE = 1;
constexpr int CURSOR_BLOCK = 2;

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The visible width: the width asked for while it is narrower than the text may be,
// else as many cells as the text may need, else the rest of the row. It never
// passes the right edge, and never shows more positions than the buffer has.
int visible_width(int asked, int max_length, int x) {
    const int rest = RIGHT_EDGE - x;
    int w;
    if (asked < max_length)
        w = asked != 0 ? asked : rest;
    else
        w = rest > max_length ? max_length : rest;
    return clamp(w, 1, rest < max_length ? rest : max_length);
}

void fill_free_positions(line_edit& e) {
    std::memset(e.text + e.length, FILLER, static_cast<std::size_t>(e.max_length - e.length));
    e.text[e.max_length] = '\0';
}

void show_characters(const line_edit& e) {
    for (int i = 0; i < e.width; ++i)
        screen::put_char(e.column + i, e.row, static_cast<std::uint8_t>(e.text[e.scroll + i]));
}

void type_character(line_edit& e, char c) {
    const int m = e.cursor;
    if (e.insert) {
        if (e.length >= e.max_length) return;
        std::memmove(e.text + m + 1, e.text + m, static_cast<std::size_t>(e.length - m));
        e.text[m] = c;
        ++e.length;
        e.cursor = m + 1;
        e.redraw = true;
        return;
    }
    // Overtyping shows the character at once; the rest of the field stays as it is.
    screen::put_char(e.column + m - e.scroll, e.row, static_cast<std::uint8_t>(c));
    e.text[m] = c;
    e.cursor = m + 1;
    if (e.length < e.cursor) e.length = e.cursor;
}

void delete_at_cursor(line_edit& e) {
    const int m = e.cursor;
    if (m >= e.length) return;
    std::memmove(e.text + m, e.text + m + 1, static_cast<std::size_t>(e.length - m - 1));
    --e.length;
    e.text[e.length] = static_cast<char>(FILLER);
    e.redraw = true;
}

void delete_before_cursor(line_edit& e) {
    const int m = e.cursor;
    if (m == 0) return;
    std::memmove(e.text + m - 1, e.text + m, static_cast<std::size_t>(e.max_length - m));
    e.text[e.max_length - 1] = static_cast<char>(FILLER);
    --e.length;
    e.cursor = m - 1;
    e.redraw = true;
}

void clear_text(line_edit& e) {
    e.length = 0;
    fill_free_positions(e);
    e.cursor = 0;
    e.scroll = 0;
    e.redraw = true;
}

// The cursor stays on a buffer position and inside the visible cells.
void keep_cursor_in_view(line_edit& e) {
    e.cursor = clamp(e.cursor, 0, e.max_length - 1);
    int scroll = e.scroll;
    if (e.cursor < scroll)
        scroll = e.cursor;
    else if (e.cursor - scroll + 1 >= e.width)
        scroll = e.cursor - e.width + 1;
    if (scroll != e.scroll) {
        e.scroll = scroll;
        e.redraw = true;
    }
}

int scan_key(line_edit& e, int scan) {
    switch (scan) {
    case plat::SCAN_UP: return EDIT_UP;
    case plat::SCAN_DOWN: return EDIT_DOWN;
    case plat::SCAN_LEFT:
        if (e.cursor > 0) --e.cursor;
        break;
    case plat::SCAN_RIGHT:
        if (e.cursor < e.length) ++e.cursor;
        break;
    case plat::SCAN_HOME: e.cursor = 0; break;
    case plat::SCAN_END: e.cursor = e.length; break;
    case plat::SCAN_INSERT: e.insert = !e.insert; break;
    case plat::SCAN_DELETE: delete_at_cursor(e); break;
    case plat::SCAN_CTRL_END:
    case plat::SCAN_CTRL_HOME: clear_text(e); break;
    case plat::SCAN_CTRL_INSERT:
        e.insert = true;
        // Only a real character is doubled: after the text there is nothing to
        // double, and a filler taken into the text would come back as a hidden byte.
        if (e.cursor < e.length) type_character(e, e.text[e.cursor]);
        break;
    default:
        if (scan >= plat::SCAN_F2 && scan <= plat::SCAN_F10) return scan - 58;
        break;
    }
    return EDIT_GOES_ON;
}

int ascii_key(line_edit& e, int ascii) {
    switch (ascii) {
    case ASCII_ENTER: return EDIT_ENTER;
    case ASCII_ESC: return EDIT_ESC;
    case ASCII_BACKSPACE: delete_before_cursor(e); break;
    default:
        if (ascii >= 32 && ascii <= 255) type_character(e, static_cast<char>(ascii));
        break;
    }
    return EDIT_GOES_ON;
}

}  // namespace

bool begin_edit(line_edit& e, const field_descriptor& field, char* text) {
    if (field.max_length < 1 || text == nullptr) return false;
    e.text = text;
    e.max_length = field.max_length < EDIT_MAX_LENGTH ? field.max_length : EDIT_MAX_LENGTH;
    e.saved_column = screen::cursor_column();
    e.saved_row = screen::cursor_row();
    e.saved_kind = screen::video.cursor_kind;
    e.length = static_cast<int>(strnlen(text, static_cast<std::size_t>(e.max_length)));
    e.cursor = 0;
    e.scroll = 0;
    e.insert = false;
    e.row = clamp(field.row, 1, screen::screen_height());
    e.column = clamp(field.column, 1, LAST_COLUMN);
    e.width = visible_width(field.width, e.max_length, e.column);
    e.attr = field.attr;
    e.restore = field.restore != 0;

    // Without restoring, only the cell after the field (the "+") comes back.
    const int end = e.column + e.width;
    e.saved_from = e.restore ? e.column : end;
    screen::save_rect(e.saved_from, e.row, end, e.row, e.saved);

    std::memcpy(e.start, text, static_cast<std::size_t>(e.length));
    e.start[e.length] = '\0';

    for (int c = e.column; c < end; ++c) screen::put_cell(c, e.row, e.attr, ' ');
    if (e.max_length > e.width) screen::put_cell(end, e.row, e.attr, '+');
    fill_free_positions(e);
    e.redraw = true;
    return true;
}

void draw_edit(line_edit& e) {
    if (e.redraw) {
        show_characters(e);
        e.redraw = false;
    }
    screen::move_cursor(e.column + e.cursor - e.scroll, e.row);
    screen::set_cursor_shape(e.insert ? CURSOR_BLOCK : CURSOR_UNDERLINE);
}

int edit_key(line_edit& e, int ascii, int scan) {
    const int result = ascii != 0 ? ascii_key(e, ascii) : scan_key(e, scan);
    if (result != EDIT_GOES_ON) return result;
    keep_cursor_in_view(e);
    return EDIT_GOES_ON;
}

void end_edit(line_edit& e, int result) {
    if (result == EDIT_ESC) {
        e.length = static_cast<int>(std::strlen(e.start));
        std::memcpy(e.text, e.start, static_cast<std::size_t>(e.length));
        fill_free_positions(e);
        e.cursor = 0;
        screen::move_cursor(e.column, e.row);
        show_characters(e);
    }
    const int end = e.column + e.width;
    screen::restore_rect(e.saved_from, e.row, end, e.row, e.saved);
    // The final text stands without dots. A restored field shows what lay under it,
    // which is left as it was.
    if (!e.restore)
        for (int c = e.column; c < end; ++c)
            if (screen::get_char(c, e.row) == FILLER) screen::put_char(c, e.row, ' ');
    e.text[e.length] = '\0';
    screen::move_cursor(e.saved_column, e.saved_row);
    screen::set_cursor_shape(e.saved_kind);
}

int edit_line(const field_descriptor& field, char* text) {
    line_edit e;
    if (!begin_edit(e, field, text)) return EDIT_ESC;
    int result = EDIT_GOES_ON;
    while (result == EDIT_GOES_ON) {
        draw_edit(e);
        const plat::KeyPair key = input::get_key();
        result = edit_key(e, key.ascii, key.scan);
    }
    end_edit(e, result);
    return result;
}

}  // namespace win
