// The POSIX file operations behind both backends: reading regular files only, and the
// store file's append that never blocks, never follows a planted link and takes back
// what it could not finish.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/files.h"

namespace plat::posix {

namespace {

const char NOT_REGULAR[] = "not a regular file";
const char SYMBOLIC_LINK[] = "a symbolic link, not followed";
const char SPLIT[] = "another process wrote into the record";
const char FENCED[] = "another spelling of it may lie on a file system that does not answer";

void set_reason(char* reason, std::size_t size, const char* text) {
    if (reason != nullptr && size != 0) std::snprintf(reason, size, "%s", text);
}

// Why opening path for the append failed: a link or a special file in its place is
// named as such (O_NOFOLLOW reports a link as a loop, a FIFO without a reader as a
// missing device), anything else by the system's text.
const char* open_failure(const std::string& path, int error) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return SYMBOLIC_LINK;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return NOT_REGULAR;
    }
    return std::strerror(error);
}

long write_resuming(WriteFunction write, int fd, const char* data, std::size_t size) {
    long n;
    do n = write(fd, data, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one. On the
// regular file that is all an append accepts it has no effect, so it is left set.
constexpr int APPEND_FLAGS = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// The file an append goes to: its name as written until that is found missing, then as
// the spelling lookup gives it; created when this append made it.
struct Target {
    std::string resolved;
    bool looked_up = false;
    bool created = false;
};

// Opens the file for appending, creating it when missing and create is set. -1 with
// errno; the reason is set too, except for a missing file that was not to be created
// (errno ENOENT).
int open_for_append(const char* path, Target& target, bool create, RetryFunction retry, char* reason,
                    std::size_t reason_size) {
    int races = 0;
    for (;;) {
        int fd = ::open(target.resolved.c_str(), APPEND_FLAGS);
        if (fd < 0 && errno == ENOENT && !target.looked_up) {
            // Not there as written: it, or a directory above it, may be in another spelling.
            target.looked_up = true;
            std::string found = resolve_dos_new_path(path, true);
            if (!found.empty() && found != target.resolved) {
                target.resolved = std::move(found);
                continue;
            }
            // The lookup was stopped short: nothing is made under a spelling that may
            // not be the file's.
            if (found.empty() && look_fenced()) {
                set_reason(reason, reason_size, FENCED);
                errno = EAGAIN;
                return -1;
            }
            errno = ENOENT;
        }
        if (fd < 0 && errno == ENOENT) {
            if (!create) return -1;
            // Made exclusively, so that a failed append knows the file is its own to remove.
            fd = ::open(target.resolved.c_str(), APPEND_FLAGS | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                target.created = true;
                note_new_entry(target.resolved);
            } else if (errno == EEXIST && ++races < 8) {
                continue;  // made meanwhile: open that one
            }
        }
        if (fd >= 0) return fd;
        const int error = errno;
        if (retry != nullptr && retry(path, error)) continue;
        set_reason(reason, reason_size, open_failure(target.resolved, error));
        errno = error;
        return -1;
    }
}

// The directory that holds path's last element: "." for a bare name, "/" for one
// in the root.
std::string directory_of(const char* path) {
    const char* cut = std::strrchr(path, '/');
    if (cut == nullptr) return ".";
    if (cut == path) return "/";
    return std::string(path, static_cast<std::size_t>(cut - path));
}

// The trust rule for one stat: nobody but the owner may write to it, and the owner
// is the caller or root.
bool others_can_write(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }
bool other_owner(const struct stat& st) { return st.st_uid != 0 && st.st_uid != geteuid(); }

}  // namespace

FileCheck check_file(const char* path, bool trust_rule) {
    struct stat st;
    if (path == nullptr || path[0] == '\0' || stat(path, &st) != 0) return FileCheck::absent;
    if (!S_ISREG(st.st_mode)) return FileCheck::not_regular;
    if (!trust_rule) return FileCheck::usable;
    if (others_can_write(st)) return FileCheck::others_can_write;
    if (other_owner(st)) return FileCheck::other_owner;
    struct stat dir;
    if (stat(directory_of(path).c_str(), &dir) != 0) return FileCheck::absent;
    if (others_can_write(dir)) return FileCheck::directory_others_can_write;
    if (other_owner(dir)) return FileCheck::directory_other_owner;
    return FileCheck::usable;
}

long system_write(int fd, const void* data, std::size_t size) {
    return static_cast<long>(::write(fd, data, size));
}

int open_for_reading(const char* path) {
    // Looked at before opening as well: opening a device can do something of its own.
    // Most often the file is there as written, and that look finds it; only when it
    // does not are the elements looked up one by one.
    std::string resolved = written_path(path);
    struct stat st;
    bool looked = !resolved.empty() && stat(resolved.c_str(), &st) == 0;
    if (!looked && !resolved.empty()) {
        resolved = resolve_dos_path(path);
        looked = !resolved.empty() && stat(resolved.c_str(), &st) == 0;
    }
    if (resolved.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (looked && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK: a FIFO swapped in after the look must not hold the open for a writer.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK stays: on a regular file it has no effect.
    return fd;
}

long read_some(int fd, void* buffer, std::size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

bool seek_to(int fd, long position) {
    return position >= 0 && ::lseek(fd, position, SEEK_SET) == position;
}

long position_of(int fd) { return static_cast<long>(::lseek(fd, 0, SEEK_CUR)); }

long size_of(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void close_file(int fd) {
    if (fd >= 0) ::close(fd);
}

namespace {

// Appends size bytes of data to the open file fd of target with one write, as
// append_record promises; closes fd.
bool append_to(int fd, const Target& target, const void* data, std::size_t size, WriteFunction write,
               char* reason, std::size_t reason_size) {
    // A file that this call made (O_EXCL, no link followed) is a regular one; any other
    // may be a FIFO or a device that the open reached.
    struct stat st;
    if (!target.created && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        set_reason(reason, reason_size, NOT_REGULAR);
        return false;
    }

    // One write: O_APPEND places it at the end in one step, so a record from another
    // process lands before or after it, never inside. A write that stops short (a full
    // disk, a quota, the file-size limit) says why only at the next one, so the rest
    // follows until it completes or fails. Our bytes at the file's end run from
    // take_from to run_end; split marks a record that another one cut in two. Where
    // they lie is asked only once a write has stopped short: a record written whole
    // has nothing to take back.
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    off_t take_from = -1, run_end = -1;
    bool split = false;
    int error = 0;
    while (done < size) {
        const long n = write_resuming(write, fd, bytes + done, size - done);
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        if (done == 0 && static_cast<std::size_t>(n) == size) {
            done = size;
            break;
        }
        const off_t now = ::lseek(fd, 0, SEEK_CUR);
        const off_t began = now - n;
        if (now < 0) {
            take_from = -1;  // no longer known where our bytes are: nothing is cut
        } else if (done == 0 || began != run_end) {
            split = done != 0;
            take_from = began;
        }
        run_end = now;
        done += static_cast<std::size_t>(n);
    }
    if (done == size && !split) {
        if (::close(fd) != 0) {
            set_reason(reason, reason_size, std::strerror(errno));
            return false;
        }
        return true;
    }

    // Our part is taken back only while it is still the file's end: when another
    // process appended after it, cutting would destroy that record.
    if (take_from >= 0 && fstat(fd, &st) == 0 && st.st_size == run_end)
        if (ftruncate(fd, take_from) != 0) {}  // the write's error is the one to report
    // A file this call made and nobody else has written to goes again.
    struct stat named;
    if (target.created && fstat(fd, &st) == 0 && st.st_size == 0 &&
        lstat(target.resolved.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
        unlink(target.resolved.c_str());
    ::close(fd);
    set_reason(reason, reason_size, error != 0 ? std::strerror(error) : SPLIT);
    return false;
}

// The file path names, as written (another spelling is looked for only when opening it
// so fails); false with the reason when path names no file.
bool target_of(const char* path, Target& target, char* reason, std::size_t reason_size) {
    set_reason(reason, reason_size, "");
    if (path != nullptr) target.resolved = written_new_path(path);
    if (target.resolved.empty()) {
        set_reason(reason, reason_size, std::strerror(ENOENT));
        return false;
    }
    return true;
}

}  // namespace

bool append_record(const char* path, const void* data, std::size_t size, WriteFunction write,
                   RetryFunction retry, char* reason, std::size_t reason_size) {
    Target target;
    if (!target_of(path, target, reason, reason_size)) return false;
    const int fd = open_for_append(path, target, true, retry, reason, reason_size);
    return fd >= 0 && append_to(fd, target, data, size, write, reason, reason_size);
}

namespace {

// Writes all of data to fd; the error, or 0.
int write_all(WriteFunction write, int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const long n = write_resuming(write, fd, data + done, size - done);
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Puts the complete file aside in place of path unless path exists: a hard link, or a
// rename that refuses to replace where the file system has no links. 0, EEXIST, or
// another error.
int place_new(const std::string& aside, const std::string& path) {
    if (::link(aside.c_str(), path.c_str()) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

// Gives the file without a name open as fd the name path unless path exists. 0, EEXIST,
// or another error.
int name_unnamed(int fd, const std::string& path) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // Kernels before 6.10 let only a process with CAP_DAC_READ_SEARCH name a file by its
    // handle; its name in /proc serves everyone.
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// A name for the file aside beside path that no other process uses at the same time:
// the process id, a count and the clock's nanoseconds.
std::string aside_name(const std::string& directory, const std::string& name, unsigned attempt) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%ld.%u.%09ld", static_cast<long>(getpid()), attempt,
                  static_cast<long>(now.tv_nsec));
    return directory + "." + name + tail;
}

// Makes path anew holding bytes, whole from its first moment: the bytes are written to
// a file without a name in path's directory, which gets its name only when complete;
// where the file system has no such files, to a file aside with a name of its own,
// linked into place. Either way the new file's mode is what the umask and the
// directory give an ordinary new file. 0, EEXIST when path exists, or another error.
int make_whole(const std::string& path, const std::string& bytes, WriteFunction write) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // The file systems that have unnamed files report a write's failure at the write,
        // so the file is complete once named; unnamed, it goes with its handle.
        int error = write_all(write, fd, bytes.data(), bytes.size());
        if (error == 0) error = name_unnamed(fd, path);
        ::close(fd);
        if (error == 0 || error == EEXIST) return error;
        if (error != ENOENT && error != EPERM && error != EOPNOTSUPP && error != EINVAL) return error;
    }
    // No unnamed files here (or no way to name one): a file aside.
    std::string aside;
    int error = 0;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        aside = aside_name(directory, name, attempt);
        fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return errno;
    error = write_all(write, fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) error = place_new(aside, path);
    ::unlink(aside.c_str());
    return error;
}

}  // namespace

bool append_record_headed(const char* path, const char* head, const void* data, std::size_t size,
                          WriteFunction write, RetryFunction retry, char* reason, std::size_t reason_size) {
    Target target;
    if (!target_of(path, target, reason, reason_size)) return false;
    // A file that exists gets the plain append, which also refuses a link or a special
    // file in its place. One that does not is made whole with head; when another process
    // made it meanwhile, data alone goes to the end of that one (should that one be gone
    // again by then, the round starts over; a few times, never without head).
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
        const int fd = open_for_append(path, target, false, retry, reason, reason_size);
        if (fd >= 0) return append_to(fd, target, data, size, write, reason, reason_size);
        if (errno != ENOENT) return false;
        if (bytes.empty()) {
            const std::size_t head_size = std::strlen(head);
            bytes.reserve(head_size + size);
            bytes.append(head, head_size);
            bytes.append(static_cast<const char*>(data), size);
        }
        const int error = make_whole(target.resolved, bytes, write);
        if (error == 0) {
            note_new_entry(target.resolved);
            return true;
        }
        if (error != EEXIST) {
            set_reason(reason, reason_size, std::strerror(error));
            return false;
        }
    }
    set_reason(reason, reason_size, std::strerror(ENOENT));
    return false;
}

}  // namespace plat::posix
