// The key-help line on row 25: key names in red, descriptions in black on grey,
// and the small stack that transient screens push the row onto.
#include "windows/key_help.h"

#include <cstdint>
#include <cstring>

#include "base/run_state.h"
#include "screen/screen.h"

namespace win {

namespace {

constexpr int HELP_ROW = 25;
constexpr int HELP_COLUMNS = 79;   // column 80 is the countdown cell
constexpr int SAVE_LEVELS = 5;
constexpr std::uint8_t KEY_ATTR = 0x74;
constexpr std::uint8_t TEXT_ATTR = 0x70;

struct SavedRow {
    std::uint8_t ch[HELP_COLUMNS];
    std::uint8_t attr[HELP_COLUMNS];
};

struct KeyHelp {
    SavedRow saved_rows[SAVE_LEVELS];
    int saved_levels = 0;
    // Saves refused because the stack was full; their restores are refused in turn,
    // so the pairs stay matched.
    int refused_saves = 0;
};

KeyHelp state;

}  // namespace

void reset_key_help() { state = KeyHelp{}; }

int saved_help_rows() { return state.saved_levels; }

void show_key_help(const char* text) {
    const std::size_t length = std::strlen(text);
    std::size_t p = 0;
    // Without a help file the line does not offer help: the leading "F1-Help " goes.
    if (base::run.help_state == 0 && length >= 8 && text[0] == 'F') p = 8;
    bool key_mode = true;
    std::uint8_t attr = TEXT_ATTR;
    for (int column = 1; column <= HELP_COLUMNS; ++column) {
        std::uint8_t ch;
        if (p < length) {
            ch = static_cast<std::uint8_t>(text[p++]);
            if (key_mode) {
                attr = KEY_ATTR;
                if (ch == '-') {
                    ch = 0x10;
                    key_mode = false;
                }
            } else {
                attr = TEXT_ATTR;
                if (ch == ' ') {
                    ch = 0xB3;
                    key_mode = true;
                }
            }
        } else if (p == length) {
            ch = 0xB3;
            attr = TEXT_ATTR;
            p = length + 1;
        } else {
            ch = ' ';
        }
        screen::put_cell(column, HELP_ROW, attr, ch);
    }
}

void save_help_row() {
    if (state.saved_levels == SAVE_LEVELS) {
        ++state.refused_saves;
        return;
    }
    SavedRow& level = state.saved_rows[state.saved_levels];
    for (int column = 1; column <= HELP_COLUMNS; ++column) {
        level.attr[column - 1] = screen::get_attr(column, HELP_ROW);
        level.ch[column - 1] = screen::get_char(column, HELP_ROW);
        screen::put_cell(column, HELP_ROW, TEXT_ATTR, ' ');
    }
    ++state.saved_levels;
}

void restore_help_row() {
    if (state.refused_saves > 0) {
        --state.refused_saves;
        return;
    }
    if (state.saved_levels == 0) return;
    --state.saved_levels;
    const SavedRow& level = state.saved_rows[state.saved_levels];
    for (int column = 1; column <= HELP_COLUMNS; ++column)
        screen::put_cell(column, HELP_ROW, level.attr[column - 1], level.ch[column - 1]);
}

}  // namespace win
