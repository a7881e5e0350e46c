// Number and text formatting shared by the whole program.
#include "base/format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace base {

void format_thousands(double value, char* text) {
    // Whole counts only; a double holds every byte count exactly up to 2^53, far
    // beyond any sum of drives, and the conversion truncates as the groups did.
    std::uint64_t rest = value >= 18446744073709551616.0 ? UINT64_MAX
                         : value > 0                    ? static_cast<std::uint64_t>(value)
                                                        : 0;
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);

    char* out = text;
    for (int i = count - 1; i >= 0; --i) {
        *out++ = digits[i];
        if (i > 0 && i % 3 == 0) *out++ = ',';
    }
    *out = '\0';
}

void overlay_text(char* target, const char* source) {
    while (*source != '\0' && *target != '\0') *target++ = *source++;
}

void overlay_number(int width, char* target, int value) {
    if (width < 1) return;
    if (width > 5) width = 5;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value < 10000 ? value + 10000 : value);
    // Five digits for every value up to 32767; the last width of them are written.
    const int length = static_cast<int>(std::strlen(digits));
    overlay_text(target, digits + (length > width ? length - width : 0));
}

void format_byte_count(double value, int room, char* text) {
    format_thousands(value, text);
    if (static_cast<int>(std::strlen(text)) <= room) return;

    static const char* const units[] = {" KB", " MB", " GB", " TB"};
    double divisor = 1000.0;
    for (const char* unit : units) {
        format_thousands(value / divisor + 0.5, text);
        std::strcat(text, unit);
        if (static_cast<int>(std::strlen(text)) <= room) return;
        divisor *= 1000.0;
    }
    // Nothing fits: the terabyte text stands, the widest field the program needs.
}

// The table writes some 130 figures a draw, and this is a tenth of printf's cost.
int format_decimal(long long value, int width, char* text) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    int length = 0;
    for (int pad = width - count; pad > 0; --pad) text[length++] = ' ';
    while (count > 0) text[length++] = digits[--count];
    text[length] = '\0';
    return length;
}

// Ten times a double is exact in a long double of 64 mantissa bits, and rounding that
// to an integer in the default mode rounds half to even, which is what printf does with
// the exact binary value; what is negative, not finite or too large for the integer
// goes to printf itself (as does a width the text cannot hold). Without printf's
// floating-point conversion a run's survey uses none of its code.
static_assert(std::numeric_limits<long double>::digits >= 64, "ten times a double must be exact");
int format_one_decimal(double value, int width, char* text, std::size_t size) {
    if (!(value >= 0 && value < 1e17) || std::signbit(value) || width < 0 || width > 30 || size < 32)
        return std::snprintf(text, size, "%*.1f", width, value);
    const auto tenths = static_cast<long long>(std::nearbyint(static_cast<long double>(value) * 10));
    const int length = format_decimal(tenths / 10, width - 2, text);
    text[length] = '.';
    text[length + 1] = static_cast<char>('0' + tenths % 10);
    text[length + 2] = '\0';
    return length + 2;
}

}  // namespace base
