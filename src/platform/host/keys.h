// The terminal's input side: bytes from standard input become the console bytes
// DOS delivers and the reports of the mouse driver.
#pragma once

namespace host {

// Prepares decoding; with a terminal the key sequences come from its terminfo entry.
void input_start(bool terminal);

}  // namespace host
