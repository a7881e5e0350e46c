// The program's adjustable values with their defaults, and their configuration keys.
#include "shell/settings.h"

#include <cstdint>
#include <cstring>

#include "input/mouse.h"
#include "survey/sort.h"
#include "windows/window.h"

namespace shell {

// Foregrounds occupy only the low four bits, 0 to 15, and backgrounds only the high four, so one
// of each can share an attribute byte without overlapping.
std::uint8_t letter_colour = 15, capacity_colour = 11, utilized_colour = 14, free_colour = 10,
             heading_colour = 15;
// Kept already shifted into the high half of the byte: 0x90 is colour 9 times 16.
std::uint8_t table_background = 0x90, totals_background = 0x40, usage_bar_background = 0,
             chart_background = 0, selected_background = 0x10, bar_background = 0x70;
std::uint8_t chart_free_char = 0xB3, chart_used_char = 0xBA, chart_char_403 = 0xB1,
             chart_char_404 = 0xB2, usage_free_char = 0xDF, usage_used_char = 0xDC;
int table_column = 34, table_row = 2, totals_row = 17, usage_bar_row = 20, chart_column = 2,
    chart_row = 2, selected_column = 4, selected_row = 22;
// Twelve characters and the terminator; the default fills the array exactly.
char companion_name[13] = "DIRPILOT.COM";

namespace {

std::uint8_t foreground(int value) { return static_cast<std::uint8_t>(value & 0x0F); }
// The value must come already multiplied by 16: 144 is kept as 0x90, while a plain 9 has no high
// bits and ends up as 0.
std::uint8_t background(int value) { return static_cast<std::uint8_t>(value & 0xF0); }
// Wraps instead of clamping: 300 becomes 44 and -1 becomes 255.
std::uint8_t low_byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }
// Plain numbers keep 16 bits as a signed value, as the configuration numbers do.
int word(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

}  // namespace

// True means only that the key is known. Values that do not fit are masked or wrapped, never
// refused, and a key given twice keeps its last value. Only key 2001 reads text, and it ignores
// value.
bool apply_setting(int key, int value, const char* text) {
    switch (key) {
    case 101: letter_colour = foreground(value); return true;
    case 102: capacity_colour = foreground(value); return true;
    case 103: utilized_colour = foreground(value); return true;
    case 104: free_colour = foreground(value); return true;
    case 105: heading_colour = foreground(value); return true;
    case 201: table_background = background(value); return true;
    case 202: totals_background = background(value); return true;
    case 203: usage_bar_background = background(value); return true;
    case 204: chart_background = background(value); return true;
    case 205: selected_background = background(value); return true;
    case 206: bar_background = background(value); return true;
    // These labels are the only bounds check on the index, which runs from 0 to 7; another label
    // here needs an entry in the array to match.
    case 300: case 301: case 302: case 303: case 304: case 305: case 306: case 307:
        win::colour_scheme[key - 300] = low_byte(value);
        return true;
    case 401: chart_free_char = low_byte(value); return true;
    case 402: chart_used_char = low_byte(value); return true;
    case 403: chart_char_403 = low_byte(value); return true;
    case 404: chart_char_404 = low_byte(value); return true;
    case 405: usage_free_char = low_byte(value); return true;
    case 406: usage_used_char = low_byte(value); return true;
    // Positions are not checked against the screen, and large numbers turn negative: 65535 is
    // stored as -1.
    case 1001: table_column = word(value); return true;
    case 1002: table_row = word(value); return true;
    case 1012: totals_row = word(value); return true;
    case 1022: usage_bar_row = word(value); return true;
    case 1031: chart_column = word(value); return true;
    case 1032: chart_row = word(value); return true;
    case 1041: selected_column = word(value); return true;
    case 1042: selected_row = word(value); return true;
    case 2001: {
        // The name is text; at most 12 characters fit a DOS file name.
        const char* name = text != nullptr ? text : "";
        // A null or empty text gives length 0, which leaves an empty name, not the default.
        std::size_t length = std::strlen(name);
        if (length > 12) length = 12;
        std::memcpy(companion_name, name, length);
        // Index 12 at most, the last element: a name of 15 characters keeps its first 12.
        companion_name[length] = '\0';
        return true;
    }
    // From here on the keys write straight into the variables of other modules, with no range
    // check on the way.
    case 3001: survey::sort_order = word(value); return true;
    case 4001: input::mouse_ratio_horizontal = word(value); return true;
    case 4002: input::mouse_ratio_vertical = word(value); return true;
    case 4003: input::primary_button = word(value); return true;
    case 4004: input::primary_key = word(value); return true;
    case 4005: input::secondary_key = word(value); return true;
    case 4006: input::middle_key = word(value); return true;
    // An unknown key changes nothing, so the caller can report or skip it.
    default: return false;
    }
}

}  // namespace shell
