// How PC text cells show on a terminal: colours, attributes and glyphs.
#include "platform/host/display_map.h"

#include "platform/cp437.h"

namespace host {
namespace {

constexpr int BLACK = 0, WHITE = 7, BRIGHT_WHITE = 15;

// The VT100 line-drawing letter that stands in for a glyph, 0 when there is none.
char line_drawing_stand_in(char32_t c) {
    switch (c) {
    case 0x2500: case 0x2550: return 'q';
    case 0x2502: case 0x2551: return 'x';
    case 0x250C: return 'l';
    case 0x2510: return 'k';
    case 0x2514: return 'm';
    case 0x2518: return 'j';
    case 0x251C: return 't';
    case 0x2524: return 'u';
    case 0x252C: return 'w';
    case 0x2534: return 'v';
    case 0x253C: return 'n';
    case 0x2588: return '0';
    case 0x2591: return 'h';
    case 0x2592: case 0x2593: return 'a';
    case 0x00B0: return 'f';
    case 0x00B1: return 'g';
    case 0x00B7: case 0x2219: case 0x2022: return '~';
    case 0x2264: return 'y';
    case 0x2265: return 'z';
    case 0x03C0: return '{';
    case 0x00A3: return '}';
    case 0x2666: return '`';
    case 0x25C4: case 0x2190: return ',';
    case 0x25BA: case 0x2192: return '+';
    case 0x25B2: case 0x2191: return '-';
    case 0x25BC: case 0x2193: return '.';
    default: break;
    }
    // U+2552..U+256C: the mixed single and double corners, tees and crosses, three each.
    if (c >= 0x2552 && c <= 0x256C) return "lllkkkmmmjjjtttuuuwwwvvvnnn"[c - 0x2552];
    return 0;
}

int colour_count(Palette palette) { return palette == Palette::sixteen ? 16 : 8; }

// Pair numbers run over foreground and background; XOR with the base colours makes the
// base pair number 0.
int pair_of(int foreground, int background, Palette palette) {
    const PairColours base = base_colours(palette);
    return (foreground ^ base.foreground) + colour_count(palette) * (background ^ base.background);
}

}  // namespace

Palette palette_for(int colours, int pairs) {
    if (colours >= 16 && pairs >= 256) return Palette::sixteen;
    if (colours >= 8 && pairs >= 64) return Palette::eight;
    return Palette::none;
}

PairColours base_colours(Palette palette) {
    return {palette == Palette::sixteen ? BRIGHT_WHITE : WHITE, BLACK};
}

int pair_count(Palette palette) {
    if (palette == Palette::none) return 0;
    const int count = colour_count(palette);
    return count * count;
}

PairColours pair_colours(int pair, Palette palette) {
    const int count = colour_count(palette);
    const PairColours base = base_colours(palette);
    return {(pair % count) ^ base.foreground, (pair / count) ^ base.background};
}

int terminal_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8); }

CellStyle cell_style(std::uint8_t attribute, Palette palette, bool blink_state) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool bit7 = (attribute & 0x80) != 0;
    CellStyle style;
    switch (palette) {
    case Palette::sixteen: {
        int back = background;
        if (bit7) {
            if (blink_state) style.blink = true;
            else back |= 8;
        }
        style.pair = pair_of(terminal_colour(foreground), terminal_colour(back), palette);
        break;
    }
    case Palette::eight:
        // Bright foregrounds come as bold; bit 7 blinks, which the Linux console shows
        // as a bright background.
        style.bold = (foreground & 8) != 0;
        style.blink = bit7;
        style.pair = pair_of(terminal_colour(foreground & 7), terminal_colour(background), palette);
        break;
    case Palette::none:
        // A background with its red bit is a light one, as the monochrome mapping of the
        // program's own colours reads it; blue alone is the underline of a monochrome card.
        style.reverse = (attribute & 0x40) != 0;
        style.underline = (foreground & 7) == 1;
        style.bold = (foreground & 8) != 0;
        style.blink = bit7 && blink_state;
        break;
    }
    return style;
}

bool reads_as_monochrome(Palette palette) { return palette == Palette::none; }

bool reads_as_ega(Palette palette, bool linux_console) {
    // The Linux console has 8 colours but shows bright backgrounds through blink.
    return palette == Palette::sixteen || linux_console;
}

Glyph cell_glyph(std::uint8_t character, bool (*encodable)(char32_t code_point)) {
    if (character == 0x00 || character == 0xFF) return {U' ', false};
    const char32_t c = plat::cp437_to_unicode(character);
    if ((c >= 0x20 && c < 0x7F) || encodable == nullptr || encodable(c)) return {c, false};
    if (const char stand_in = line_drawing_stand_in(c)) return {static_cast<char32_t>(stand_in), true};
    return {U'?', false};
}

}  // namespace host
