// The summary screen's frame, title and identification line, and the rectangle fill.
#pragma once
#include <cstdint>

#include "windows/window.h"

namespace summary {

// The summary frame around rows 1-24; its layout gives the frame and text colours.
// The summary window takes its colour from entry 2 of the colour scheme.
constexpr unsigned MAIN_WINDOW_COLOUR = 0x100 + 2;

struct Frame {
    win::window_record main_window{.kind = 2, .left = 1, .top = 1, .rows = 22, .colour = MAIN_WINDOW_COLOUR};
    // What fill_area writes; every caller sets both first.
    std::uint8_t fill_char = 0xB0;
    std::uint8_t fill_attr = 0;
};
extern Frame frame;

// The frame's state as at program entry.
void reset_frame();

// Clears the screen and draws frame, title with the range letters and clock,
// identification line and backdrop.
void draw_summary_frame();
// Redraws the identification line over the frame's bottom edge.
void draw_identification_line();
// Fills the rectangle (bounds included) with fill_char in fill_attr.
void fill_area(int first_row, int last_row, int first_column, int last_column);
// fill_area over the frame's interior columns 2-78.
void fill_screen_rows(int first_row, int last_row);

}  // namespace summary
