// How PC text cells show on a terminal: attribute bytes as colour pairs and attributes for
// each class of terminal, code page 437 bytes as glyphs. Pure: no terminal is touched.
#pragma once
#include <cstdint>

namespace host {

// What the terminal can show: no colours, 8 colours (bright as bold), or 16 and more.
enum class Palette { none, eight, sixteen };

// The palette of a terminal with the given numbers of colours and colour pairs.
Palette palette_for(int colours, int pairs);

// Two terminal colour numbers (0-15, RGB order as the terminal counts them).
struct PairColours {
    int foreground, background;
    friend bool operator==(const PairColours&, const PairColours&) = default;
};

// The colours of pair 0, which ncurses goes back to after every update: those of the
// summary's frame and header clock (bright white on black, plain white where bright needs
// bold), so that the clock's tick needs no colour change at all.
PairColours base_colours(Palette palette);

// The number of colour pairs the mapping uses (pair 0 included); 0 without colours.
int pair_count(Palette palette);

// The colours of pair number pair (0 to pair_count - 1).
PairColours pair_colours(int pair, Palette palette);

// The terminal's colour number of a PC colour number (PC colours are BGR, the terminal's RGB).
int terminal_colour(int pc);

// How an attribute byte shows: a colour pair and the terminal attributes.
struct CellStyle {
    int pair = 0;
    bool bold = false, blink = false, reverse = false, underline = false;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The style of a PC attribute. blink_state: bit 7 blinks (true) or brightens the background.
CellStyle cell_style(std::uint8_t attribute, Palette palette, bool blink_state);

// What the PC's video queries answer on this terminal, so that the program detects the
// display class that fits it: monochrome without colours, EGA where bright backgrounds show.
bool reads_as_monochrome(Palette palette);
bool reads_as_ega(Palette palette, bool linux_console);

// A glyph for a cell: a code point, or a letter of the VT100 line-drawing set.
struct Glyph {
    char32_t code_point;
    bool line_drawing;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// The glyph of a code page 437 byte. encodable tells whether the terminal's character set
// has a code point; nullptr means it has them all (UTF-8). What it lacks is drawn from the
// line-drawing set where that has a stand-in (double lines as single ones), else as "?".
Glyph cell_glyph(std::uint8_t character, bool (*encodable)(char32_t code_point));

}  // namespace host
