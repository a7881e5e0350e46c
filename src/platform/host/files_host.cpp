// DOS file handles, the store file's place and append, the environment and the program path.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/host/drives.h"
#include "platform/host/files_host.h"
#include "platform/platform.h"
#include "platform/posix_files.h"

namespace host {

namespace {

std::string program;
bool program_known = false;

// The errors of a medium that went away or does not answer: DOS would ask the user.
bool not_ready(int error) {
    return error == EIO || error == ENOMEDIUM || error == ESTALE || error == ENOTCONN;
}

std::string search_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return name;
    const std::string_view all = path;
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t end = all.find(':', pos);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view dir = all.substr(pos, end - pos);
        pos = end + 1;
        // An empty element is the current directory. Built by appending: GCC 12 warns
        // falsely (-Wrestrict) about assigning and concatenating std::string here.
        std::string candidate(dir.empty() ? std::string_view(".") : dir);
        candidate += '/';
        candidate += name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

void copy_text(const char* text, char* out, std::size_t size) {
    if (out && size) std::snprintf(out, size, "%s", text);
}

void copy_reason(int error, char* reason, std::size_t size) {
    copy_text(std::strerror(error), reason, size);
}

bool retry_not_ready(const char* path, int error) {
    return not_ready(error) && raise_critical_error(drive_of_path(path));
}

// The directory part of path: "." when it has none, "/" for a file in the root.
std::string directory_of(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

// Whether this process may create files in dir (a read-only mount counts as not).
bool writable_directory(const std::string& dir) {
    return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Where per-user state files go: $XDG_STATE_HOME when it is an absolute path (a
// relative one is to be ignored), else ~/.local/state; empty without a home.
std::string state_home() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir && user->pw_dir[0] == '/') {
        home = user->pw_dir;
    }
    if (home.empty()) return {};
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return (home == "/" ? "" : home) + "/.local/state";
}

// Makes dir and the directories above it that are missing, each with mode 0700
// (private: the state of one user). 0, or the error that stopped it.
int make_directories(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) continue;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

}  // namespace

void init_program_path(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    // Symbolic links stay as they are: the program's files lie beside the name used.
    program = name.find('/') != std::string::npos || name.empty() ? name : search_path(name);
    // Made absolute once: selecting a drive changes the working directory, and the
    // store file must still land beside the program.
    if (!program.empty() && program[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) program = std::string(cwd) + "/" + program;
    }
    program_known = true;
}

}  // namespace host

namespace plat {

const char* program_path() {
    if (!host::program_known) {
        std::string argv0;
        if (FILE* f = std::fopen("/proc/self/cmdline", "re")) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\0') argv0.push_back(static_cast<char>(c));
            std::fclose(f);
        }
        host::init_program_path(argv0.c_str());
    }
    return host::program.c_str();
}

const char* get_env(const char* name) { return name ? std::getenv(name) : nullptr; }

int file_open_read(const char* path) {
    if (!path) return -1;
    for (;;) {
        const int fd = posix::open_for_reading(path);
        if (fd >= 0) return fd;
        if (!host::retry_not_ready(path, errno)) return -1;
    }
}

long file_read(int handle, void* buffer, std::size_t size) {
    for (;;) {
        const long n = posix::read_some(handle, buffer, size);
        if (n >= 0) return n;
        // A handle does not know its drive; the current one is the best guess.
        if (!host::not_ready(errno) || !host::raise_critical_error(current_drive() + 1)) return -1;
    }
}

bool file_seek(int handle, long position) { return posix::seek_to(handle, position); }

long file_tell(int handle) { return posix::position_of(handle); }

void file_close(int handle) { posix::close_file(handle); }

bool file_append(const char* path, const void* data, std::size_t size, char* reason,
                 std::size_t reason_size) {
    return posix::append_record(path, data, size, posix::system_write, host::retry_not_ready,
                                reason, reason_size);
}

bool file_append_headed(const char* path, const char* head, const void* data, std::size_t size,
                        char* reason, std::size_t reason_size) {
    return posix::append_record_headed(path, head, data, size, posix::system_write, host::retry_not_ready,
                                       reason, reason_size);
}

bool store_path(char* path, std::size_t size, char* reason, std::size_t reason_size) {
    host::copy_text("", reason, reason_size);
    if (size != 0) path[0] = '\0';
    std::string chosen;
    int error = 0;
    const char* named = std::getenv("VOLTALLY_STORE");
    if (named != nullptr && named[0] != '\0') {
        chosen = named;  // named outright: no directory is made for it
    } else {
        char beside[PATH_MAX + 8];
        const bool fits = store_file_beside(program_path(), beside, sizeof beside);
        const std::string state = host::state_home();
        if ((fits && host::writable_directory(host::directory_of(beside))) || state.empty()) {
            chosen = beside;
            if (!fits && !chosen.empty()) error = ENAMETOOLONG;
        } else {
            chosen = state + "/voltally/voltally.dat";
            error = host::make_directories(state + "/voltally");
        }
    }
    if (chosen.empty()) {
        host::copy_text("the program's path is unknown", reason, reason_size);
        return false;
    }
    if (size == 0 || std::snprintf(path, size, "%s", chosen.c_str()) >= static_cast<int>(size))
        error = ENAMETOOLONG;
    if (error != 0) {
        host::copy_reason(error, reason, reason_size);
        return false;
    }
    return true;
}

}  // namespace plat
