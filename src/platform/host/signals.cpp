// Signals on the real terminal. The handlers touch only what is safe in a signal
// handler: write(), tcsetattr(), sigaction(), sigprocmask() and raise(), with strings
// prepared before.
#include "platform/host/signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace host {
namespace {

// Signals whose default action ends the process (the real-time ones are added at
// installation): each restores the terminal first and then ends the process as the
// signal would.
constexpr int ENDING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

struct SignalState {
    int pipe_fds[2] = {-1, -1};
    char reset_text[512] = {};
    std::size_t reset_length = 0;
    char resume_text[512] = {};
    std::size_t resume_length = 0;
    termios found_modes{};
    termios program_modes{};
    volatile sig_atomic_t terminal_prepared = 0;
    volatile sig_atomic_t repaint_requested = 0;
    // While another program has the terminal (or after the end) it is not in the
    // program's modes: a handler then neither restores nor takes it back.
    volatile sig_atomic_t handed_over = 0;
    // Signals ignored when the program started (nohup, a background job of a shell
    // without job control) stay ignored; looked at as each one is first set.
    bool noted[NSIG] = {};
    bool ignored_at_start[NSIG] = {};
    // The signals whose disposition the program changed, and so gives back to a helper.
    bool changed[NSIG] = {};
    bool terminal_handlers = false;
};

SignalState state;

void write_all(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void wake_poll() {
    if (state.pipe_fds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(state.pipe_fds[1], &byte, 1);
    }
}

void restore_terminal() {
    if (!state.terminal_prepared || state.handed_over) return;
    write_all(state.reset_text, state.reset_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &state.found_modes);
}

// Installed with SA_RESETHAND and SA_NODEFER: the default action is back when the
// handler runs, and raising the signal again lets it act at once, so the process ends
// with the status (and core file) the signal gives. A fault raised again here
// repeats on return as well.
void on_end(int sig) {
    restore_terminal();
    raise(sig);
}

void on_stop(int sig) {
    const int saved_errno = errno;
    restore_terminal();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Continued: take the terminal back; the screen and the cursor follow at the next
    // flush.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
    if (state.terminal_prepared && !state.handed_over) {
        tcsetattr(STDIN_FILENO, TCSANOW, &state.program_modes);
        write_all(state.resume_text, state.resume_length);
    }
    state.repaint_requested = 1;
    wake_poll();
    errno = saved_errno;
}

void on_repaint(int) {
    const int saved_errno = errno;
    state.repaint_requested = 1;
    wake_poll();
    errno = saved_errno;
}

// Sets sig's disposition unless it was ignored at start. The first time, the one call
// that sets it also returns the one found; an ignored one is then put back. Signals
// are held off meanwhile (see install_all), and a pending signal set to be ignored
// again is discarded, so an ignored signal is never acted on.
void install(int sig, void (*handler)(int), int flags) {
    if (sig <= 0 || sig >= NSIG || state.ignored_at_start[sig]) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    struct sigaction found {};
    if (sigaction(sig, &action, state.noted[sig] ? nullptr : &found) != 0) return;
    if (!state.noted[sig]) {
        state.noted[sig] = true;
        if (found.sa_handler == SIG_IGN) {
            state.ignored_at_start[sig] = true;
            sigaction(sig, &found, nullptr);
            return;
        }
    }
    state.changed[sig] = true;
}

void install_ending(int sig) { install(sig, on_end, SA_RESETHAND | SA_NODEFER); }

// The file-size limit's signal is set whatever it was at start: it is noted as found.
void ignore_file_size_signal() {
    struct sigaction ignore {}, found {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGXFSZ, &ignore, state.noted[SIGXFSZ] ? nullptr : &found) != 0) return;
    if (!state.noted[SIGXFSZ]) {
        state.noted[SIGXFSZ] = true;
        state.ignored_at_start[SIGXFSZ] = found.sa_handler == SIG_IGN;
    }
    state.changed[SIGXFSZ] = true;
}

void set_file_size_signal_as_found() {
    if (!state.noted[SIGXFSZ]) return;
    signal(SIGXFSZ, state.ignored_at_start[SIGXFSZ] ? SIG_IGN : SIG_DFL);
}

// The handlers that restore the terminal, with every signal held off while they are
// set.
void install_terminal_handlers() {
    sigset_t all, saved;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved);
    for (int sig : ENDING_SIGNALS) install_ending(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_ending(sig);
    install(SIGTSTP, on_stop, SA_RESTART);
    install(SIGCONT, on_repaint, SA_RESTART);
    install(SIGWINCH, on_repaint, SA_RESTART);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    state.terminal_handlers = true;
}

}  // namespace

void install_signal_handlers(bool on_terminal) {
    // At the file-size limit a write then fails with its reason (EFBIG), which the
    // program reports, instead of ending it.
    ignore_file_size_signal();
    // Without a terminal every other signal's default action is what its handler
    // would do: there are no modes to restore and no screen to repaint, and no wait
    // for keys to wake.
    if (!on_terminal) return;
    if (state.pipe_fds[0] < 0 && pipe2(state.pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        state.pipe_fds[0] = state.pipe_fds[1] = -1;
    }
    if (!state.terminal_handlers) install_terminal_handlers();
}

void restore_found_signals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!state.changed[sig]) continue;
        if (sig == SIGXFSZ && state.ignored_at_start[SIGXFSZ]) signal(SIGXFSZ, SIG_IGN);
        else sigaction(sig, &standard, nullptr);
    }
}

int signal_pipe_fd() { return state.pipe_fds[0]; }

void drain_signal_pipe() {
    char buffer[64];
    while (state.pipe_fds[0] >= 0 && read(state.pipe_fds[0], buffer, sizeof buffer) > 0) {
    }
}

void prepare_terminal_restore(const char* reset, const char* resume, const termios& found,
                              const termios& program) {
    state.terminal_prepared = 0;
    state.reset_length = std::min(std::strlen(reset), sizeof state.reset_text);
    std::memcpy(state.reset_text, reset, state.reset_length);
    state.resume_length = std::min(std::strlen(resume), sizeof state.resume_text);
    std::memcpy(state.resume_text, resume, state.resume_length);
    state.found_modes = found;
    state.program_modes = program;
    state.terminal_prepared = 1;
}

void set_terminal_handed_over(bool over) { state.handed_over = over ? 1 : 0; }

bool take_repaint_request() {
    if (!state.repaint_requested) return false;
    state.repaint_requested = 0;
    return true;
}

void terminal_signals_during_wait(bool waiting) {
    if (!state.terminal_prepared || state.handed_over || (state.found_modes.c_lflag & ISIG) == 0) return;
    termios modes = state.program_modes;
    if (waiting) modes.c_lflag |= ISIG;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void ignore_interrupts(bool ignore) {
    if (ignore) {
        install(SIGINT, SIG_IGN, 0);
        install(SIGQUIT, SIG_IGN, 0);
        // The command inherits the file-size limit's signal as the program found it.
        set_file_size_signal_as_found();
    } else {
        install_ending(SIGINT);
        install_ending(SIGQUIT);
        ignore_file_size_signal();
    }
}

}  // namespace host
