// Number and text formatting shared by the whole program.
#pragma once
#include <cstddef>

namespace base {

// Digits of a non-negative whole number grouped by ","; text needs 32 bytes.
void format_thousands(double value, char* text);
// Writes source over the start of target without lengthening it; never writes a NUL.
void overlay_text(char* target, const char* source);
// The last width (1..5) digits of value (0..32767), zero-padded, over target.
void overlay_number(int width, char* target, int value);
// A byte count for a field of room cells: the full count with separators while it
// fits, else in thousands " KB", millions " MB", 10^9 " GB", 10^12 " TB".
// text needs 32 bytes.
void format_byte_count(double value, int room, char* text);
// The decimal digits of value (0 or more) right-aligned in width cells, as "%*lld"
// writes them; returns the length. text needs width + 1 and at least 21 bytes.
int format_decimal(long long value, int width, char* text);
// value as "%*.1f" with width writes it into text of size bytes; returns the length.
int format_one_decimal(double value, int width, char* text, std::size_t size);

}  // namespace base
