// The start's decisions about the terminal, and the one look-up they need.
#include "platform/host/start_checks.h"

#include <curses.h>
#include <term.h>

#include "platform/printable.h"
#include "platform/usage_flags.h"

namespace host {

// Sorts a run by its arguments, NO_COLOR and TERM, and words the refusal when no screen can be
// had. An interactive start asks screen_problem first with a provisional usable type, and only
// after a failed opening has why_unusable look the terminal up through terminal_type. The look-up
// and the two description helpers share ncurses' global cur_term. In run_kind a long option
// returns at once while /A is only remembered, so "/A --help" is a long option.
RunKind run_kind(int argc, const char* const* argv) {
    bool unattended = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a == nullptr) continue;
        if ((a[0] == '-' && a[1] == '-') || plat::asks_for_usage(a)) return RunKind::long_option;
        // The switch letter is read with bit 5 cleared, so "/a" counts as "/A".
        if (a[0] == '/' && (a[1] & ~0x20) == 'A') unattended = true;
    }
    return unattended ? RunKind::unattended : RunKind::interactive;
}

bool terminal_colours_only(int argc, const char* const* argv, const char* no_color) {
    if (no_color == nullptr || no_color[0] == '\0') return false;
    // The last of /C and /M decides, as the start-up reads them.
    bool colour = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a == nullptr || a[0] != '/') continue;
        if ((a[1] & ~0x20) == 'C') colour = true;
        if ((a[1] & ~0x20) == 'M') colour = false;
    }
    // With NO_COLOR=1, "/C /M" gives true and "/M /C" gives false.
    return !colour;
}

TerminalType terminal_type(const char* term) {
    if (term == nullptr || *term == '\0') return TerminalType::unset;
    int error = 0;
    // The error pointer makes setupterm return on failure; given null it would print a message and
    // exit.
    if (setupterm(term, 1, &error) != OK) {
        return error == 1 ? TerminalType::no_cursor : TerminalType::unknown;  // 1: hard-copy
    }
    const char* cup = tigetstr("cup");
    const bool places_cursor = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';
    // Freed only after the test above, because cup points into this description.
    del_curterm(cur_term);
    return places_cursor ? TerminalType::usable : TerminalType::no_cursor;
}

const void* current_description() { return cur_term; }

// An unchanged cur_term was there before the attempt, so it is kept.
void release_description_unless(const void* before) {
    if (cur_term != nullptr && cur_term != before) del_curterm(cur_term);
}

TerminalType why_unusable(const char* term) {
    const TerminalType type = terminal_type(term);
    // Passing usable on would make screen_problem return an empty text, and start would carry on
    // without its terminal.
    return type == TerminalType::usable ? TerminalType::unknown : type;
}

std::string screen_problem(bool input_is_terminal, bool output_is_terminal, TerminalType type, const char* term) {
    if (!input_is_terminal) return "standard input is not a terminal";
    if (!output_is_terminal) return "standard output is not a terminal";
    char shown[plat::PRINTABLE_LIMIT * 4 + 8];
    plat::printable(term, shown, sizeof shown);
    switch (type) {
    case TerminalType::unset: return "TERM is not set, so the screen cannot be drawn";
    case TerminalType::unknown: return std::string("unknown terminal type \"") + shown + "\"";
    case TerminalType::no_cursor: return std::string("terminal type \"") + shown + "\" cannot place the cursor";
    case TerminalType::usable: break;
    }
    return {};
}

std::string refusal_line(const std::string& problem) {
    return "voltally: " + problem + "; use /A for an unattended run\n";
}

}  // namespace host
