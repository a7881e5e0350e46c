// The start's decisions: which runs want a terminal, and the refusal of an interactive
// run that nobody could see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/start_checks.h"

namespace {

// Runs tput through the shell and takes exit status 0 as "the entry exists", so a machine without
// tput gives false as well. The term stands inside single quotes in the command and must hold no
// single quote of its own.
bool terminfo_entry_exists(const std::string& term) {
    return std::system(("tput -T '" + term + "' longname >/dev/null 2>&1").c_str()) == 0;
}

using host::RunKind;
using host::TerminalType;

// Each row is a command line without the program name. The rows fix the precedence: a long option
// wins over /A on either side of it, and /A counts at any position, in either case and with text
// after it.
TEST(StartChecks, RunKindFromTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        RunKind kind;
    };
    // The "/!" row guards the case folding: clearing bit 5 turns "a" (0x61) into "A" (0x41), but
    // "!" (0x21) into 0x01, which must not match.
    const Case cases[] = {
        {{}, RunKind::interactive},
        {{"C-F"}, RunKind::interactive},
        {{"/M", "/C"}, RunKind::interactive},
        {{"-E"}, RunKind::interactive},        // a single-dash range
        {{"/"}, RunKind::interactive},
        {{"/A"}, RunKind::unattended},
        {{"/a"}, RunKind::unattended},
        {{"C-D", "/Axyz"}, RunKind::unattended},
        {{"A"}, RunKind::interactive},         // a drive, not the switch
        {{"/!"}, RunKind::interactive},        // "!" with bit 5 cleared is no "A"
        {{"--list"}, RunKind::long_option},
        {{"--json"}, RunKind::long_option},
        {{"--bogus"}, RunKind::long_option},   // unknown long options are the core's to refuse
        {{"--"}, RunKind::long_option},
        {{"/A", "--help"}, RunKind::long_option},
        {{"--version", "/A"}, RunKind::long_option},
        {{"-h"}, RunKind::long_option},
        {{"/A", "-?"}, RunKind::long_option},
        {{"/?"}, RunKind::long_option},
        {{"-H"}, RunKind::interactive},        // the range C-H, as "c-h" is
        {{"c-h"}, RunKind::interactive},
    };
    for (const Case& c : cases) {
        // Builds the array as main receives it, with the program name first and a null pointer
        // last. The null is not counted, hence size() - 1 below: {"/A", "--help"} makes four
        // elements and an argc of 3.
        std::vector<const char*> argv = {"voltally"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(nullptr);
        // The joined arguments only label a failure, since the rows have no names.
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        EXPECT_EQ(host::run_kind(static_cast<int>(argv.size()) - 1, argv.data()), c.kind) << line;
    }
    // argv[0] is the program, never a switch.
    const char* only_program[] = {"/A", nullptr};
    // A scan that began at index 0 would find "/A" here and answer unattended.
    EXPECT_EQ(host::run_kind(1, only_program), RunKind::interactive);
}

// The answer is true when no_color is a non-empty string and the last of /C and /M, if either is
// given, is not /C. The value itself does not matter, so "0" counts like "1"; without it even /M
// gives false.
TEST(StartChecks, NoColorKeepsTheTerminalsOwnColoursUnlessColourIsAsked) {
    // A null no_color stands for an unset variable. It is passed as an argument, so the test
    // leaves the environment alone.
    struct Case { const char* no_color; std::vector<const char*> args; bool own_colours; };
    const Case cases[] = {
        {nullptr, {}, false}, {"", {}, false}, {"1", {}, true}, {"0", {"C-F"}, true},
        {"1", {"/M"}, true}, {"1", {"/C"}, false}, {"1", {"/c", "/A"}, false},
        {"1", {"/C", "/M"}, true}, {"1", {"/M", "/C"}, false}, {nullptr, {"/M"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"voltally"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back(nullptr);
        EXPECT_EQ(host::terminal_colours_only(static_cast<int>(argv.size()) - 1, argv.data(), c.no_color),
                  c.own_colours)
            << (c.no_color ? c.no_color : "unset") << " with " << c.args.size() << " arguments";
    }
}

// The rows also fix the order of the checks: with input, output and TERM all wrong, the line names
// standard input alone.
TEST(StartChecks, RefusalNamesTheCauseAndTheUnattendedSwitch) {
    struct Case {
        bool input, output;
        TerminalType type;
        const char* term;
        const char* line;  // "" when the run goes ahead
    };
    const Case cases[] = {
        {true, true, TerminalType::usable, "xterm", ""},
        {false, true, TerminalType::usable, "xterm",
         "voltally: standard input is not a terminal; use /A for an unattended run\n"},
        {false, false, TerminalType::unset, nullptr,
         "voltally: standard input is not a terminal; use /A for an unattended run\n"},
        {true, false, TerminalType::usable, "xterm",
         "voltally: standard output is not a terminal; use /A for an unattended run\n"},
        {true, true, TerminalType::unset, nullptr,
         "voltally: TERM is not set, so the screen cannot be drawn; use /A for an unattended run\n"},
        {true, true, TerminalType::unknown, "vt999",
         "voltally: unknown terminal type \"vt999\"; use /A for an unattended run\n"},
        {true, true, TerminalType::no_cursor, "dumb",
         "voltally: terminal type \"dumb\" cannot place the cursor; use /A for an unattended run\n"},
        // TERM is echoed with its control bytes visible: it cannot switch the terminal.
        {true, true, TerminalType::unknown, "x\033[?1049h\n",
         "voltally: unknown terminal type \"x\\033[?1049h\\n\"; use /A for an unattended run\n"},
    };
    for (const Case& c : cases) {
        // An empty problem means the run may start, so refusal_line is called only when there is
        // something to refuse.
        const std::string problem = host::screen_problem(c.input, c.output, c.type, c.term);
        const std::string line = problem.empty() ? "" : host::refusal_line(problem);
        EXPECT_EQ(line, c.line);
    }
    // A long TERM is cut, so the line stays one line of bounded length.
    const std::string long_term(5000, 'x');
    // The 5000 characters far exceed the 400 allowed for the whole line, so an uncut name would
    // fail the check.
    const std::string line =
        host::refusal_line(host::screen_problem(true, true, TerminalType::unknown, long_term.c_str()));
    EXPECT_LT(line.size(), 400u);
    // find gives the first newline, so its being the last character proves there is exactly one.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(StartChecks, TerminalTypeFromTheTerminfoDatabase) {
    // The answers below depend on the machine's terminfo database, so a machine lacking these
    // entries skips the test instead of failing it.
    if (!terminfo_entry_exists("xterm") || !terminfo_entry_exists("dumb"))
        GTEST_SKIP() << "no terminfo entries for xterm and dumb on this machine";
    EXPECT_EQ(host::terminal_type("xterm"), TerminalType::usable);
    EXPECT_EQ(host::terminal_type("dumb"), TerminalType::no_cursor);
    EXPECT_EQ(host::terminal_type("no-such-terminal-type"), TerminalType::unknown);
    // An empty name is treated like a missing one; it is not looked up and reported as unknown.
    EXPECT_EQ(host::terminal_type(""), TerminalType::unset);
    EXPECT_EQ(host::terminal_type(nullptr), TerminalType::unset);
}

}  // namespace
