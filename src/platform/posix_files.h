// The POSIX file operations behind both backends' file handles and the store file.
#pragma once
#include <cstddef>

#include "platform/platform.h"

namespace plat::posix {

// plat::check_file on this process's own view of the file system: stat of path and of
// the directory its last element lies in.
FileCheck check_file(const char* path, bool trust_rule);

// The write an append makes: ::write on the host; the simulated PC passes one that can
// stop short or fail. Returns the bytes written or -1 with errno set.
using WriteFunction = long (*)(int fd, const void* data, std::size_t size);

// Asked when opening path failed with error: true to try again (the host asks the user
// about a medium that is not ready).
using RetryFunction = bool (*)(const char* path, int error);

// Opens path (each element exactly, else case-insensitively) for reading, without
// blocking, and only when it is a regular file: a FIFO, a device or a directory counts
// as absent. -1 with errno set (EINVAL for a file that is not a regular one).
int open_for_reading(const char* path);

// Reads up to size bytes, resuming after a signal; the count, 0 at the end, -1 with errno.
long read_some(int fd, void* buffer, std::size_t size);

// Moves to position from the start; false for a negative position or a failed seek.
bool seek_to(int fd, long position);

// The current position, -1 on failure.
long position_of(int fd);

// The size of fd's file, -1 on failure.
long size_of(int fd);

// Closes fd; -1 is no file.
void close_file(int fd);

// Appends size bytes to the regular file path (created when missing) with one write,
// so records of several processes never interleave. The last element must not be a
// symbolic link, and opening never blocks (a FIFO without a reader is refused at
// once). A write that cannot complete takes its part back while it is still the
// file's end, and a file this call created is removed again. retry may be nullptr.
// On failure: false, with the reason in reason (the system's text for its error).
bool append_record(const char* path, const void* data, std::size_t size, WriteFunction write,
                   RetryFunction retry, char* reason, std::size_t reason_size);

// As append_record, but a file that does not exist yet comes into being holding head
// and then data: both are written to a file without a name in the same directory (or,
// where the file system has none, to a file aside), which gets its name only when
// complete, so that no reader or concurrent writer ever finds the file without head at
// its start. When another process made the file meanwhile, data alone is appended to
// that one. head is NUL-terminated.
bool append_record_headed(const char* path, const char* head, const void* data, std::size_t size,
                          WriteFunction write, RetryFunction retry, char* reason, std::size_t reason_size);

// The system's write: the host's WriteFunction.
long system_write(int fd, const void* data, std::size_t size);

}  // namespace plat::posix
