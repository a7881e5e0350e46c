// Screen cells, attributes and video state over the platform's text video memory.
#include "screen/screen.h"

#include <cstring>

#include "platform/platform.h"

namespace screen {

// Keeps the one shared video state and moves runs of cells between callers and video memory, two
// bytes a cell with the character first. Run operations wait for the screen, turn column and row
// into a byte offset and clip the run before touching memory. Colour mapping and cursor shapes
// follow video_class, which is 0 until detect_video sets it, so until then attributes are mapped
// to monochrome.
Video video;

void reset_video() { video = Video{}; }

namespace {

// The cells of a run from byte offset offset that lie within the screen: the first
// and one past the last, as cell indices of the run.
struct Span { int first, end; };

// With 2000 cells, a run of 5 from column 79 of row 25 has offset 3996 and start 1998, giving {0,
// 2}; from column 0 of row 1 start is -1, so first is 1.
Span on_screen(int offset, int count) {
    constexpr int CELLS = plat::VIDEO_BYTES / 2;
    // Offsets are even, so a cell is either wholly on the screen or wholly off it.
    const int start = offset / 2;
    Span span{0, count};
    if (start < 0) span.first = -start;
    if (start + count > CELLS) span.end = CELLS - start;
    // A run wholly off the screen, or a negative count, becomes an empty span, never a reversed
    // one.
    if (span.end < span.first) span.end = span.first;
    return span;
}

void fill_run(int column, int row, int count, std::uint8_t attr, std::uint8_t ch) {
    while (plat::screen_busy()) {
    }
    const int offset = detail::byte_offset(column, row);
    const Span span = on_screen(offset, count);
    std::uint8_t* cell = plat::video_memory() + offset + span.first * 2;
    for (int i = span.first; i < span.end; ++i, cell += 2) {
        cell[0] = ch;
        cell[1] = attr;
    }
}

}  // namespace

void fill_cells(int column, int row, int count, std::uint8_t attr, std::uint8_t ch) {
    fill_run(column, row, count, video.video_class == 0 ? mono_attr(attr) : attr, ch);
}

void fill_cells_raw(int column, int row, int count, std::uint8_t attr, std::uint8_t ch) {
    fill_run(column, row, count, attr, ch);
}

void read_cells(int column, int row, int count, std::uint8_t* cells) {
    // A negative count would turn into a huge size in the memset below.
    if (count <= 0) return;
    while (plat::screen_busy()) {
    }
    const int offset = detail::byte_offset(column, row);
    const Span span = on_screen(offset, count);
    // Cleared first, so cells clipped from the run read as 0.
    std::memset(cells, 0, static_cast<std::size_t>(count) * 2);
    if (span.end > span.first)
        std::memcpy(cells + span.first * 2, plat::video_memory() + offset + span.first * 2,
                    static_cast<std::size_t>(span.end - span.first) * 2);
}

void write_cells(int column, int row, int count, const std::uint8_t* cells) {
    if (count <= 0) return;
    while (plat::screen_busy()) {
    }
    const int offset = detail::byte_offset(column, row);
    const Span span = on_screen(offset, count);
    if (span.end > span.first)
        std::memcpy(plat::video_memory() + offset + span.first * 2, cells + span.first * 2,
                    static_cast<std::size_t>(span.end - span.first) * 2);
}

void put_text(int column, int row, const char* text) {
    // Column is not held to 80: column 81 of row 1 is byte 160, the first cell of row 2.
    for (const char* p = text; *p != '\0'; ++p, ++column)
        put_char(column, row, static_cast<std::uint8_t>(*p));
}

void shade_cell(int column, int row) { put_attr(column, row, shadow_attr(get_attr(column, row))); }

std::uint8_t mono_attr(std::uint8_t attr) {
    const int f = attr & 0x07;
    const int b = attr & 0x70;
    // Black and white pairs keep their brightness and lose only bit 7: 0x87 gives 0x07.
    if ((f == 0 || f == 7) && (b == 0x00 || b == 0x70)) return attr & 0x7F;
    const bool bright = (attr & 0x08) != 0;
    // Backgrounds containing red turn inverse, with brightness swapped: 0x4F gives 0x70, 0x47
    // gives 0x78. The rest become white on black, so 0x1E gives 0x0F.
    if (attr & 0x40) return bright ? 0x70 : 0x78;
    return bright ? 0x0F : 0x07;
}

std::uint8_t shadow_attr(std::uint8_t attr) {
    // The background becomes the text colour on black: 0x1F gives 0x01.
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
    // An unknown kind leaves both the cursor and cursor_kind as they were.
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
    // A mask of 7 turns 15 into 7 and leaves 3 and 0 alone.
    video.video_class &= mask;
    return video.video_class;
}

}  // namespace screen
