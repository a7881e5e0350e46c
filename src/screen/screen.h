// Screen cells, attributes and video state: every cell read and write of the program.
#pragma once
#include <cstdint>

namespace screen {

struct Video {
    int  video_class = 0;     // 0 monochrome, 3 colour, 15 EGA/VGA; masked by the start-up to 0, 3, 7
    bool blink_state = true;  // true: attribute bit 7 blinks; false: bright background
    int  cursor_kind = 1;     // 0 hidden, 1 underline, 2 block
    std::uint16_t video_segment = 0;  // B000h monochrome, B800h colour; 0 before detection
};
extern Video video;

// The video state as at program entry.
void reset_video();

// Writes the character, then the attribute as put_attr does.
void put_cell(int column, int row, std::uint8_t attr, std::uint8_t ch);
// Writes the character only.
void put_char(int column, int row, std::uint8_t ch);
// Writes the attribute, through mono_attr when video_class is 0.
void put_attr(int column, int row, std::uint8_t attr);
// Writes the attribute unchanged.
void put_attr_raw(int column, int row, std::uint8_t attr);
std::uint8_t get_char(int column, int row);
std::uint8_t get_attr(int column, int row);
// Writes the characters of text rightwards from (column, row); attributes stay.
void put_text(int column, int row, const char* text);
// Replaces the cell's attribute by its shadow attribute.
void shade_cell(int column, int row);
// The monochrome attribute for a colour attribute.
std::uint8_t mono_attr(std::uint8_t attr);
// The shadow attribute of attr.
std::uint8_t shadow_attr(std::uint8_t attr);
// 0 hidden, 1 underline, 2 block; any other kind does nothing.
void set_cursor_shape(int kind);
void blink_on();
void blink_off();
// Detects the display, keeps video_class = detected class AND mask, returns it.
int detect_video(int mask);

}  // namespace screen
