// A file replaced whole: readers of its name see the old content or the new, never a
// part, whatever happens to the writer.
#pragma once
#include <cstddef>

namespace plat {

// Writes size bytes to a new file beside path, whose name is path's last element with
// a "." before it and a random tail after it (so it never ends in ".prom" or the like),
// with mode 0644, flushes it to the disk and renames it over path. On failure the new
// file is removed, path is left as it was, and reason (reason_size bytes) says what
// failed and why.
bool replace_file(const char* path, const void* data, std::size_t size, char* reason, std::size_t reason_size);

}  // namespace plat
