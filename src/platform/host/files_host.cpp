// DOS file handles, the store file's place and append, the environment and the program path.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/constant_init.h"
#include "platform/files.h"
#include "platform/host/drives.h"
#include "platform/host/files_host.h"
#include "platform/host/guard.h"
#include "platform/platform.h"
#include "platform/posix_files.h"
#include "platform/replace_file.h"

namespace host {

namespace {

CONSTANT_INIT std::string program;
bool program_known = false;

// The errors of a medium that went away or does not answer: DOS would ask the user.
bool not_ready(int error) {
    return error == EIO || error == ENOMEDIUM || error == ESTALE || error == ENOTCONN;
}

// Answers question(reply) for path: here when path answers, else through a helper
// (guard.h). False when the helper gave no answer; failure then says why.
template <class Reply, class Question>
bool on_path(const PathPlace& place, const Question& question, Reply& reply, const char*& failure) {
    if (!place.guarded) {
        question(reply);
        return true;
    }
    const HelperAnswer answer = ask_helper(question, reply, place.mount_key);
    if (answer == HelperAnswer::given) return true;
    failure = helper_failure(answer);
    return false;
}

template <class Reply, class Question>
bool on_path(const std::string& path, const Question& question, Reply& reply, const char*& failure) {
    return on_path(place_of(path), question, reply, failure);
}

// A file read whole through a helper, because its file system may not answer: its
// handle reads from memory.
struct MemoryFile {
    bool open = false;
    std::string bytes;
    std::size_t at = 0;
};
constexpr int MEMORY_HANDLES = 1 << 24;  // far above any descriptor
CONSTANT_INIT std::vector<MemoryFile> memory_files;

MemoryFile* memory_file(int handle) {
    if (handle < MEMORY_HANDLES) return nullptr;
    const auto index = static_cast<std::size_t>(handle - MEMORY_HANDLES);
    return index < memory_files.size() && memory_files[index].open ? &memory_files[index] : nullptr;
}

// The most a file read through a helper may hold: more than the help file's limit.
constexpr std::size_t GUARDED_FILE_LIMIT = (4u << 20) + 1;

// In the helper: the file's bytes after one byte "+", or nothing when it cannot be
// opened, so that a missing file and an empty one differ.
void read_whole_file(const void* context, std::string& out) {
    const int fd = plat::posix::open_for_reading(static_cast<const std::string*>(context)->c_str());
    if (fd < 0) return;
    out.assign(1, '+');  // by character: GCC 12 warns falsely (-Wrestrict) about = "+"
    char buffer[65536];
    long n;
    while (out.size() < GUARDED_FILE_LIMIT && (n = plat::posix::read_some(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    plat::posix::close_file(fd);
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
        struct Reply { bool program; };
        Reply reply{false};
        const char* failure = nullptr;
        const auto question = [&candidate](Reply& out) {
            struct stat st;
            out.program = stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          access(candidate.c_str(), X_OK) == 0;
        };
        // A directory that does not answer is passed over.
        if (on_path(candidate, question, reply, failure) && reply.program) return candidate;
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

// A change of the file path, change(path, retry, reason, reason_size), made here, or
// through a helper when path enters a file system that may not answer (or is there
// only in another spelling that may). The data it writes are the helper's own copy,
// made by the fork.
template <class Change>
bool guarded_change(const char* path, const Change& change, char* reason, std::size_t reason_size) {
    const PathPlace place = path != nullptr ? place_of(path) : PathPlace{};
    std::uint64_t mount = place.mount_key;
    if (!place.guarded) {
        // Here, unless the file is there only in a spelling that may lead into a
        // guarded mount: then nothing was made or written, and a helper asks.
        const LookFenceMark fenced = fence_looks();
        const bool done = change(path, retry_not_ready, reason, reason_size);
        if (unfence_looks(fenced, mount)) return done;
    }
    struct Reply {
        bool ok;
        char reason[256];
    };
    Reply reply{};
    const std::string file = path;
    const auto question = [&file, &change](Reply& out) {
        out.ok = change(file.c_str(), nullptr, out.reason, sizeof out.reason);
    };
    const HelperAnswer answer = ask_helper(question, reply, mount);
    if (answer != HelperAnswer::given) {
        copy_text(helper_failure(answer), reason, reason_size);
        return false;
    }
    copy_text(reply.reason, reason, reason_size);
    return reply.ok;
}

// The append of file_append (with head: of file_append_headed).
bool guarded_append(const char* path, const char* head, const void* data, std::size_t size, char* reason,
                    std::size_t reason_size) {
    const auto append = [head, data, size](const char* file, plat::posix::RetryFunction retry, char* why,
                                           std::size_t why_size) {
        return head != nullptr
                   ? plat::posix::append_record_headed(file, head, data, size, plat::posix::system_write, retry,
                                                       why, why_size)
                   : plat::posix::append_record(file, data, size, plat::posix::system_write, retry, why, why_size);
    };
    return guarded_change(path, append, reason, reason_size);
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

// Whether dir is where installed programs lie: a path ending in /bin or /sbin.
bool bin_directory(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    const auto ends_with = [&d](const char* tail) {
        const std::size_t n = std::strlen(tail);
        return d.size() >= n && d.compare(d.size() - n, n, tail) == 0;
    };
    return ends_with("/bin") || ends_with("/sbin");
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

std::string stuck_record_directory() {
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime != nullptr && runtime[0] == '/' && !path_guarded(runtime) && stat(runtime, &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        dir = runtime;
    } else {
        const std::string user_run = "/run/user/" + std::to_string(geteuid());
        if (stat(user_run.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dir = user_run;
        else dir = state_home();
    }
    if (dir.empty() || path_guarded(dir)) return {};
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/voltally";
}

HiddenHome hide_home_that_does_not_answer(bool terminal) {
    HiddenHome home;
    const char* value = std::getenv("HOME");
    if (!terminal || value == nullptr || value[0] == '\0') return home;
    const std::string terminfo = std::string(value) + "/.terminfo";
    if (!path_guarded(terminfo) || plat::check_file(terminfo.c_str(), false) != plat::FileCheck::no_answer)
        return home;
    home.hidden = true;
    home.value = value;
    unsetenv("HOME");
    return home;
}

void restore_home(const HiddenHome& home) {
    if (home.hidden) setenv("HOME", home.value.c_str(), 1);
}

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
    const host::PathPlace place = host::place_of(path);
    std::uint64_t mount = place.mount_key;
    for (bool here = !place.guarded; here;) {
        // Here, unless the file is there only in a spelling that may lead into a
        // guarded mount.
        const host::LookFenceMark fenced = host::fence_looks();
        const int fd = posix::open_for_reading(path);
        const int error = errno;
        if (!host::unfence_looks(fenced, mount)) {
            posix::close_file(fd);
            break;
        }
        if (fd >= 0) return fd;
        if (!host::retry_not_ready(path, error)) {
            errno = error;
            return -1;
        }
    }
    // Read whole by a helper: an open handle on such a file system could freeze any
    // later read.
    const std::string file = path;
    std::string bytes;
    if (host::ask_helper_for_bytes(host::read_whole_file, &file, bytes, host::GUARDED_FILE_LIMIT, mount) !=
            host::HelperAnswer::given ||
        bytes.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::size_t index = 0;
    while (index < host::memory_files.size() && host::memory_files[index].open) ++index;
    if (index == host::memory_files.size()) host::memory_files.emplace_back();
    host::memory_files[index] = host::MemoryFile{true, bytes.substr(1), 0};
    return host::MEMORY_HANDLES + static_cast<int>(index);
}

long file_read(int handle, void* buffer, std::size_t size) {
    if (host::MemoryFile* m = host::memory_file(handle)) {
        const std::size_t n = std::min(size, m->bytes.size() - m->at);
        std::memcpy(buffer, m->bytes.data() + m->at, n);
        m->at += n;
        return static_cast<long>(n);
    }
    for (;;) {
        const long n = posix::read_some(handle, buffer, size);
        if (n >= 0) return n;
        // A handle does not know its drive; the current one is the best guess.
        if (!host::not_ready(errno) || !host::raise_critical_error(current_drive() + 1)) return -1;
    }
}

bool file_seek(int handle, long position) {
    if (host::MemoryFile* m = host::memory_file(handle)) {
        if (position < 0 || static_cast<std::size_t>(position) > m->bytes.size()) return false;
        m->at = static_cast<std::size_t>(position);
        return true;
    }
    return posix::seek_to(handle, position);
}

long file_tell(int handle) {
    if (host::MemoryFile* m = host::memory_file(handle)) return static_cast<long>(m->at);
    return posix::position_of(handle);
}

long file_size(int handle) {
    if (host::MemoryFile* m = host::memory_file(handle)) return static_cast<long>(m->bytes.size());
    return posix::size_of(handle);
}

void file_close(int handle) {
    if (host::MemoryFile* m = host::memory_file(handle)) {
        *m = host::MemoryFile{};
        return;
    }
    posix::close_file(handle);
}

FileCheck check_file(const char* path, bool trust_rule) {
    if (path == nullptr || path[0] == '\0') return FileCheck::absent;
    struct Reply { FileCheck check; };
    Reply reply{FileCheck::no_answer};
    const char* failure = nullptr;
    const std::string file = path;
    const auto question = [&file, trust_rule](Reply& out) { out.check = posix::check_file(file.c_str(), trust_rule); };
    // Beside a guarded mount the walk has looked at the path already: what is not there
    // needs no second look.
    const host::PathPlace place = host::place_of(file);
    if (place.absent) return FileCheck::absent;
    if (!host::on_path(place, question, reply, failure)) return FileCheck::no_answer;
    return reply.check;
}

bool file_append(const char* path, const void* data, std::size_t size, char* reason,
                 std::size_t reason_size) {
    return host::guarded_append(path, nullptr, data, size, reason, reason_size);
}

bool file_append_headed(const char* path, const char* head, const void* data, std::size_t size,
                        char* reason, std::size_t reason_size) {
    return host::guarded_append(path, head, data, size, reason, reason_size);
}

bool file_replace(const char* path, const void* data, std::size_t size, char* reason, std::size_t reason_size) {
    const auto replace = [data, size](const char* file, posix::RetryFunction, char* why, std::size_t why_size) {
        return replace_file(file, data, size, why, why_size);
    };
    return host::guarded_change(path, replace, reason, reason_size);
}

bool store_path(char* path, std::size_t size, char* reason, std::size_t reason_size,
                bool make_directories) {
    host::copy_text("", reason, reason_size);
    if (size != 0) path[0] = '\0';
    std::string chosen;
    int error = 0;
    const char* failure = nullptr;  // a directory that did not answer
    const char* named = std::getenv("VOLTALLY_STORE");
    if (named != nullptr && named[0] != '\0') {
        chosen = named;  // named outright: no directory is made for it
    } else {
        char beside[PATH_MAX + 8];
        const bool fits = store_file_beside(program_path(), beside, sizeof beside);
        const std::string state = host::state_home();
        const std::string program_dir = host::directory_of(beside);
        // An installed copy (a bin directory) keeps its record with the user's other
        // state, even where it could write beside itself.
        struct Writable { bool yes; };
        Writable writable{false};
        if (!host::bin_directory(program_dir) &&
            !host::on_path(program_dir + "/.", [&program_dir](Writable& out) {
                out.yes = host::writable_directory(program_dir);
            }, writable, failure)) {
            // The program's directory does not answer: the record is not sent
            // elsewhere, it fails as the store there would.
            writable.yes = true;
        }
        if ((fits && writable.yes) || state.empty()) {
            chosen = beside;
            if (!fits && !chosen.empty()) error = ENAMETOOLONG;
        } else {
            chosen = state + "/voltally/voltally.dat";
            struct Made { int error; };
            Made made{0};
            const std::string dir = state + "/voltally";
            if (make_directories &&
                host::on_path(dir, [&dir](Made& out) { out.error = host::make_directories(dir); }, made, failure))
                error = made.error;
        }
    }
    if (chosen.empty()) {
        host::copy_text("the program's path is unknown", reason, reason_size);
        return false;
    }
    if (size == 0 || std::snprintf(path, size, "%s", chosen.c_str()) >= static_cast<int>(size))
        error = ENAMETOOLONG;
    if (error != 0 || failure != nullptr) {
        if (error != 0) host::copy_reason(error, reason, reason_size);
        else host::copy_text(failure, reason, reason_size);
        return false;
    }
    return true;
}

}  // namespace plat
