// The summary screen's frame, title and identification line, and the rectangle fill.
#pragma once
#include <cstdint>

#include "windows/window.h"

namespace summary {

extern win::window_record main_window;
extern std::uint8_t fill_char;
extern std::uint8_t fill_attr;

void draw_summary_frame();
void draw_identification_line();
void fill_area(int first_row, int last_row, int first_column, int last_column);
void fill_screen_rows(int first_row, int last_row);

}  // namespace summary
