// Number and text formatting: grouped digits, overlays and byte counts with units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/format.h"

namespace {

TEST(Formatting, ThousandsSeparators) {
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1000000001, "1,000,000,001"},
        {4294967295.0, "4,294,967,295"},
        {12000000000.0, "12,000,000,000"},
        {111669149670.0, "111,669,149,670"},         // 26 drives of 4,294,967,295
        {1000000000000.0, "1,000,000,000,000"},       // a fifth group
        {12000000000000.0, "12,000,000,000,000"},
        {9000000000000000.0, "9,000,000,000,000,000"}, // the largest exact total asked for
        {8999999999999999.0, "8,999,999,999,999,999"},
        {18446744073709551615.0, "18,446,744,073,709,551,615"},  // rounds to 2^64, shown as the top
        {1234.75, "1,234"},                           // a fraction is dropped, never rounded
    };
    for (const Case& c : cases) {
        char text[32];
        base::format_thousands(c.value, text);
        EXPECT_STREQ(text, c.text) << "value " << c.value;
    }
}

TEST(Formatting, ThousandsOverwritesAnOlderLongerText) {
    char text[32];
    std::memset(text, 'x', sizeof text);
    base::format_thousands(7, text);
    EXPECT_STREQ(text, "7");
}

TEST(Formatting, OverlayText) {
    struct Case { const char* target; const char* source; const char* result; };
    const Case cases[] = {
        {"x.yy", "1.32", "1.32"},
        {"x.yy", "1.32a", "1.32"},   // never lengthens the target
        {"x.yy", "9", "9.yy"},
        {"", "abc", ""},
        {"abc", "", "abc"},
        {"VOLTALLY.EXE", "dat", "datTALLY.EXE"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.target);
        const std::size_t length = std::strlen(c.target);
        base::overlay_text(buffer, c.source);
        EXPECT_STREQ(buffer, c.result) << c.target << " <- " << c.source;
        // Nothing after the terminator was touched.
        EXPECT_EQ(buffer[length + 1], '#') << c.target << " <- " << c.source;
    }
}

TEST(Formatting, OverlayNumber) {
    struct Case { int width; const char* target; int value; const char* result; };
    const Case cases[] = {
        {2, "xx", 5, "05"},
        {2, "xx", 100, "00"},
        {2, "xx", 95, "95"},
        {2, "x", 95, "9"},            // a one-character target takes the first digit only
        {2, "xx:yy", 7, "07:yy"},
        {4, "abcdef", 123, "0123ef"},
        {5, "abcdef", 32767, "32767f"},
        {5, "abcde", 42, "10042"},   // below 10000 the fifth digit is the added 1
        {1, "ab", 1234, "4b"},
        {2, "", 5, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.target);
        base::overlay_number(c.width, buffer, c.value);
        EXPECT_STREQ(buffer, c.result) << "width " << c.width << " value " << c.value;
    }
}

TEST(Formatting, OverlayNumberWritesNoTerminator) {
    char buffer[8] = {'a', 'b', 'c', 0, 'z', 'z', 'z', 0};
    base::overlay_number(2, buffer + 1, 42);
    EXPECT_EQ(std::string(buffer, 8), std::string("a42\0zzz\0", 8));
}

TEST(Formatting, ByteCountFallsBackToLargerUnits) {
    struct Case { double value; int room; const char* text; };
    const Case cases[] = {
        {4294967295.0, 13, "4,294,967,295"},          // the full count fits exactly
        {0, 13, "0"},
        {10000000000.0, 13, "10,000,000 KB"},         // 14 characters in full
        {12000000000000.0, 13, "12,000,000 MB"},
        {12345678901234.0, 13, "12,345,679 MB"},      // rounded to nearest
        {999999999999999.0, 13, "1,000,000 GB"},      // 999,999,999,999.999 KB too wide
        {18000000000000000.0, 13, "18,000,000 GB"},
        {18446744073709551615.0, 13, "18,446,744 TB"},
        {111669149670.0, 13, "111,669 MB"},           // 14 characters in KB still too wide
        {111669149670.0, 20, "111,669,149,670"},
        {111669149670.0, 14, "111,669,150 KB"},
        {1499999999.0, 12, "1,500,000 KB"},
        {1500000.0, 4, "2 MB"},                       // halves round up
        {1499999.0, 4, "1 MB"},
        {999999.0, 6, "1 MB"},                        // "1,000 KB" is 8 wide
    };
    for (const Case& c : cases) {
        char text[32];
        base::format_byte_count(c.value, c.room, text);
        EXPECT_STREQ(text, c.text) << "value " << c.value << " room " << c.room;
        EXPECT_LE(std::strlen(text), static_cast<std::size_t>(c.room))
            << "value " << c.value << " room " << c.room;
    }
}

}  // namespace

// The integer formatting writes what printf writes, halves (in their exact binary value)
// included; values it does not take go to printf.
TEST(Formatting, OneDecimalAsPrintfWritesIt) {
    const double values[] = {0, 0.05, 0.15, 0.25, 0.35, 1.45, 12.35, 99.95, 99.96, 100, 0.049999,
                             123456.75, 9999.95, 1e16 + 2, 4.5e15, -0.0, -1.25, 1e17, 1e300,
                             std::numeric_limits<double>::infinity(), std::nan("")};
    for (int width : {0, 5, 6, 12}) {
        for (double v : values) {
            char want[400], got[400];
            const int want_length = std::snprintf(want, sizeof want, "%*.1f", width, v);
            const int length = base::format_one_decimal(v, width, got, sizeof got);
            EXPECT_STREQ(got, want) << width << " " << v;
            EXPECT_EQ(length, want_length) << width << " " << v;
        }
    }
    char digits[32];
    EXPECT_EQ(base::format_decimal(0, 4, digits), 4);
    EXPECT_STREQ(digits, "   0");
    EXPECT_EQ(base::format_decimal(123456789012345678LL, 3, digits), 18);
    EXPECT_STREQ(digits, "123456789012345678");
}
