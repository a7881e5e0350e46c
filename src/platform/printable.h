// Outside text made safe to echo on a terminal: messages on standard error quote values
// from the environment and the file system, which may carry escape sequences.
#pragma once
#include <cstddef>

namespace plat {

// The longest value echoed; the rest is cut and marked with "...".
constexpr std::size_t PRINTABLE_LIMIT = 200;

// Copies text into out (size bytes, NUL-terminated) with control bytes shown as visible
// escapes ("\033", "\x7f", "\n", the 8-bit controls as "\x9b"), the control code
// points U+0080-U+009F as "\u009b", cut after PRINTABLE_LIMIT bytes of text. Other
// UTF-8 stays as it is. Returns out.
const char* printable(const char* text, char* out, std::size_t size);

}  // namespace plat
