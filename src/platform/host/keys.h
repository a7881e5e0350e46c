// The terminal's input side: bytes from standard input become the console bytes
// DOS delivers and the reports of the mouse driver.
#pragma once
#include <termios.h>

namespace host {

// Gives the input its initial state. With a terminal the key sequences come from its
// terminfo entry, and found (its modes before the program changed them) names the
// interrupt, quit and suspend characters (none without a terminal: found is nullptr);
// utf8: the terminal sends UTF-8.
void input_start(bool terminal, const termios* found, bool utf8);

}  // namespace host
