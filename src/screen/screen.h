// Screen cells, attributes and video state: every cell read and write of the program.
#pragma once
#include <cstdint>

#include "platform/platform.h"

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

// The monochrome attribute for a colour attribute.
std::uint8_t mono_attr(std::uint8_t attr);

namespace detail {

// Every byte access first waits for another resident program to release the screen,
// then addresses the byte by the offset formula alone. Offsets outside the 4,000 bytes
// are dropped (reads give 0) so that a cell beyond the screen never touches memory the
// program does not own. Inline: every renderer writes its cells through here.
inline int byte_offset(int column, int row) { return (column - 1) * 2 + (row - 1) * 160; }

inline void write_byte(int offset, std::uint8_t value) {
    while (plat::screen_busy()) {
    }
    if (offset < 0 || offset >= plat::VIDEO_BYTES) return;
    plat::video_memory()[offset] = value;
}

inline std::uint8_t read_byte(int offset) {
    while (plat::screen_busy()) {
    }
    if (offset < 0 || offset >= plat::VIDEO_BYTES) return 0;
    return plat::video_memory()[offset];
}

}  // namespace detail

// Writes the character only.
inline void put_char(int column, int row, std::uint8_t ch) { detail::write_byte(detail::byte_offset(column, row), ch); }
// Writes the attribute unchanged.
inline void put_attr_raw(int column, int row, std::uint8_t attr) {
    detail::write_byte(detail::byte_offset(column, row) + 1, attr);
}
// Writes the attribute, through mono_attr when video_class is 0.
inline void put_attr(int column, int row, std::uint8_t attr) {
    put_attr_raw(column, row, video.video_class == 0 ? mono_attr(attr) : attr);
}
// Writes the character, then the attribute as put_attr does.
inline void put_cell(int column, int row, std::uint8_t attr, std::uint8_t ch) {
    put_char(column, row, ch);
    put_attr(column, row, attr);
}
inline std::uint8_t get_char(int column, int row) { return detail::read_byte(detail::byte_offset(column, row)); }
inline std::uint8_t get_attr(int column, int row) { return detail::read_byte(detail::byte_offset(column, row) + 1); }
// Writes count cells rightwards from (column, row), on across rows by the offset
// formula, each the character ch in attr as put_cell writes it. The screen is waited
// for once, before the run; cells outside the 4,000 bytes are dropped.
void fill_cells(int column, int row, int count, std::uint8_t attr, std::uint8_t ch);
// The same with the attribute written unchanged, as put_attr_raw writes it.
void fill_cells_raw(int column, int row, int count, std::uint8_t attr, std::uint8_t ch);
// Copies count cells from (column, row) to cells, two bytes a cell (0 for a cell outside
// the screen), and back; the screen is waited for once a run.
void read_cells(int column, int row, int count, std::uint8_t* cells);
void write_cells(int column, int row, int count, const std::uint8_t* cells);
// Writes the characters of text rightwards from (column, row); attributes stay.
void put_text(int column, int row, const char* text);
// Replaces the cell's attribute by its shadow attribute.
void shade_cell(int column, int row);
// The shadow attribute of attr.
std::uint8_t shadow_attr(std::uint8_t attr);
// 0 hidden, 1 underline, 2 block; any other kind does nothing.
void set_cursor_shape(int kind);
void blink_on();
void blink_off();
// Detects the display, keeps video_class = detected class AND mask, returns it.
int detect_video(int mask);

}  // namespace screen
