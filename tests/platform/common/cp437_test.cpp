// UTF-8 decoding into code points, as every reader of outside text uses it.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, OneCharacterAtATimeAndEveryInvalidFormRefused) {
    struct Case { std::string bytes; char32_t code; std::size_t length; };
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xBC", U'\u00FC', 2},                 // ü
        {"\xE2\x96\x91x", U'\u2591', 3},            // ░, the rest left for the next call
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},     // the last code point
        {"\xC0\xAF", 0, 0},                         // overlong "/"
        {"\xE0\x80\xAF", 0, 0},                     // overlong, three bytes
        {"\xF0\x80\x80\xAF", 0, 0},                 // overlong, four bytes
        {"\xED\xA0\x80", 0, 0},                     // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},                 // past U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},                             // a lone continuation byte
        {"\xC3", 0, 0},                             // cut short
        {"\xE2\x96", 0, 0},
        {"\xC3(", 0, 0},                            // no continuation byte
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        const plat::Utf8Char u = plat::decode_utf8(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(u.length, c.length) << "bytes " << testing::PrintToString(c.bytes);
        if (c.length != 0) {
            EXPECT_EQ(u.code, c.code) << "bytes " << testing::PrintToString(c.bytes);
        }
    }
}
