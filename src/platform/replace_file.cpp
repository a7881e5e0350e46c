// A file replaced whole through a temporary file in its directory and a rename.
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat {

namespace {

void say(char* reason, std::size_t size, const char* step, int error) {
    if (reason != nullptr && size != 0) std::snprintf(reason, size, "%s: %s", step, std::strerror(error));
}

bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool replace_file(const char* path, const void* data, std::size_t size, char* reason, std::size_t reason_size) {
    if (reason != nullptr && reason_size != 0) reason[0] = '\0';
    const std::string target = path != nullptr ? path : "";
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        say(reason, reason_size, "no file name", EISDIR);
        return false;
    }
    // In the same directory, so that the rename stays on one file system and is atomic.
    std::string temporary = dir + "/." + name + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        say(reason, reason_size, "cannot create a file in its directory", errno);
        return false;
    }
    const char* step = nullptr;
    int error = 0;
    if (!write_all(fd, static_cast<const char*>(data), size)) step = "cannot write";
    // The mode is set outright: mkostemp gives 0600, and the collector may run as
    // another user.
    else if (fchmod(fd, 0644) != 0) step = "cannot set its mode";
    // On the disk before the rename: after a crash the name holds the old file or the
    // whole new one, never an empty one.
    else if (fsync(fd) != 0) step = "cannot flush";
    if (step != nullptr) error = errno;
    if (::close(fd) != 0 && step == nullptr) {
        step = "cannot write";
        error = errno;
    }
    if (step == nullptr && std::rename(temporary.c_str(), target.c_str()) != 0) {
        step = "cannot rename over it";
        error = errno;
    }
    if (step != nullptr) {
        unlink(temporary.c_str());
        say(reason, reason_size, step, error);
        return false;
    }
    // The directory holds the new name once it too is on the disk.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        if (fsync(dir_fd) != 0) {}  // the file is in place; only its durability waits
        ::close(dir_fd);
    }
    return true;
}

}  // namespace plat
