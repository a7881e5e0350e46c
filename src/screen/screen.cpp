// Screen cells, attributes and video state over the platform's text video memory.
#include "screen/screen.h"

#include "platform/platform.h"

namespace screen {

Video video;

void reset_video() { video = Video{}; }

namespace {

// Every byte access first waits for another resident program to release the
// screen, then addresses the byte by the offset formula alone. Offsets outside
// the 4,000 bytes are dropped (reads give 0) so that a cell beyond the screen
// never touches memory the program does not own.
int byte_offset(int column, int row) { return (column - 1) * 2 + (row - 1) * 160; }

void write_byte(int offset, std::uint8_t value) {
    while (plat::screen_busy()) {
    }
    if (offset < 0 || offset >= plat::VIDEO_BYTES) return;
    plat::video_memory()[offset] = value;
}

std::uint8_t read_byte(int offset) {
    while (plat::screen_busy()) {
    }
    if (offset < 0 || offset >= plat::VIDEO_BYTES) return 0;
    return plat::video_memory()[offset];
}

}  // namespace

void put_cell(int column, int row, std::uint8_t attr, std::uint8_t ch) {
    put_char(column, row, ch);
    put_attr(column, row, attr);
}

void put_char(int column, int row, std::uint8_t ch) { write_byte(byte_offset(column, row), ch); }

void put_attr(int column, int row, std::uint8_t attr) {
    put_attr_raw(column, row, video.video_class == 0 ? mono_attr(attr) : attr);
}

void put_attr_raw(int column, int row, std::uint8_t attr) {
    write_byte(byte_offset(column, row) + 1, attr);
}

std::uint8_t get_char(int column, int row) { return read_byte(byte_offset(column, row)); }

std::uint8_t get_attr(int column, int row) { return read_byte(byte_offset(column, row) + 1); }

void put_text(int column, int row, const char* text) {
    for (const char* p = text; *p != '\0'; ++p, ++column)
        put_char(column, row, static_cast<std::uint8_t>(*p));
}

void shade_cell(int column, int row) { put_attr(column, row, shadow_attr(get_attr(column, row))); }

std::uint8_t mono_attr(std::uint8_t attr) {
    const int f = attr & 0x07;
    const int b = attr & 0x70;
    if ((f == 0 || f == 7) && (b == 0x00 || b == 0x70)) return attr & 0x7F;
    const bool bright = (attr & 0x08) != 0;
    if (attr & 0x40) return bright ? 0x70 : 0x78;
    return bright ? 0x0F : 0x07;
}

std::uint8_t shadow_attr(std::uint8_t attr) {
    if (attr > 15) return attr >> 4;
    if (attr & 0x08) return attr & 0x07;
    return 0x08;
}

void set_cursor_shape(int kind) {
    std::uint16_t cx;
    switch (kind) {
    case 0: cx = 0x2000; break;
    case 1: cx = video.video_class != 0 ? 0x0607 : 0x0B0C; break;
    case 2: cx = video.video_class != 0 ? 0x0007 : 0x000C; break;
    default: return;
    }
    plat::set_cursor_type(cx);
    video.cursor_kind = kind;
}

void blink_on() {
    plat::set_blink(true);
    video.blink_state = true;
}

void blink_off() {
    plat::set_blink(false);
    video.blink_state = false;
}

int detect_video(int mask) {
    if ((plat::equipment_word() & 0x30) == 0x30) {
        video.video_class = 0;
        video.video_segment = 0xB000;
    } else {
        video.video_class = 3;
        video.video_segment = 0xB800;
    }
    // An EGA/VGA keeps the segment of the initial video mode.
    if (plat::ega_present()) video.video_class = 15;
    video.video_class &= mask;
    return video.video_class;
}

}  // namespace screen
