// The console services of a text-mode run time, acting on the same cell grid.
#include "screen/console.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "screen/screen.h"

namespace screen {

namespace {

struct Console {
    std::uint8_t current_attr = NORMAL_ATTR;
    int cursor_x = 1;
    int cursor_y = 1;
};

Console console;

}  // namespace

void reset_console() { console = Console{}; }

void set_text_attr(std::uint8_t attr) { console.current_attr = attr; }

std::uint8_t text_attr() { return console.current_attr; }

void clear_screen() {
    // The run time fills with the attribute as given; no monochrome mapping.
    fill_cells_raw(1, 1, plat::SCREEN_COLUMNS * plat::SCREEN_ROWS, console.current_attr, ' ');
    move_cursor(1, 1);
}

void move_cursor(int column, int row) {
    console.cursor_x = column;
    console.cursor_y = row;
    plat::set_cursor_position(column, row);
}

int cursor_column() { return console.cursor_x; }

int cursor_row() { return console.cursor_y; }

void write_text(const char* text) {
    int column = console.cursor_x;
    int row = console.cursor_y;
    bool full = false;
    for (const char* p = text; *p != '\0' && !full; ++p) {
        const auto ch = static_cast<std::uint8_t>(*p);
        // As in the run time's console output: CR returns to column 1, LF goes one row down.
        if (ch == '\r') {
            column = 1;
            continue;
        }
        if (ch == '\n') {
            if (row < plat::SCREEN_ROWS) ++row;
            continue;
        }
        put_cell(column, row, console.current_attr, ch);
        if (column < plat::SCREEN_COLUMNS) {
            ++column;
        } else if (row < plat::SCREEN_ROWS) {
            column = 1;
            ++row;
        } else {
            full = true;  // the bottom-right cell is written: the screen never scrolls
        }
    }
    move_cursor(column, row);
}

void write_format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    write_text(text);
}

int screen_height() { return plat::SCREEN_ROWS; }

void save_rect(int left, int top, int right, int bottom, std::uint8_t* buffer) {
    const int width = right - left + 1;
    if (width <= 0) return;
    for (int row = top; row <= bottom; ++row, buffer += width * 2) read_cells(left, row, width, buffer);
}

void restore_rect(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
    const int width = right - left + 1;
    if (width <= 0) return;
    for (int row = top; row <= bottom; ++row, buffer += width * 2) write_cells(left, row, width, buffer);
}

}  // namespace screen
