// The Linux backend's start and end: the run's kind decides whether a terminal is
// opened, the drive letters are mapped, and the input side starts on what the
// terminal found; an output without the screen maps the drives alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/drives.h"
#include "platform/host/files_host.h"
#include "platform/host/guard.h"
#include "platform/host/keys.h"
#include "platform/host/signals.h"
#include "platform/host/start_checks.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"

namespace {

// The key sequences of the terminal's description, its interrupt, quit and suspend
// characters and its encoding; without a terminal none of them.
void start_input() {
    const bool terminal = host::terminal_present();
    host::input_start(terminal, host::terminal_found_modes(), host::terminal_utf8());
}

}  // namespace

namespace plat {

void start(int argc, char** argv) {
    host::set_stuck_record_place(host::stuck_record_directory);
    host::init_program_path(argc > 0 ? argv[0] : nullptr);
    const host::RunKind kind = host::run_kind(argc, argv);
    // The terminal's description is looked for in $HOME/.terminfo first.
    const bool input = isatty(STDIN_FILENO), output = isatty(STDOUT_FILENO);
    const bool on_terminal = kind != host::RunKind::long_option && input && output;
    const host::HiddenHome home = host::hide_home_that_does_not_answer(on_terminal);
    host::terminal_set_own_colours(host::terminal_colours_only(argc, argv, std::getenv("NO_COLOR")));
    if (kind == host::RunKind::interactive) {
        // A full-screen run that could not be seen would wait for keys nobody can
        // type: it is refused before anything else happens. Opening the terminal reads
        // its description, once; only a refusal looks again, to say why.
        const char* term = std::getenv("TERM");
        const bool unset = term == nullptr || *term == '\0';
        std::string problem = host::screen_problem(
            input, output, unset ? host::TerminalType::unset : host::TerminalType::usable, term);
        if (problem.empty()) {
            host::terminal_clear_video();
            host::install_signal_handlers(true);  // both are a terminal: no problem was found
            if (!host::terminal_open()) problem = host::screen_problem(true, true, host::why_unusable(term), term);
        }
        if (!problem.empty()) {
            std::fputs(host::refusal_line(problem).c_str(), stderr);
            std::exit(1);
        }
        host::init_drives();
        host::restore_home(home);
        start_input();
        return;
    }
    host::init_drives();
    if (kind == host::RunKind::long_option) {
        // The long options print and end; the terminal stays as it is.
        host::terminal_clear_video();
        host::install_signal_handlers(input && output);
        host::input_start(false, nullptr, true);
        return;
    }
    host::terminal_start(on_terminal);
    host::restore_home(home);
    start_input();
}

void start_without_screen(int argc, char** argv) {
    host::set_stuck_record_place(host::stuck_record_directory);
    host::init_program_path(argc > 0 ? argv[0] : nullptr);
    host::init_drives();
}

void exit_program(int code, const char* message) {
    host::terminal_end();
    if (message) std::fputs(message, stderr);
#if defined(__SANITIZE_ADDRESS__)
    // The leak check runs at the normal exit.
    std::exit(code);
#else
    // The streams are flushed and the process ends: the destructors of the modules'
    // states would only give back memory, reading pages of it that the run never
    // touched (about 300 cache lines in an unattended store).
    std::fflush(nullptr);
    _exit(code);
#endif
}

}  // namespace plat
