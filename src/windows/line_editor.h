// The one-line input field: edit a short text in place on one screen row.
#pragma once
#include <cstdint>

namespace win {

// Where and how a text is edited.
struct field_descriptor {
    int column = 1;              // first column of the field; above 78 taken as 78
    int row = 1;                 // screen row; above the screen height taken as the last row
    int width = 0;               // visible cells asked for; 0 = the rest of the row
    int max_length = 0;          // the most characters the text may hold (M)
    std::uint8_t attr = 0x07;    // attribute of the field's cells
    int restore = 0;             // nonzero: the screen under the field comes back at the end
};

// Results of an edit: Enter, Esc, Up, Down; F2..F10 give 2..10.
constexpr int EDIT_ENTER = 0;
constexpr int EDIT_ESC = 100;
constexpr int EDIT_UP = 20;
constexpr int EDIT_DOWN = 30;
// What edit_key returns while the edit goes on.
constexpr int EDIT_GOES_ON = -1;

constexpr std::uint8_t FILLER = 0xFA;   // marks the free positions while the edit runs
constexpr int EDIT_MAX_LENGTH = 32767;  // the longest text the editor takes (16-bit M)

// The working state of one edit.
struct line_edit {
    char* text = nullptr;        // the caller's buffer, max_length + 1 bytes
    int max_length = 0;          // M
    int length = 0;              // real characters in text
    int cursor = 0;              // index m, 0..M-1
    int scroll = 0;              // index of the first character shown
    bool insert = false;         // insert mode; overtype when false
    bool redraw = true;          // the field's characters must be shown again
    int column = 1, row = 1;     // the field's first cell
    int width = 1;               // visible cells w
    std::uint8_t attr = 0x07;
    bool restore = false;
    char start[EDIT_MAX_LENGTH + 1] = {};           // the starting text, for Esc
    std::uint8_t saved[2 * 80] = {};                // the cells put back at the end
    int saved_from = 1;                             // first column of saved
    int saved_column = 1, saved_row = 1, saved_kind = 1;  // cursor before the edit
};

// Set-up: takes the text (cut to M), saves the cells the end puts back, blanks the
// field, shows "+" after it when the text can be longer than the field, and fills
// the free positions of text with FILLER. False (nothing touched) when M < 1.
bool begin_edit(line_edit& e, const field_descriptor& field, char* text);
// Shows the field's characters when they changed, then places the cursor in its
// cell with the shape of the mode: block for insert, underline for overtype.
void draw_edit(line_edit& e);
// Acts on one key pair; the result code when the key ends the edit, else EDIT_GOES_ON.
int edit_key(line_edit& e, int ascii, int scan);
// Ends the edit with its result: after Esc the starting text comes back; the saved
// cells are put back, the free positions blanked, the text terminated, the cursor and
// its shape restored.
void end_edit(line_edit& e, int result);

// Edits text (room for max_length + 1 bytes) in the field until Enter, Esc, Up, Down or
// F2..F10; returns the result code. A field with max_length < 1 returns EDIT_ESC at
// once and leaves text alone.
int edit_line(const field_descriptor& field, char* text);

}  // namespace win
