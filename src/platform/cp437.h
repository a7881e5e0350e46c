// Code page 437: the glyph of every byte as UTF-8, and the way back.
#pragma once
#include <cstdint>

namespace plat {

// The standard glyph of byte b as UTF-8 (0x00 and 0xFF give a blank).
const char* cp437_to_utf8(std::uint8_t b);

// The Unicode code point of the standard glyph of byte b.
char32_t cp437_to_unicode(std::uint8_t b);

// The byte whose glyph is code point c, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t c);

}  // namespace plat
