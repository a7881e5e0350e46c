// The window object: layout from the text and the title, open over a saved
// background with frame, title, shadow and text, close, and its error display.
#include "windows/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/beep.h"
#include "base/settings.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace win {

// Opens and closes framed text windows over a saved copy of the screen. window_op is the entry
// point: an open sizes the record from its title and text, saves the cells it will cover, then
// draws frame, shadow and body in that order. The caller's window_record carries everything
// between calls, including the save buffer, and closing works out the same rectangle again from
// it. So a record's position, size and kind must stay unchanged while its window is open. Failures
// are shown on a screen row that waits for a key before the result code returns.
Windows windows;

void reset_windows() { windows = Windows{}; }

namespace {

// Per style: top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
constexpr std::uint8_t FRAME_STYLES[10][6] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20}, {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3}, {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
    {0x80, 0x81, 0x83, 0x82, 0x84, 0x85}, {0x86, 0x87, 0x89, 0x88, 0x8A, 0x8B},
    {0x8C, 0x8D, 0x8F, 0x8E, 0x90, 0x91}, {0x92, 0x93, 0x95, 0x94, 0x96, 0x97},
    {0x98, 0x99, 0x9B, 0x9A, 0x9C, 0x9D}, {0x9E, 0x9F, 0xA1, 0xA0, 0xA2, 0xA3},
};

// Also takes plain char: a signed glyph byte such as B4h arrives as a negative int and is cut back
// to its 8 bits.
std::uint8_t low(int value) { return static_cast<std::uint8_t>(value); }

// The rectangle a window saves: its interior plus two frame edges and the shadow
// line when framed, plus the shadow line of an unframed kind 20.
struct Rect { int left, top, right, bottom; };

// With a frame, left 2, top 20, width 20 and rows 1 give columns 2-24 and rows 20-23, the last of
// each being the shadow. Framed kinds below 10 save that strip too, though they draw no shadow.
Rect save_area(const window_record& w) {
    const int s = w.kind == 20 ? 1 : 0;
    return {w.left, w.top, w.left + w.width + 3 * w.frame + s - 1,
            w.top + w.rows + 3 * w.frame + s - 1};
}

// Two bytes per cell; the edges are inclusive, so columns 2-24 by rows 20-23 need 23 * 4 * 2 = 184
// bytes.
std::size_t save_size(const Rect& r) {
    return static_cast<std::size_t>(r.bottom - r.top + 1) * 2 *
           static_cast<std::size_t>(r.right - r.left + 1);
}

// A colour above 255 picks a scheme entry by its low three bits, so 104h takes entry 4. A smaller
// colour keeps the record's own attributes unless frame_attr is 0, which brings in the grey
// defaults.
void layout_colours(window_record& w) {
    if (w.colour > 255) {
        const std::uint8_t c = base::settings.colour_scheme[w.colour & 7];
        const int b = c & 0xF0;
        const int f = c & 0x0F;
        w.frame_attr = (b == 0xE0 || b == 0xF0) ? b : b + 0x0F;
        w.text_attr = c;
        // Text must differ from the frame: scheme 1Fh gives frame 1Fh, so text becomes 17h, while
        // the bar swaps the scheme's halves to F1h.
        if (w.text_attr == w.frame_attr) w.text_attr ^= 0x08;
        w.colour = static_cast<unsigned>(w.text_attr);
        w.bar_attr = (b >> 4) + (f << 4);
    }
    if (w.frame_attr == 0) {
        w.frame_attr = 0x7F;
        w.text_attr = 0x70;
        w.colour = 0x70;
        w.bar_attr = 0x0F;
    }
    if (screen::video.video_class == 0) {
        w.frame_attr = screen::mono_attr(low(w.frame_attr));
        w.text_attr = screen::mono_attr(low(w.text_attr));
        w.colour = screen::mono_attr(low(static_cast<int>(w.colour)));
        w.bar_attr = screen::mono_attr(low(w.bar_attr));
        if (w.text_attr & 0x70) w.bar_attr = 0x0F;
    }
    if (!screen::video.blink_state && screen::video.video_class < 4) {
        w.frame_attr &= 0x7F;
        w.text_attr &= 0x7F;
        w.colour &= 0x7F;
        w.bar_attr &= 0x7F;
    }
}

// Only "~" completes a line, so characters after the last one count for neither lines nor width.
// "ab~cde~x" gives 2 lines of width 3.
void measure_text(window_record& w, const char* text) {
    w.lines = 0;
    w.line_width = 0;
    int run = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '~') {
            ++w.lines;
            if (run > w.line_width) w.line_width = run;
            run = 0;
        } else {
            ++run;
        }
    }
}

int layout(window_record& w, const char* title, const char* text) {
    layout_colours(w);
    measure_text(w, text);
    // Integer division: kinds 0-19 get 1 (framed), kinds 20-39 get 0. The value then serves as a
    // multiplier in the size sums.
    w.frame = 1 - w.kind / 20;
    // rows below 1 are a caller's fault; they count as 1 rather than divide by zero.
    const int columns = (w.lines - 1) / (w.rows > 0 ? w.rows : 1) + 1;
    // Each column is the longest line plus a one-cell gap, without a gap after the last. Five
    // lines of width 4 in 2 rows need 3 columns, so 3 * 5 - 1 = 14 cells.
    const int text_width = columns * (w.line_width + 1) - 1;
    const int title_width = static_cast<int>(std::strlen(title)) + 2;
    // A body without lines in a one-row window gives a text width of -1; the
    // title's width is taken there, so the frame never collapses.
    w.width = text_width > title_width ? text_width : title_width;
    const int extent = 3 * w.frame + w.width - 1;
    if (extent > 79) {
        char message[48] = "Menu too wide[xxx] for the screen";
        char number[16];
        const int n = std::snprintf(number, sizeof number, "%3d", extent);
        // Copies the digits without their terminator, so the rest of the message after "xxx"
        // survives.
        std::memcpy(message + 14, number, static_cast<std::size_t>(n));
        window_error(message);
        return 2;
    }
    // Slides the window back until its shadow ends on column 80 or row 25. The record itself is
    // changed, so the shifted position also holds for the close.
    if (w.left + w.width + 3 * w.frame - 1 > 80) w.left = 81 - w.width - 3 * w.frame;
    if (w.top + w.rows + 3 * w.frame - 1 > 25) w.top = 26 - w.rows - 3 * w.frame;
    return 0;
}

void draw_frame(const window_record& w, const char* title) {
    // Kinds 10-19 use the frame styles of 0-9. The fallback below turns style 5 into 2 and style 7
    // into 1, and leaves 0 alone.
    int style = w.kind > 9 ? w.kind - 10 : w.kind;
    // Below EGA/VGA the glyphs 80h-A3h are letters: styles 4-9 fall back to 1-3.
    if (screen::video.video_class < 7) style -= 3 * ((style - 1) / 3);
    const std::uint8_t* glyph = FRAME_STYLES[style];
    const std::uint8_t attr = low(w.frame_attr);
    const int right = w.left + w.width + 1;
    const int bottom = w.top + w.rows + 1;

    screen::put_cell(w.left, w.top, attr, glyph[0]);
    int column = w.left + 1;
    if (input::mouse.mouse_present != 0) screen::put_cell(column++, w.top, attr, 0xFE);
    // The run starts after the mouse mark when there is one, so it covers width - 1 cells instead
    // of width and still stops before the corner.
    screen::fill_cells(column, w.top, w.left + w.width - column + 1, attr, glyph[4]);
    screen::put_cell(right, w.top, attr, glyph[1]);

    screen::put_cell(w.left, bottom, attr, glyph[2]);
    screen::fill_cells(w.left + 1, bottom, w.width, attr, glyph[4]);
    screen::put_cell(right, bottom, attr, glyph[3]);

    for (int row = w.top + 1; row <= w.top + w.rows; ++row) {
        screen::put_cell(w.left, row, attr, glyph[5]);
        screen::put_cell(right, row, attr, glyph[5]);
    }
    // The title goes on last because it overwrites part of the top edge; starting at left + 2
    // keeps it clear of the mouse mark.
    column = w.left + 2;
    for (const char* p = title; *p != '\0'; ++p) screen::put_cell(column++, w.top, attr, low(*p));
}

// The strip starts one row down and one column in, and the bottom run includes the corner cell.
void draw_shadow(const window_record& w) {
    const int column = w.left + w.width + 2 * w.frame;
    for (int row = w.top + 1; row <= w.top + w.rows + 2 * w.frame - 1; ++row)
        screen::shade_cell(column, row);
    const int row = w.top + w.rows + 2 * w.frame;
    for (int c = w.left + 1; c <= w.left + w.width + 2 * w.frame; ++c) screen::shade_cell(c, row);
}

void draw_body(window_record& w, const char* text) {
    const std::uint8_t fill = low(static_cast<int>(w.colour));
    for (int row = w.top + w.frame; row <= w.top + w.frame + w.rows - 1; ++row)
        screen::fill_cells(w.left + w.frame, row, w.width, fill, ' ');

    const int per_row = (w.width + 1) / (w.line_width + 1);
    const char* p = text;
    for (int i = 1; i <= w.lines; ++i) {
        w.current = i;
        const int row = w.top + w.frame + (i - 1) / per_row;
        int column = w.left + w.frame + ((i - 1) % per_row) * (w.line_width + 1);
        // Has no end-of-text check: it relies on w.lines counting just the lines closed by "~" in
        // this same text.
        for (; *p != '~'; ++p) screen::put_cell(column++, row, low(w.text_attr), low(*p));
        ++p;
    }
    w.current = 0;
}

// Layout comes first, so a window that is too wide returns 2 with nothing saved or drawn. The
// background must be saved before any drawing, or the close would put back the window's own cells.
int open_window(window_record& w, const char* title, const char* text) {
    const int result = layout(w, title, text);
    if (result != 0) return result;
    const Rect r = save_area(w);
    // A record opened twice drops its first save buffer.
    std::free(w.save_buffer);
    w.save_buffer = static_cast<std::uint8_t*>(windows.allocate_save_buffer(save_size(r)));
    if (w.save_buffer == nullptr) {
        window_error("Menu buffer overflow - menu ingored");
        return 3;
    }
    w.saved_column = screen::cursor_column();
    w.saved_row = screen::cursor_row();
    w.saved_attr = screen::NORMAL_ATTR;
    screen::save_rect(r.left, r.top, r.right, r.bottom, w.save_buffer);
    if (w.kind < 20) draw_frame(w, title);
    if (w.kind >= 10 && w.kind <= 20) draw_shadow(w);
    draw_body(w, text);
    screen::set_cursor_shape(0);
    return 0;
}

// WIN_CLOSE puts the background back; WIN_CLOSE_KEEP leaves the window's cells on screen but still
// frees the buffer and restores cursor and attribute. A null buffer means the record is not open:
// the error is shown, yet the result is still 0.
int close_window(int code, window_record& w) {
    if (w.save_buffer == nullptr) {
        window_error("Cannot close this window");
        return 0;
    }
    if (code == WIN_CLOSE) {
        const Rect r = save_area(w);
        screen::restore_rect(r.left, r.top, r.right, r.bottom, w.save_buffer);
    }
    std::free(w.save_buffer);
    // Clearing the pointer keeps a second close or a later open from freeing the same buffer
    // again.
    w.save_buffer = nullptr;
    screen::move_cursor(w.saved_column, w.saved_row);
    screen::set_text_attr(low(w.saved_attr));
    return 0;
}

}  // namespace

// Video detection runs before the first operation, since layout and frame drawing depend on the
// video class. A code of 0 or below runs detection with the negated code and leaves the record
// alone; unknown positive codes return 0.
int window_op(int code, window_record& record, const char* title, const char* text) {
    if (!windows.detected) {
        windows.detected = true;
        screen::detect_video(0xFFFF);
    }
    if (code <= 0) return screen::detect_video(-code);
    switch (code) {
    case WIN_OPEN: return open_window(record, title, text);
    case WIN_LAYOUT: return layout(record, title, text);
    case WIN_CLOSE:
    case WIN_CLOSE_KEEP: return close_window(code, record);
    default: return 0;
    }
}

// Only columns 5-75 are saved. The prompt takes 29 cells and writing starts at column 6, so a text
// of up to 41 characters stays inside what is put back.
void window_error(const char* text) {
    constexpr int ROW = 12;
    std::uint8_t saved[(75 - 5 + 1) * 2];
    screen::save_rect(5, ROW, 75, ROW, saved);
    int column = 6;
    for (const char* p = text; *p != '\0'; ++p) screen::put_cell(column++, ROW, 0x70, low(*p));
    for (const char* p = "  \xCD\x10PRESS ANY KEY TO CONTINUE"; *p != '\0'; ++p)
        screen::put_cell(column++, ROW, 0xF0, low(*p));
    base::beep();
    static_cast<void>(input::get_key());  // any key continues
    screen::restore_rect(5, ROW, 75, ROW, saved);
}

}  // namespace win
