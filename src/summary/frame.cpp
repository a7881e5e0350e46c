// The summary screen's frame, title and identification line, and the rectangle fill.
#include "summary/frame.h"

#include "base/run_state.h"
#include "screen/clock.h"
#include "screen/console.h"
#include "screen/screen.h"

namespace summary {

Frame frame;

void reset_frame() { frame = Frame{}; }

namespace {

// Row 1 from column 3; the range letters, date and time replace their placeholders.
const char main_title[] =
    "\xB5 VOLume_TALLYlist Disk (x-y) Summary \xC6"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xB5 mm/dd/yy hh:mm.ss \xC6";
const char main_body[] = "~";

constexpr std::uint8_t BACKDROP_CHAR = 0xB0;

void write_identification_line() {
    screen::move_cursor(2, 24);
    screen::write_text(base::run.identification_line);
    // The line's two brackets join the frame, so they take its colour.
    screen::put_attr(2, 24, static_cast<std::uint8_t>(frame.main_window.frame_attr));
    screen::put_attr(78, 24, static_cast<std::uint8_t>(frame.main_window.frame_attr));
}

}  // namespace

void draw_summary_frame() {
    // The layout replaces the scheme reference by the entry's colour; it is put back
    // each time, so that the configuration and the display read later still count.
    frame.main_window.colour = MAIN_WINDOW_COLOUR;
    win::window_op(win::WIN_LAYOUT, frame.main_window, main_title, main_body);
    screen::set_text_attr(static_cast<std::uint8_t>(frame.main_window.frame_attr));
    screen::clear_screen();
    // A permanent frame: nothing is ever put back under it, so the save is dropped.
    if (win::window_op(win::WIN_OPEN, frame.main_window, main_title, main_body) == 0)
        win::window_op(win::WIN_CLOSE_KEEP, frame.main_window, main_title, main_body);
    screen::force_header_clock();

    screen::set_text_attr(static_cast<std::uint8_t>(frame.main_window.text_attr));
    screen::put_char(28, 1, static_cast<std::uint8_t>('A' + base::run.range_start - 1));
    screen::put_char(30, 1, static_cast<std::uint8_t>('A' + base::run.range_end - 1));
    write_identification_line();

    frame.fill_char = BACKDROP_CHAR;
    frame.fill_attr = static_cast<std::uint8_t>(frame.main_window.text_attr);
    fill_screen_rows(2, 23);
}

void draw_identification_line() {
    screen::set_text_attr(static_cast<std::uint8_t>(frame.main_window.text_attr));
    write_identification_line();
}

void fill_area(int first_row, int last_row, int first_column, int last_column) {
    for (int row = first_row; row <= last_row; ++row)
        screen::fill_cells(first_column, row, last_column - first_column + 1, frame.fill_attr, frame.fill_char);
}

void fill_screen_rows(int first_row, int last_row) { fill_area(first_row, last_row, 2, 78); }

}  // namespace summary
