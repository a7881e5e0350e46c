// The end-to-end harness: pseudo-terminals with libvterm, tmux sessions, runs
// without a terminal. Only the processes started here are ever signalled.
#include "harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vterm.h>

#include "platform/cp437.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since the given moment. The steady clock keeps time limits unaffected by
// changes to the system date.
int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Encodes one code point as one to four bytes, so that screen text can be compared with UTF-8
// literals in the tests. For U+2502 the three-byte branch gives E2 (2 from the top bits), 94 (14h
// from the middle six) and 82 (2 from the lowest six).
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Runs inside libvterm while it parses program output, so the public fields of Terminal change
// only when output is fed in or the screen is reset.
int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* terminal = static_cast<Terminal*>(user);
    switch (prop) {
    case VTERM_PROP_ALTSCREEN: terminal->altscreen = value->boolean; break;
    case VTERM_PROP_MOUSE: terminal->mouse_mode = value->number; break;
    case VTERM_PROP_CURSORVISIBLE: terminal->cursor_visible = value->boolean; break;
    case VTERM_PROP_CURSORSHAPE: terminal->cursor_shape = value->number; break;
    default: break;
    }
    // Nonzero accepts the property; libvterm takes zero as a refusal and does not store the new
    // value.
    return 1;
}

// The entries are positional and the fourth is the property callback. libvterm keeps the pointer
// to this table, so it must outlive every Terminal.
const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, nullptr, on_settermprop, nullptr, nullptr, nullptr, nullptr,
};

// Sends libvterm's replies to terminal queries back through the master side, where the program
// reads them as if they had been typed.
void answer_terminal(const char* bytes, size_t length, void* user) {
    const int fd = *static_cast<int*>(user);
    if (fd >= 0) [[maybe_unused]] ssize_t n = write(fd, bytes, length);
}

// Runs in the child between fork and exec, so the changes to environment, signals and directory
// never reach the test process.
void prepare_child(const Options& options) {
    if (options.term.empty()) unsetenv("TERM");
    else setenv("TERM", options.term.c_str(), 1);
    setenv("LC_ALL", options.locale.c_str(), 1);
    setenv("LANG", options.locale.c_str(), 1);
    if (!options.drives.empty()) setenv("VOLTALLY_DRIVES", options.drives.c_str(), 1);
    // Applied last, so an entry here overrides TERM, the locale or the drives set above. The split
    // is at the first '=': "A=b=c" sets A to "b=c", and an entry without '=' is skipped.
    for (const std::string& setting : options.env) {
        const auto eq = setting.find('=');
        if (eq != std::string::npos) setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
    }
    // A crash test must not leave a core file behind.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // Ignored signals stay ignored across exec, so whatever the test runner ignores would
    // otherwise be ignored in the program too. The calls for SIGKILL and SIGSTOP fail without
    // effect.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // _exit skips the exit handlers inherited from the test process; exit would run the one in
    // temp_dir and delete directories still in use. Status 126 means the directory could not be
    // entered, 127 below that exec failed.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
}

// The argument pointers borrow the strings in options, which stay alive until execv replaces the
// process. execv does not search PATH, so program must be a path.
[[noreturn]] void exec_program(const Options& options) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(options.program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

Terminal::Terminal(const Options& options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    int slave = -1;
    // On failure master_ stays -1 and vt_ null, which pump and the destructor check for.
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    // Taken before the fork, so the program cannot have changed the modes yet; a test can compare
    // them with modes() afterwards.
    tcgetattr(slave, &initial_);
    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        // Starts a new session with the slave as controlling terminal and as descriptors 0 to 2.
        // The controlling terminal is what lets a resize reach the program as SIGWINCH.
        login_tty(slave);
        prepare_child(options);
        exec_program(options);
    }
    // With this copy left open the master would never report a hang-up after the program has gone.
    close(slave);
    vt_ = vterm_new(options.rows, options.columns);
    vterm_set_utf8(vt_, 1);
    // libvterm keeps the address of master_, which holds because a Terminal cannot be copied or
    // moved.
    vterm_output_set_callback(vt_, answer_terminal, &master_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    // Gives the alternate screen a buffer of its own, so that leaving it brings the former
    // contents back.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

Terminal::~Terminal() {
    // Once waitpid has reaped the program its pid may belong to another process, so exited_ guards
    // the signal.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (vt_ != nullptr) vterm_free(vt_);
}

// Makes one poll and at most one read, then feeds the same bytes to the raw log and the emulator.
// False covers silence, a hang-up and an error alike, so callers need a clock of their own to end
// their loops.
bool Terminal::pump(int timeout_ms) {
    if (master_ < 0) return false;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[8192];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    return true;
}

// Repeats after partial writes and gives up silently on an error; a test notices by the missing
// reaction.
void Terminal::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Drains all pending output before each test of the condition, so it sees the latest screen. The
// condition is tested at least once, even with a limit of 0.
bool Terminal::wait_for(const std::function<bool()>& condition, int timeout_ms) {
    const auto start = Clock::now();
    for (;;) {
        while (pump(0)) {
        }
        if (condition()) return true;
        const int left = timeout_ms - elapsed_ms(start);
        if (left <= 0) return false;
        // The cap of 20 ms has the condition tested again soon even when no output comes.
        pump(std::min(left, 20));
    }
}

bool Terminal::wait_row(int row_number, const std::string& text, int timeout_ms) {
    return wait_for([&] { return row(row_number).find(text) != std::string::npos; }, timeout_ms);
}

// Never ends early. The clock is read twice per round, so with 200 ms the check may see 199 and
// the timeout be computed at 201; the lower bound of 1 keeps that -1 from poll, which would wait
// without limit.
void Terminal::settle(int milliseconds) {
    const auto start = Clock::now();
    while (elapsed_ms(start) < milliseconds) pump(std::max(1, milliseconds - elapsed_ms(start)));
}

std::string Terminal::row(int row_number) const {
    int rows, columns;
    vterm_get_size(vt_, &rows, &columns);
    std::string text;
    for (int column = 1; column <= columns; ++column) append_utf8(text, cell(column, row_number).ch);
    return text;
}

std::string Terminal::screen() const {
    int rows, columns;
    vterm_get_size(vt_, &rows, &columns);
    std::string text;
    for (int r = 1; r <= rows; ++r) text += row(r) + "\n";
    return text;
}

// Converts 1-based column and row to libvterm's 0-based row and column: cell(1, 2) reads position
// {1, 0}.
Cell Terminal::cell(int column, int row_number) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row_number - 1, column - 1}, &c);
    Cell result{};
    // A cell never written holds 0; as a space it keeps the columns of row() aligned.
    result.ch = c.chars[0] == 0 ? U' ' : c.chars[0];
    // A direct RGB colour also becomes -1, so -1 alone does not prove the default colour.
    result.fg = VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? c.fg.indexed.idx : -1;
    result.bg = VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? c.bg.indexed.idx : -1;
    result.bold = c.attrs.bold;
    result.underline = c.attrs.underline != 0;
    result.blink = c.attrs.blink;
    result.reverse = c.attrs.reverse;
    return result;
}

void Terminal::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // The emulator changes first, so that the redraw provoked by SIGWINCH is parsed at the new
    // size.
    vterm_set_size(vt_, rows, columns);
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void Terminal::kill(int sig) {
    if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

// Returns the raw wait status: exit code 3 comes back as 768, and 0 means a normal exit with code
// 0. After a time-out the program runs on and the call can be repeated.
int Terminal::wait_exit(int timeout_ms) {
    const auto start = Clock::now();
    while (!exited_) {
        const pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            exited_ = true;
            break;
        }
        if (elapsed_ms(start) >= timeout_ms) return -1;
        // Reading goes on while waiting, since a program blocked on a full terminal buffer could
        // never exit.
        pump(10);
    }
    // Collects what the program wrote just before it ended, such as sequences that restore the
    // terminal.
    while (pump(0)) {
    }
    return status_;
}

termios Terminal::modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

Tmux::Tmux(const std::string& command, int columns, int rows) {
    // A socket of its own for every session: a server just told to end may still hold
    // the name of the one before while it goes.
    static int sessions = 0;
    socket_ = "voltally-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    std::ostringstream line;
    // The command stands in single quotes and so must not contain any. The empty configuration
    // keeps the user's tmux settings out.
    line << "tmux -L " << socket_ << " -f /dev/null new-session -d -x " << columns << " -y " << rows
         << " '" << command << "' 2>/dev/null";
    [[maybe_unused]] const int rc = std::system(line.str().c_str());
}

Tmux::~Tmux() {
    // Ends this test's own tmux server only (a private socket), with its pane.
    [[maybe_unused]] const int rc = std::system(("tmux -L " + socket_ + " kill-server 2>/dev/null").c_str());
}

// The argument goes to the shell unquoted, so "Down End" sends two keys and shell characters need
// quoting by the caller.
void Tmux::keys(const std::string& tmux_keys) {
    [[maybe_unused]] const int rc =
        std::system(("tmux -L " + socket_ + " send-keys -t 0 " + tmux_keys + " 2>/dev/null").c_str());
}

std::string Tmux::capture(bool escapes) {
    return shell_output("tmux -L " + socket_ + " capture-pane -p " + (escapes ? "-e " : "") + "-t 0 2>/dev/null");
}

// Searches the plain capture, because colour sequences could split the text. A limit of 0 returns
// false without looking.
bool Tmux::wait_for(const std::string& text, int timeout_ms) {
    const auto start = Clock::now();
    while (elapsed_ms(start) < timeout_ms) {
        if (capture().find(text) != std::string::npos) return true;
        usleep(50000);
    }
    return false;
}

// Yields 0 when tmux gives no output; kill would take that as the caller's own process group, so
// check before signalling.
pid_t Tmux::pane_pid() {
    return static_cast<pid_t>(std::atoi(shell_output("tmux -L " + socket_ + " list-panes -F '#{pane_pid}' 2>/dev/null").c_str()));
}

std::string Tmux::format(const std::string& tmux_format) {
    std::string text = shell_output("tmux -L " + socket_ + " display -p -t 0 '" + tmux_format + "' 2>/dev/null");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Status -1 also stands for pipes that could not be made. After a time-out the output read so far
// is still returned.
Result run_without_terminal(const Options& options, int timeout_ms) {
    Result result{-1, {}, {}};
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        setsid();  // no controlling terminal either
        prepare_child(options);
        exec_program(options);
    }
    // End of file arrives only when no write end is left open, including these copies.
    close(out[1]);
    close(err[1]);
    const auto start = Clock::now();
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_pipes = 2;
    // Both pipes are served in one loop, so the program cannot block on a full one while the other
    // is being read.
    while (open_pipes > 0 && elapsed_ms(start) < timeout_ms) {
        if (poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and retires
            // it. poll skips entries whose descriptor is -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    // Closed output does not mean the program has ended. Waiting shares the one time limit with
    // the reading above.
    while (elapsed_ms(start) < timeout_ms) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result.status = status;
            return result;
        }
        usleep(10000);
    }
    ::kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait ends; the status is dropped and the result stays -1.
    waitpid(pid, nullptr, 0);
    return result;
}

std::string temp_dir() {
    static std::vector<std::string> made;
    // Registered once, after made is constructed: exit handlers and static destructors run in
    // reverse order, so the list still exists when the handler walks it.
    static const bool cleanup_registered = [] {
        std::atexit([] {
            for (const std::string& dir : made) {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        });
        return true;
    }();
    (void)cleanup_registered;
    char pattern[] = "/tmp/voltally-e2e-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) return {};
    made.push_back(dir);
    return dir;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as empty, which lets a test poll for a file that is yet to be written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string link_program(const std::string& dir) {
    const std::string path = dir + "/voltally";
    symlink(VOLTALLY_BINARY, path.c_str());
    // The program looks for its help beside the name it was started by.
    std::string binary = VOLTALLY_BINARY;
    // Keeps the directory with its slash: "/b/voltally" becomes "/b/". Without a slash, npos + 1
    // wraps to 0 and the whole name is erased.
    binary.erase(binary.rfind('/') + 1);
    symlink((binary + "VOLTALLY.HLP").c_str(), (dir + "/VOLTALLY.HLP").c_str());
    return path;
}

// Keeps trailing newlines and ignores the exit status of the command.
std::string shell_output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}

bool terminfo_known(const std::string& term) {
    // Names come from the tests themselves; quoted all the same.
    const std::string command = "tput -T '" + term + "' longname >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // system returns -1 if no child could be created, otherwise a wait status that must be decoded
    // before the exit code is compared.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Asks the shell, so the name of a shell builtin counts as installed too.
bool installed(const std::string& program) {
    const std::string command = "command -v '" + program + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace e2e
