// Host tests that could hang or must change the process: the program or a piece of
// code run in a forked child, given up (killed) after a time-out instead of hanging.
#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace child_test {

struct Outcome {
    int status = -1;        // the exit status, 128 + signal, or -1 when it was given up
    bool timed_out = false;
    std::string out, err;   // standard output and error (a function's child: what it wrote)
};

// Runs fn() in a forked child and gives its return value as the exit status; fn may
// write its findings to standard output. Killed after timeout_ms.
Outcome in_child(int (*fn)(void* context), void* context, int timeout_ms = 10000);

// How the program is started: as cron would, in a new session without a terminal,
// standard input from /dev/null, in directory cwd, with exactly the environment env.
struct Start {
    std::string program = VOLTALLY_BINARY;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string cwd = "/";
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (with SIGXFSZ ignored); -1: none
    int timeout_ms = 10000;
};

// Runs the program and waits for it, or kills it after the time-out.
Outcome run(const Start& start);

// The bytes of one stored screen.
constexpr std::size_t RECORD = 1944;

// A copy of the program alone in dir, so that its store file is dir/voltally.dat; its
// path, or empty on failure.
std::string install_program(const std::string& dir);

// `program /A` on one drive, home itself, run in home with HOME=home, PATH and the
// variables in more.
Start unattended(const std::string& program, const std::string& home,
                 const std::vector<std::string>& more = {});

// A new empty directory under /tmp (world-readable), removed by the destructor.
class TempDir {
public:
    explicit TempDir(const char* tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

// The whole content of a file; empty when it cannot be read.
std::string slurp(const std::string& path);
// Writes bytes as the whole content of path; false on failure.
bool write_file(const std::string& path, const std::string& bytes);
// The names in dir, "." and ".." left out; empty when it cannot be read.
std::set<std::string> names_in(const std::string& dir);
// Whether path names anything, a dangling link included.
bool exists(const std::string& path);

}  // namespace child_test
