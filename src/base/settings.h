// The program's adjustable values: one struct with their defaults, and the table of the
// configuration keys that store into it.
#pragma once
#include <cstdint>

namespace base {

struct Settings {
    // Foreground colours (keys 101-105) and background colours (201-206) of the summary.
    std::uint8_t letter_colour = 15, capacity_colour = 11, utilized_colour = 14, free_colour = 10,
                 heading_colour = 15;
    std::uint8_t table_background = 0x90, totals_background = 0x40, usage_bar_background = 0,
                 chart_background = 0, selected_background = 0x10, bar_background = 0x70;
    // The window colour scheme (keys 300-307).
    std::uint8_t colour_scheme[8] = {0x0F, 0x1F, 0x0F, 0x3F, 0x4F, 0x5F, 0x6F, 0x5F};
    // Bar graph characters (keys 401-406).
    std::uint8_t chart_free_char = 0xB3, chart_used_char = 0xBA, chart_char_403 = 0xB1,
                 chart_char_404 = 0xB2, usage_free_char = 0xDF, usage_used_char = 0xDC;
    // Screen positions of the summary elements (keys 1001-1042).
    int table_column = 34, table_row = 2, totals_row = 17, usage_bar_row = 20, chart_column = 2,
        chart_row = 2, selected_column = 4, selected_row = 22;
    // The companion program (key 2001).
    char companion_name[13] = "DIRPILOT.COM";
    // The sort order the survey starts with (key 3001).
    int sort_order = 1;
    // Seconds between the quiet re-reads of the figures while the summary waits for a
    // key (key 3002); 0 or less: never.
    int refresh_seconds = 10;
    // Mouse values (keys 4001-4006); all 0 until the mouse set-up applies its defaults
    // 128, 64, 1, 13, 27, -59 (only while the horizontal ratio is still 0). A negative
    // key -n is scan code n.
    int mouse_ratio_horizontal = 0, mouse_ratio_vertical = 0;
    int primary_button = 0, primary_key = 0, secondary_key = 0, middle_key = 0;
    // What a terminal reports of the mouse (key 4007, outside the block of six):
    // 0 clicks and the wheel, 1 every move of the pointer as well, any other value none.
    int mouse_reports = 0;
};
extern Settings settings;

// A summary element's attribute: its background setting XOR the foreground setting of
// what is drawn.
constexpr std::uint8_t attr_of(std::uint8_t background, std::uint8_t foreground) {
    return static_cast<std::uint8_t>(background ^ foreground);
}

// How a configuration value is stored: the bits of a colour that are kept, a character
// or scheme byte, a signed 16-bit number, or the companion's name.
enum class Store { foreground, background, byte, number, text };

// One configuration key and the setting it stores into.
struct SettingKey {
    int key;
    Store store;
    std::uint8_t Settings::*byte_field;  // foreground, background, byte (not the scheme)
    int Settings::*number_field;         // number
    int scheme_entry;                    // 0..7 for keys 300-307, else -1
};

namespace entry {

// The entry of a key by how its value is stored.
constexpr SettingKey fg(int key, std::uint8_t Settings::*field) {
    return {key, Store::foreground, field, nullptr, -1};
}
constexpr SettingKey bg(int key, std::uint8_t Settings::*field) {
    return {key, Store::background, field, nullptr, -1};
}
constexpr SettingKey byte(int key, std::uint8_t Settings::*field) {
    return {key, Store::byte, field, nullptr, -1};
}
constexpr SettingKey scheme(int key) { return {key, Store::byte, nullptr, nullptr, key - 300}; }
constexpr SettingKey number(int key, int Settings::*field) {
    return {key, Store::number, nullptr, field, -1};
}

}  // namespace entry

// Every configuration key in key order.
inline constexpr SettingKey SETTING_KEYS[] = {
    entry::fg(101, &Settings::letter_colour),       entry::fg(102, &Settings::capacity_colour),
    entry::fg(103, &Settings::utilized_colour),     entry::fg(104, &Settings::free_colour),
    entry::fg(105, &Settings::heading_colour),      entry::bg(201, &Settings::table_background),
    entry::bg(202, &Settings::totals_background),   entry::bg(203, &Settings::usage_bar_background),
    entry::bg(204, &Settings::chart_background),    entry::bg(205, &Settings::selected_background),
    entry::bg(206, &Settings::bar_background),      entry::scheme(300), entry::scheme(301), entry::scheme(302),
    entry::scheme(303), entry::scheme(304), entry::scheme(305), entry::scheme(306), entry::scheme(307),
    entry::byte(401, &Settings::chart_free_char),   entry::byte(402, &Settings::chart_used_char),
    entry::byte(403, &Settings::chart_char_403),    entry::byte(404, &Settings::chart_char_404),
    entry::byte(405, &Settings::usage_free_char),   entry::byte(406, &Settings::usage_used_char),
    entry::number(1001, &Settings::table_column),   entry::number(1002, &Settings::table_row),
    entry::number(1012, &Settings::totals_row),     entry::number(1022, &Settings::usage_bar_row),
    entry::number(1031, &Settings::chart_column),   entry::number(1032, &Settings::chart_row),
    entry::number(1041, &Settings::selected_column), entry::number(1042, &Settings::selected_row),
    {2001, Store::text, nullptr, nullptr, -1},
    entry::number(3001, &Settings::sort_order),
    entry::number(3002, &Settings::refresh_seconds),
    entry::number(4001, &Settings::mouse_ratio_horizontal), entry::number(4002, &Settings::mouse_ratio_vertical),
    entry::number(4003, &Settings::primary_button), entry::number(4004, &Settings::primary_key),
    entry::number(4005, &Settings::secondary_key), entry::number(4006, &Settings::middle_key),
    entry::number(4007, &Settings::mouse_reports),
};
inline constexpr int SETTING_KEY_COUNT = static_cast<int>(sizeof SETTING_KEYS / sizeof SETTING_KEYS[0]);



// The key's entry in SETTING_KEYS, or nullptr.
const SettingKey* find_setting_key(int key);
// The setting's current value as apply_setting would have received it (the
// companion's name reads as 0).
int setting_value(const SettingKey& entry);
// Stores value under configuration key; false when the key is unknown.
bool apply_setting(int key, int value, const char* text);
// Every setting back to its default.
void reset_settings();

}  // namespace base
