// DOS file handles, the store-file append, the environment and the program path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/host/host.h"
#include "platform/platform.h"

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
    std::string all = path;
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t end = all.find(':', pos);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(pos, end - pos);
        pos = end + 1;
        if (dir.empty()) dir = ".";  // an empty element is the current directory
        std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

void copy_reason(int error, char* reason, std::size_t size) {
    if (reason && size) std::snprintf(reason, size, "%s", std::strerror(error));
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
        std::string resolved = resolve_dos_path(path);
        if (resolved.empty()) return -1;
        int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                close(fd);
                return -1;
            }
            return fd;
        }
        if (!host::not_ready(errno) || !host::raise_critical_error(host::drive_of_path(path)))
            return -1;
    }
}

long file_read(int handle, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = read(handle, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        // A handle does not know its drive; the current one is the best guess.
        if (!host::not_ready(errno) || !host::raise_critical_error(current_drive() + 1)) return -1;
    }
}

bool file_seek(int handle, long position) {
    return position >= 0 && lseek(handle, position, SEEK_SET) == position;
}

long file_tell(int handle) { return static_cast<long>(lseek(handle, 0, SEEK_CUR)); }

void file_close(int handle) {
    if (handle >= 0) close(handle);
}

bool file_append(const char* path, const void* data, std::size_t size, char* reason,
                 std::size_t reason_size) {
    if (reason && reason_size) reason[0] = '\0';
    std::string resolved = resolve_dos_new_path(path);
    if (resolved.empty()) {
        host::copy_reason(ENOENT, reason, reason_size);
        return false;
    }
    int fd;
    for (;;) {
        fd = open(resolved.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) break;
        int error = errno;
        if (!host::not_ready(error) || !host::raise_critical_error(host::drive_of_path(path))) {
            host::copy_reason(error, reason, reason_size);
            return false;
        }
    }
    if (size == 0) {
        close(fd);
        return true;
    }
    // One write: O_APPEND places it at the end in one step, so a record from another
    // process lands before or after it, never inside.
    ssize_t n;
    do n = write(fd, data, size);
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(size)) {
        if (close(fd) != 0) {
            host::copy_reason(errno, reason, reason_size);
            return false;
        }
        return true;
    }
    // A regular file's write stops short when the disk fills part way (a quota or
    // the file-size limit would end it the same way, but a full disk is what a user
    // meets); the error itself would only come with a second write.
    int error = n < 0 ? errno : ENOSPC;
    if (n > 0) {
        off_t end = lseek(fd, 0, SEEK_CUR);
        struct stat st;
        // Take our part back only while it is still the file's end: when another
        // process appended after it, cutting would destroy its record.
        if (end >= n && fstat(fd, &st) == 0 && st.st_size == end)
            if (ftruncate(fd, end - n) != 0) error = errno;
    }
    close(fd);
    host::copy_reason(error, reason, reason_size);
    return false;
}

}  // namespace plat
