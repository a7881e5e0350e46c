// Signals on the real terminal. The handlers touch only what is safe in a signal
// handler: write(), tcsetattr(), _exit() and raise(), with strings prepared before.
#include "platform/host/signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace host {
namespace {

int pipe_fds[2] = {-1, -1};
char reset_text[512];
std::size_t reset_length = 0;
char resume_text[512];
std::size_t resume_length = 0;
termios found_modes;
termios program_modes;
volatile sig_atomic_t terminal_prepared = 0;
volatile sig_atomic_t repaint_requested = 0;
// While another program has the terminal (or after the end) it is not in the
// program's modes: a handler then neither restores nor takes it back.
volatile sig_atomic_t handed_over = 0;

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
    if (pipe_fds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(pipe_fds[1], &byte, 1);
    }
}

void restore_terminal() {
    if (!terminal_prepared || handed_over) return;
    write_all(reset_text, reset_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &found_modes);
}

void on_end(int sig) {
    restore_terminal();
    _exit(128 + sig);
}

void on_crash(int sig) {
    restore_terminal();
    // SA_RESETHAND has put the default action back; SA_NODEFER lets it act now.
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
    // Continued: take the terminal back and repaint at the next poll.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
    if (terminal_prepared && !handed_over) {
        tcsetattr(STDIN_FILENO, TCSANOW, &program_modes);
        write_all(resume_text, resume_length);
    }
    repaint_requested = 1;
    wake_poll();
    errno = saved_errno;
}

void on_repaint(int) {
    const int saved_errno = errno;
    repaint_requested = 1;
    wake_poll();
    errno = saved_errno;
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
    if (pipe_fds[0] < 0 && pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        pipe_fds[0] = pipe_fds[1] = -1;
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(sig, on_end, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE}) install(sig, on_crash, SA_RESETHAND | SA_NODEFER);
    install(SIGTSTP, on_stop, SA_RESTART);
    install(SIGCONT, on_repaint, SA_RESTART);
    install(SIGWINCH, on_repaint, SA_RESTART);
}

int signal_pipe_fd() { return pipe_fds[0]; }

void drain_signal_pipe() {
    char buffer[64];
    while (pipe_fds[0] >= 0 && read(pipe_fds[0], buffer, sizeof buffer) > 0) {
    }
}

void prepare_terminal_restore(const char* reset, const char* resume, const termios& found,
                              const termios& program) {
    terminal_prepared = 0;
    reset_length = std::min(std::strlen(reset), sizeof reset_text);
    std::memcpy(reset_text, reset, reset_length);
    resume_length = std::min(std::strlen(resume), sizeof resume_text);
    std::memcpy(resume_text, resume, resume_length);
    found_modes = found;
    program_modes = program;
    terminal_prepared = 1;
}

void set_terminal_handed_over(bool over) { handed_over = over ? 1 : 0; }

bool take_repaint_request() {
    if (!repaint_requested) return false;
    repaint_requested = 0;
    return true;
}

void ignore_interrupts(bool ignore) {
    if (ignore) {
        install(SIGINT, SIG_IGN, 0);
        install(SIGQUIT, SIG_IGN, 0);
    } else {
        install(SIGINT, on_end, 0);
        install(SIGQUIT, on_end, 0);
    }
}

}  // namespace host
