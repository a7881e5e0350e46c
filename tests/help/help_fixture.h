// Small help files for the tests, and the simulated PC prepared for the viewer.
#pragma once
#include <string>

namespace help_fixture {

// A marker line for section n: form feed, blank, the section's character, blank, title, CR LF.
std::string marker(int n, const std::string& title);
// n text lines prefix1 .. prefixN, each ended by CR LF.
std::string lines(int n, const std::string& prefix);
// A fresh simulated PC and program state with F1 reaching the viewer, help not yet
// opened, whose program directory holds help as VOLTALLY.HLP (no file when empty).
void install(const std::string& help);

}  // namespace help_fixture
