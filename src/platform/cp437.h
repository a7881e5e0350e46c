// Code page 437: the glyph of every byte as UTF-8, and the way back.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// The standard glyph of byte b as UTF-8 (0x00 and 0xFF give a blank).
const char* cp437_to_utf8(std::uint8_t b);

// The Unicode code point of the standard glyph of byte b.
char32_t cp437_to_unicode(std::uint8_t b);

// The byte whose glyph is code point c, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t c);

// One character of UTF-8 text: its code point and its length in bytes.
struct Utf8Char {
    char32_t code;
    std::size_t length;  // 0: the text starts no valid sequence
};
// The character at the start of the size bytes at text. Overlong forms, surrogates,
// code points past U+10FFFF and sequences cut short are invalid (length 0).
Utf8Char decode_utf8(const char* text, std::size_t size);

}  // namespace plat
