// The display mapping from tables: PC attributes as terminal colours and attributes for
// each display class on terminals of 8, 16 and 256 colours and none, and glyphs.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/host/display_map.h"

namespace {

using host::CellStyle;
using host::Palette;
using host::PairColours;

// How one attribute must look: terminal colours (-1: no colours at all) and attributes.
struct Look {
    std::uint8_t attribute;
    int foreground, background;
    bool bold, blink, reverse, underline;
};

std::string described(const CellStyle& style, Palette palette) {
    char text[96];
    const PairColours c = palette == Palette::none ? PairColours{-1, -1} : host::pair_colours(style.pair, palette);
    std::snprintf(text, sizeof text, "fg %d bg %d%s%s%s%s", c.foreground, c.background, style.bold ? " bold" : "",
                  style.blink ? " blink" : "", style.reverse ? " reverse" : "", style.underline ? " underline" : "");
    return text;
}

std::string described(const Look& look) {
    CellStyle style;
    style.bold = look.bold;
    style.blink = look.blink;
    style.reverse = look.reverse;
    style.underline = look.underline;
    char text[96];
    std::snprintf(text, sizeof text, "fg %d bg %d%s%s%s%s", look.foreground, look.background,
                  style.bold ? " bold" : "", style.blink ? " blink" : "", style.reverse ? " reverse" : "",
                  style.underline ? " underline" : "");
    return text;
}

// A terminal, the display class the program detects on it (or is told with /C or /M),
// and how the attributes of that class look there.
struct Display {
    const char* what;
    int colours, pairs;
    int display_class;  // 0 monochrome, 3 colour, 7 EGA/VGA
    std::vector<Look> looks;
};

// The blink state that the start-up leaves for each class: bright backgrounds for the
// monochrome and EGA classes, blinking for class 3.
bool blink_state_of(int display_class) { return display_class == 3; }

TEST(DisplayMap, AttributesForEachClassAndColourCount) {
    // Terminal colours are RGB: PC red 4 is terminal 1, PC blue 1 is terminal 4.
    const std::vector<Look> many_colours_ega = {
        {0x07, 7, 0, false, false, false, false},   {0x0F, 15, 0, false, false, false, false},
        {0x4F, 15, 1, false, false, false, false},  {0x1F, 15, 4, false, false, false, false},
        {0x1E, 11, 4, false, false, false, false},  {0x7A, 10, 7, false, false, false, false},
        {0xF0, 0, 15, false, false, false, false},  {0x9F, 15, 12, false, false, false, false},
        {0xE1, 4, 11, false, false, false, false},  {0x00, 0, 0, false, false, false, false},
        {0x08, 8, 0, false, false, false, false},   {0x61, 4, 3, false, false, false, false},
    };
    const std::vector<Look> many_colours_cga = {
        {0x0F, 15, 0, false, false, false, false},  {0x4F, 15, 1, false, false, false, false},
        {0xF0, 0, 7, false, true, false, false},    {0x9F, 15, 4, false, true, false, false},
    };
    // What monochrome attributes (after the program's own mapping) look like in colour.
    const std::vector<Look> many_colours_mono = {
        {0x07, 7, 0, false, false, false, false},   {0x0F, 15, 0, false, false, false, false},
        {0x70, 0, 7, false, false, false, false},   {0x78, 8, 7, false, false, false, false},
    };
    const std::vector<Look> eight_colours_cga = {
        {0x07, 7, 0, false, false, false, false},   {0x0F, 7, 0, true, false, false, false},
        {0x4F, 7, 1, true, false, false, false},    {0x1E, 3, 4, true, false, false, false},
        {0xF0, 0, 7, false, true, false, false},    {0x08, 0, 0, true, false, false, false},
    };
    // The Linux console answers as EGA: bit 7 still goes out as blink, which the console
    // shows as a bright background.
    const std::vector<Look> eight_colours_ega = {
        {0xF0, 0, 7, false, true, false, false},    {0x9F, 7, 4, true, true, false, false},
    };
    const std::vector<Look> eight_colours_mono = {
        {0x70, 0, 7, false, false, false, false},   {0x78, 0, 7, true, false, false, false},
    };
    const std::vector<Look> no_colours = {
        {0x07, -1, -1, false, false, false, false}, {0x0F, -1, -1, true, false, false, false},
        {0x70, -1, -1, false, false, true, false},  {0x78, -1, -1, true, false, true, false},
        {0x01, -1, -1, false, false, false, true},  {0x09, -1, -1, true, false, false, true},
        // The critical-error prompt writes its colour raw, even on a monochrome display.
        {0x4F, -1, -1, true, false, true, false},
        {0x87, -1, -1, false, false, false, false},  // bit 7 brightens, which shows as nothing
    };
    const Display displays[] = {
        {"256 colours, EGA", 256, 65536, 7, many_colours_ega},
        {"16 colours, EGA", 16, 256, 7, many_colours_ega},
        {"256 colours, /C", 256, 65536, 3, many_colours_cga},
        {"16 colours, /C", 16, 256, 3, many_colours_cga},
        {"256 colours, /M", 256, 65536, 0, many_colours_mono},
        {"16 colours, /M", 16, 256, 0, many_colours_mono},
        {"8 colours", 8, 64, 3, eight_colours_cga},
        {"8 colours, Linux console", 8, 64, 7, eight_colours_ega},
        {"8 colours, /M", 8, 64, 0, eight_colours_mono},
        {"16 colours but 64 pairs", 16, 64, 3, eight_colours_cga},
        {"no colours", 0, 0, 0, no_colours},
        {"8 colours but 16 pairs", 8, 16, 0, no_colours},
    };
    for (const Display& d : displays) {
        SCOPED_TRACE(d.what);
        const Palette palette = host::palette_for(d.colours, d.pairs);
        for (const Look& look : d.looks) {
            const CellStyle style = host::cell_style(look.attribute, palette, blink_state_of(d.display_class));
            EXPECT_EQ(described(style, palette), described(look)) << "attribute " << std::hex << int(look.attribute);
        }
    }
}

TEST(DisplayMap, DetectedClassFitsTheTerminal) {
    struct Case {
        const char* what;
        int colours, pairs;
        bool linux_console;
        bool monochrome, ega;
    };
    const Case cases[] = {
        {"256 colours", 256, 65536, false, false, true}, {"16 colours", 16, 256, false, false, true},
        {"8 colours", 8, 64, false, false, false},       {"Linux console", 8, 64, true, false, true},
        {"no colours", 0, 0, false, true, false},        {"too few pairs", 8, 8, false, true, false},
    };
    for (const Case& c : cases) {
        const Palette palette = host::palette_for(c.colours, c.pairs);
        EXPECT_EQ(host::reads_as_monochrome(palette), c.monochrome) << c.what;
        EXPECT_EQ(host::reads_as_ega(palette, c.linux_console), c.ega) << c.what;
    }
}

TEST(DisplayMap, PairsCoverEveryColourCombinationOnceWithTheFrameColoursAsPairZero) {
    for (Palette palette : {Palette::eight, Palette::sixteen}) {
        const int count = palette == Palette::sixteen ? 16 : 8;
        SCOPED_TRACE(count);
        ASSERT_EQ(host::pair_count(palette), count * count);
        std::set<std::pair<int, int>> seen;
        for (int pair = 0; pair < host::pair_count(palette); ++pair) {
            const PairColours c = host::pair_colours(pair, palette);
            EXPECT_TRUE(c.foreground >= 0 && c.foreground < count && c.background >= 0 && c.background < count);
            seen.insert({c.foreground, c.background});
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(count * count));
        EXPECT_EQ(host::pair_colours(0, palette), host::base_colours(palette));
        // The frame and clock colour 0Fh is pair 0 itself on many colours, and pair 0
        // with bold on eight: a clock tick changes no colour.
        const CellStyle frame = host::cell_style(0x0F, palette, false);
        EXPECT_EQ(frame.pair, 0);
        EXPECT_EQ(frame.bold, palette == Palette::eight);
    }
    EXPECT_EQ(host::pair_count(Palette::none), 0);
}

TEST(DisplayMap, TerminalColourNumbersSwapRedAndBlue) {
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(host::terminal_colour(pc), expected[pc]) << "PC colour " << pc;
}

bool ascii_only(char32_t c) { return c < 0x80; }
bool latin1(char32_t c) { return c < 0x100; }

TEST(DisplayMap, Glyphs) {
    struct Case {
        const char* what;
        std::uint8_t byte;
        bool (*encodable)(char32_t);
        host::Glyph glyph;
    };
    const Case cases[] = {
        {"letter", 'A', nullptr, {U'A', false}},
        {"letter, ASCII locale", 'A', ascii_only, {U'A', false}},
        {"NUL shows blank", 0x00, nullptr, {U' ', false}},
        {"hard space shows blank", 0xFF, ascii_only, {U' ', false}},
        {"smiley", 0x01, nullptr, {U'\u263A', false}},
        {"smiley without it", 0x01, ascii_only, {U'?', false}},
        {"double line", 0xCD, nullptr, {U'\u2550', false}},
        {"double line drawn single", 0xCD, ascii_only, {U'q', true}},
        {"corner", 0xDA, latin1, {U'l', true}},
        {"mixed corner", 0xD5, ascii_only, {U'l', true}},
        {"mixed cross", 0xD8, ascii_only, {U'n', true}},
        {"shade", 0xB0, ascii_only, {U'h', true}},
        {"block", 0xDB, ascii_only, {U'0', true}},
        {"square without stand-in", 0xFE, ascii_only, {U'?', false}},
        {"accented letter in Latin-1", 0x82, latin1, {U'\u00E9', false}},
        {"middle dot in Latin-1", 0xFA, latin1, {U'\u00B7', false}},
        {"middle dot in ASCII", 0xFA, ascii_only, {U'~', true}},
        {"pound in ASCII", 0x9C, ascii_only, {U'}', true}},
        {"arrow in ASCII", 0x1A, ascii_only, {U'+', true}},
        {"house", 0x7F, nullptr, {U'\u2302', false}},
    };
    for (const Case& c : cases) {
        const host::Glyph g = host::cell_glyph(c.byte, c.encodable);
        EXPECT_EQ(g.code_point, c.glyph.code_point) << c.what;
        EXPECT_EQ(g.line_drawing, c.glyph.line_drawing) << c.what;
    }
}

}  // namespace
