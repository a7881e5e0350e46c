// The end-to-end harness: the real voltally binary on a pseudo-terminal read by
// libvterm, in a tmux session, or with no terminal at all.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// One screen cell as the terminal shows it: colours are palette indices, -1 = default.
struct Cell {
    char32_t ch;
    int fg, bg;
    bool bold, underline, blink, reverse;
};

struct Options {
    std::string term = "xterm-256color";  // empty: TERM is not set
    std::string locale = "C.UTF-8";
    std::string drives;                    // VOLTALLY_DRIVES
    std::vector<std::string> args;
    std::vector<std::string> env;          // more NAME=value settings
    std::string program = VOLTALLY_BINARY;
    std::string directory;                 // working directory; empty = as the test's
    int rows = 25, columns = 80;
};

// The program on a pseudo-terminal. Every wait has a time limit; the destructor
// kills the program (by its pid) if it still runs.
class Terminal {
public:
    explicit Terminal(const Options& options);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void send(const std::string& bytes);
    // Reads the program's output until condition holds or timeout_ms passes.
    bool wait_for(const std::function<bool()>& condition, int timeout_ms = 5000);
    // Waits until row (1-based) holds text.
    bool wait_row(int row, const std::string& text, int timeout_ms = 5000);
    // Reads output for a while, for checks that something does not happen.
    void settle(int milliseconds);
    std::string row(int row) const;          // UTF-8, trailing blanks kept
    std::string screen() const;              // all rows joined with '\n'
    Cell cell(int column, int row) const;    // 1-based
    void resize(int rows, int columns);
    void kill(int sig);
    // The wait status once the program has ended within timeout_ms, else -1.
    int wait_exit(int timeout_ms = 5000);
    termios modes() const;                   // the pseudo-terminal's modes now
    const termios& initial_modes() const { return initial_; }  // before the program ran
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }

    bool altscreen = false;
    int mouse_mode = 0;
    bool cursor_visible = true;
    int cursor_shape = 0;

private:
    bool pump(int timeout_ms);
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    termios initial_{};
};

// A tmux session on a private server running command in an 80 x 25 window.
class Tmux {
public:
    explicit Tmux(const std::string& command, int columns = 80, int rows = 25);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;
    void keys(const std::string& tmux_keys);  // send-keys arguments
    std::string capture(bool escapes = false);
    bool wait_for(const std::string& text, int timeout_ms = 5000);
    pid_t pane_pid();
    // A tmux format of the pane ("#{alternate_on}", "#{cursor_flag}"), expanded.
    std::string format(const std::string& tmux_format);

private:
    std::string socket_;
};

struct Result {
    int status;  // wait status, -1 on a time-out
    std::string out, err;
};
// Runs the program with standard input from /dev/null and output into pipes.
Result run_without_terminal(const Options& options, int timeout_ms = 10000);

// A fresh directory under /tmp, removed when the test process ends.
std::string temp_dir();
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
// A symbolic link to the program in dir, so that its store file lands there, and one
// to the help file beside it.
std::string link_program(const std::string& dir);
// The output of a shell command (for tput), empty on failure.
std::string shell_output(const std::string& command);
// Whether this machine's terminfo database has an entry for term.
bool terminfo_known(const std::string& term);
// Whether a program of that name is on PATH.
bool installed(const std::string& program);

}  // namespace e2e

// The first statement of a test that needs a terminfo entry the machine may lack.
#define SKIP_WITHOUT_TERMINFO(term)                                                  \
    do {                                                                             \
        if (!e2e::terminfo_known(term))                                              \
            GTEST_SKIP() << "no terminfo entry for " << (term) << " on this machine"; \
    } while (0)
