// Small help files for the tests, the simulated PC prepared for the viewer, and the
// screens recorded at every key wait.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace help_fixture {

// A marker line for section n: form feed, blank, the section's character, blank, title, CR LF.
std::string marker(int n, const std::string& title);
// n text lines prefix1 .. prefixN, each ended by CR LF.
std::string lines(int n, const std::string& prefix);
// A fresh simulated PC and program state with F1 reaching the viewer, help not yet
// opened, whose program directory holds help as VOLTALLY.HLP (no file when empty).
void install(const std::string& help);

// A key to queue: (ascii, 0) or (0, scan).
struct Key { int ascii, scan; };
Key scan(int s);
Key ascii(int a);

// The screen as the user sees it.
struct Shot {
    std::vector<std::string> rows;                 // rows[r] for r = 1..25, UTF-8
    std::vector<std::vector<std::uint8_t>> attrs;  // attrs[r][c - 1]
};
Shot take();
// Text and attributes alike; first_row 2 leaves out the header clock where time passes.
::testing::AssertionResult same(const Shot& a, const Shot& b, int first_row = 1);
// Columns first..last of a recorded row.
std::string at(const Shot& s, int row, int first, int last);

struct Viewing {
    std::vector<Shot> before;  // before[i]: the screen when key i was read
    Shot after;                // once body returned or the keys ran out
    bool still_open = false;   // the keys ran out while the program waited
};
// Runs body with keys queued after any already queued, recording the screen at the
// first poll of each wait.
Viewing run_with(const std::vector<Key>& keys, const std::function<void()>& body);
// Every change of the countdown cell (column 80, row 25) during the last run_with,
// starting with what it held.
const std::vector<std::uint8_t>& countdown_cells();

}  // namespace help_fixture
