// The program's adjustable values with their defaults.
#pragma once
#include <cstdint>

namespace shell {

extern std::uint8_t letter_colour, capacity_colour, utilized_colour, free_colour, heading_colour;
extern std::uint8_t table_background, totals_background, usage_bar_background,
    chart_background, selected_background, bar_background;
extern std::uint8_t chart_free_char, chart_used_char, chart_char_403, chart_char_404,
    usage_free_char, usage_used_char;
extern int table_column, table_row, totals_row, usage_bar_row, chart_column, chart_row,
    selected_column, selected_row;
extern char companion_name[13];

// Stores value under configuration key; false when the key is unknown.
bool apply_setting(int key, int value, const char* text);

}  // namespace shell
