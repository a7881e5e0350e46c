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
    char small[6];
    EXPECT_STREQ(plat::printable("\033\033", small, sizeof small), "\\033");
    EXPECT_STREQ(plat::printable(nullptr, small, sizeof small), "");
}
