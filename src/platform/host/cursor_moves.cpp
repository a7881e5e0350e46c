// The shortest cursor move on a terminal, from its terminfo capabilities.
#include "platform/host/cursor_moves.h"

#include <curses.h>
#include <term.h>

namespace host {
namespace {

// A capability with one or two numeric parameters, formatted; "" when it is missing.
std::string formatted(const std::string& cap, int a) {
    if (cap.empty()) return {};
    const char* text = tiparm(cap.c_str(), a);
    return text != nullptr ? text : "";
}

std::string formatted(const std::string& cap, int a, int b) {
    if (cap.empty()) return {};
    const char* text = tiparm(cap.c_str(), a, b);
    return text != nullptr ? text : "";
}

// Steps of one column, repeated; "" when there is no such step. A step that is a
// printable character (a blank moving right) would write over the cell, and longer runs
// than four lose to every counted form, so neither is tried.
std::string repeated(const std::string& step, int count) {
    if (step.empty() || static_cast<unsigned char>(step[0]) >= 0x20 || count > 4) return {};
    std::string text;
    for (int i = 0; i < count; ++i) text += step;
    return text;
}

void keep_shorter(std::string& best, bool& found, const std::string& candidate) {
    if (candidate.empty()) return;
    if (!found || candidate.size() < best.size()) {
        best = candidate;
        found = true;
    }
}

}  // namespace

bool cursor_move(const CursorCapabilities& caps, int from_row, int from_column, int row, int column,
                 std::string& bytes) {
    bytes.clear();
    if (from_row == row && from_column == column) return true;
    bool found = false;
    keep_shorter(bytes, found, formatted(caps.cup, row, column));
    if (from_row == row) {
        keep_shorter(bytes, found, formatted(caps.hpa, column));
        if (column == 0) keep_shorter(bytes, found, caps.cr);
        const int left = from_column - column;
        if (left > 0) {
            keep_shorter(bytes, found, repeated(caps.cub1, left));
            keep_shorter(bytes, found, formatted(caps.cub, left));
        } else {
            keep_shorter(bytes, found, repeated(caps.cuf1, -left));
            keep_shorter(bytes, found, formatted(caps.cuf, -left));
        }
    }
    if (!found) bytes.clear();
    return found;
}

}  // namespace host
