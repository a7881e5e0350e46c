// Forked children with a time-out for the host tests that could hang.
#include "platform/host/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace child_test {

namespace {

// The host tests keep what the program records at run time (the helpers stuck on a
// dead mount) in a directory of their own, never in the user's: one per test
// process, removed when it ends.
struct RuntimeDirectory {
    std::string path;
    pid_t owner = getpid();  // a forked child that ends leaves it alone
    RuntimeDirectory() {
        char pattern[] = "/tmp/voltally-runtime-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        path = pattern;
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDirectory() {
        std::error_code ignored;
        if (!path.empty() && getpid() == owner) std::filesystem::remove_all(path, ignored);
    }
};
const RuntimeDirectory runtime_directory;

// A pipe for a child's output (a file would be held to the child's file-size limit).
struct Pipe {
    int read_end = -1, write_end = -1;
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
};

// Reads what the pipe holds now; false once it is at its end.
bool drain(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// Collects the child's output while waiting for it, killing it after timeout_ms.
void wait_for(pid_t pid, int timeout_ms, Pipe& out, Pipe* err, Outcome& outcome) {
    close(out.write_end);
    if (err) close(err->write_end);
    fcntl(out.read_end, F_SETFL, O_NONBLOCK);
    if (err) fcntl(err->read_end, F_SETFL, O_NONBLOCK);
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited <= timeout_ms && done == 0; waited += 10) {
        drain(out.read_end, outcome.out);
        if (err) drain(err->read_end, outcome.err);
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) usleep(10000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        outcome.timed_out = true;
    } else if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.status = 128 + WTERMSIG(status);
    }
    // What is left; a grandchild still holding the pipe must not keep this waiting.
    for (int round = 0; round < 100 && drain(out.read_end, outcome.out); ++round) usleep(1000);
    if (err)
        for (int round = 0; round < 100 && drain(err->read_end, outcome.err); ++round) usleep(1000);
    close(out.read_end);
    if (err) close(err->read_end);
}

}  // namespace

Outcome in_child(int (*fn)(void* context), void* context, int timeout_ms) {
    Outcome outcome;
    Pipe out;
    if (!out.open()) return outcome;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        dup2(out.write_end, 1);
        const int status = fn(context);
        std::fflush(nullptr);
        _exit(status);
    }
    wait_for(pid, timeout_ms, out, nullptr, outcome);
    return outcome;
}

Outcome run(const Start& start) {
    Outcome outcome;
    Pipe out, err;
    if (!out.open() || !err.open()) return outcome;
    std::vector<std::string> args = start.args;
    args.insert(args.begin(), start.program);
    std::vector<std::string> env = start.env;
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || chdir(start.cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out.write_end, 1);
        dup2(err.write_end, 2);
        if (start.file_size_limit >= 0) {
            // An ignored signal stays ignored across exec: the write then fails with
            // EFBIG instead of the signal ending the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(start.file_size_limit),
                               static_cast<rlim_t>(start.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        execve(start.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    wait_for(pid, start.timeout_ms, out, &err, outcome);
    return outcome;
}

std::string install_program(const std::string& dir) {
    const std::string copy = dir + "/voltally";
    const std::string bytes = slurp(VOLTALLY_BINARY);
    if (bytes.empty() || !write_file(copy, bytes) || chmod(copy.c_str(), 0755) != 0) return {};
    return copy;
}

Start unattended(const std::string& program, const std::string& home,
                 const std::vector<std::string>& more) {
    Start start;
    start.program = program;
    start.args = {"/A"};
    start.env = {"PATH=/usr/bin:/bin", "HOME=" + home, "VOLTALLY_DRIVES=C=" + home};
    start.env.insert(start.env.end(), more.begin(), more.end());
    start.cwd = home;
    return start;
}

TempDir::TempDir(const char* tag) {
    std::string pattern = std::string("/tmp/voltally-") + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    char real[4096];
    // Canonical, since /tmp may be a link and the program names files by their paths.
    path = realpath(pattern.c_str(), real) ? real : pattern;
    chmod(path.c_str(), 0755);
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (path.empty()) return;
    // Read-only leftovers must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
    std::filesystem::remove_all(path, ignored);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace child_test
