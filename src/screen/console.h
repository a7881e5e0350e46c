// The console services a text-mode run time offers, on the same cell grid: the
// current attribute, the cursor, clearing, writing text and saving rectangles.
#pragma once
#include <cstdint>

namespace screen {

constexpr std::uint8_t NORMAL_ATTR = 0x07;   // the screen's attribute at program start

// The current attribute and the cursor as at program entry.
void reset_console();
void set_text_attr(std::uint8_t attr);
std::uint8_t text_attr();
// Fills all 80 x 25 cells with blanks in the current attribute; cursor to (1, 1).
void clear_screen();
void move_cursor(int column, int row);
int  cursor_column();
int  cursor_row();
// Writes text at the cursor in the current attribute (through put_cell) and moves
// the cursor past it; stops at column 80 of row 25.
void write_text(const char* text);
// printf-style write_text.
void write_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
int  screen_height();
// Copies the cells of the rectangle (inclusive bounds) to buffer, row by row, two
// bytes a cell, and back.
void save_rect(int left, int top, int right, int bottom, std::uint8_t* buffer);
void restore_rect(int left, int top, int right, int bottom, const std::uint8_t* buffer);

}  // namespace screen
