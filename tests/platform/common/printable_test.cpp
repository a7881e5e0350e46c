// Outside text echoed on standard error: control bytes become visible escapes.
#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

TEST(Printable, ControlBytesBecomeVisibleEscapes) {
    struct Case { const char* text; const char* shown; };
    const Case cases[] = {
        {"plain /mnt/data", "plain /mnt/data"},
        {"\033[?1049h", "\\033[?1049h"},
        {"a\x7f" "b", "a\\x7fb"},
        {"line\nnext\ttab", "line\\nnext\\ttab"},
        {"back\\slash", "back\\\\slash"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays readable
        {"", ""},
        // The 8-bit controls as bytes (CSI erases the screen, OSC sets the title)...
        {"/mnt/a\x9b" "2J", "/mnt/a\\x9b2J"},
        {"\x9d" "0;owned\x9c", "\\x9d0;owned\\x9c"},
        {"\x80\x9f", "\\x80\\x9f"},
        // ... and as the code points U+0080-U+009F in UTF-8.
        {"/mnt/\xc2\x9b" "2J", "/mnt/\\u009b2J"},
        {"\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
        // Characters whose UTF-8 holds bytes 0x80-0x9F stay as they are.
        {"\xc2\xa0\xc4\x80\xc5\x90\xe2\x82\xac\xf0\x9f\x98\x80", "\xc2\xa0\xc4\x80\xc5\x90\xe2\x82\xac\xf0\x9f\x98\x80"},
        // Stray bytes above 0x9F stay; a sequence cut short leaves its continuation.
        {"\xe9t\xe9", "\xe9t\xe9"},
        {"\xe2\x9b", "\xe2\\x9b"},
    };
    for (const Case& c : cases) {
        char out[1024];
        EXPECT_STREQ(plat::printable(c.text, out, sizeof out), c.shown) << "text " << c.text;
    }
}

TEST(Printable, LongValuesAreCutAndSmallBuffersNeverOverrun) {
    const std::string long_text(500, 'x');
    char out[1024];
    EXPECT_EQ(std::string(plat::printable(long_text.c_str(), out, sizeof out)),
              std::string(plat::PRINTABLE_LIMIT, 'x') + "...");
    // A character that would cross the limit ends the text there.
    const std::string wide = std::string(plat::PRINTABLE_LIMIT - 1, 'y') + "\xc4\x80z";
    const std::string shown = plat::printable(wide.c_str(), out, sizeof out);
    EXPECT_EQ(shown.substr(0, plat::PRINTABLE_LIMIT - 1), std::string(plat::PRINTABLE_LIMIT - 1, 'y'));
    EXPECT_EQ(shown.substr(plat::PRINTABLE_LIMIT - 1), "\xc4\x80...");
    char small[6];
    EXPECT_STREQ(plat::printable("\033\033", small, sizeof small), "\\033");
    EXPECT_STREQ(plat::printable(nullptr, small, sizeof small), "");
}
