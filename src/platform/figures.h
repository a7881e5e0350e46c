// Drive figures shared by every backend: the saturating byte product, the byte figures
// of a statvfs reply, and the DOS free-space reply in clusters, made here only.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace plat {

// count x unit bytes; a product beyond 64 bits (no real file system has one, only a
// nonsensical reply) stays at the largest value instead of wrapping.
std::uint64_t bytes_of(std::uint64_t count, std::uint64_t unit);

// The byte figures of a statvfs reply (fragment size, f_blocks, f_bfree, f_bavail);
// files, files_free and readonly are left 0.
Figures figures_from_statvfs(std::uint64_t frsize, std::uint64_t blocks, std::uint64_t bfree,
                             std::uint64_t bavail);

// A drive's space from a statvfs reply: figures_from_statvfs, and the fragment as DOS
// names a cluster, in 512-byte sectors where they divide it, else one sector of the
// fragment's size; a fragment size of 0 leaves the block unknown.
DiskSpace space_from_statvfs(std::uint64_t frsize, std::uint64_t blocks, std::uint64_t bfree,
                             std::uint64_t bavail);

// The DOS free-space reply of a drive's space: clusters per drive is the capacity
// (used + avail) in clusters, available clusters the avail. A drive of more than
// 2^32 - 1 clusters is described with larger clusters, doubling until the count fits.
// Without a block size the counts are not known.
DiskFree disk_free_of(const DiskSpace& space);

}  // namespace plat
