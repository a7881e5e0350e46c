// Drive figures shared by every backend: bytes as df counts them, and the DOS reply in
// clusters made of them.
#include "platform/figures.h"

#include <cstdint>
#include <limits>

namespace plat {

namespace {
constexpr std::uint64_t MAX_BYTES = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t MAX_COUNT = std::numeric_limits<std::uint32_t>::max();
}  // namespace

std::uint64_t bytes_of(std::uint64_t count, std::uint64_t unit) {
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(count, unit, &result)) return MAX_BYTES;
    return result;
}

Figures figures_from_statvfs(std::uint64_t frsize, std::uint64_t blocks, std::uint64_t bfree,
                             std::uint64_t bavail) {
    // A file system may report more free than total blocks while it changes under the
    // query; used space never goes below zero. Avail stays as reported, as df shows it.
    if (bfree > blocks) bfree = blocks;
    Figures f{};
    f.size = bytes_of(blocks, frsize);
    f.used = bytes_of(blocks - bfree, frsize);
    f.avail = bytes_of(bavail, frsize);
    f.reserved = bfree > bavail ? bytes_of(bfree - bavail, frsize) : 0;
    f.capacity = f.used > MAX_BYTES - f.avail ? MAX_BYTES : f.used + f.avail;
    return f;
}

DiskSpace space_from_statvfs(std::uint64_t frsize, std::uint64_t blocks, std::uint64_t bfree,
                             std::uint64_t bavail) {
    DiskSpace space{};
    space.valid = true;
    space.figures = figures_from_statvfs(frsize, blocks, bfree, bavail);
    constexpr std::uint64_t SECTOR = 512;
    if (frsize >= SECTOR && frsize % SECTOR == 0 && frsize / SECTOR <= MAX_COUNT) {
        space.sectors_per_cluster = static_cast<std::uint32_t>(frsize / SECTOR);
        space.bytes_per_sector = SECTOR;
    } else if (frsize <= MAX_COUNT) {
        space.sectors_per_cluster = 1;
        space.bytes_per_sector = static_cast<std::uint32_t>(frsize);
    }
    return space;
}

DiskFree disk_free_of(const DiskSpace& space) {
    DiskFree reply{space.sectors_per_cluster, 0, space.bytes_per_sector, 0, false};
    std::uint64_t sectors_per_cluster = space.sectors_per_cluster;
    std::uint64_t bytes_per_sector = space.bytes_per_sector;
    std::uint64_t cluster = sectors_per_cluster * bytes_per_sector;  // two 32-bit factors
    if (cluster == 0) return reply;
    // Capacity is counted down to whole clusters; a larger cluster drops less than one
    // of them. Avail never exceeds capacity, so its count fits once capacity's does.
    while (space.figures.capacity / cluster > MAX_COUNT) {
        if (sectors_per_cluster * 2 <= MAX_COUNT) sectors_per_cluster *= 2;
        else bytes_per_sector *= 2;
        cluster *= 2;
    }
    reply.sectors_per_cluster = static_cast<std::uint32_t>(sectors_per_cluster);
    reply.bytes_per_sector = static_cast<std::uint32_t>(bytes_per_sector);
    reply.clusters_per_drive = static_cast<std::uint32_t>(space.figures.capacity / cluster);
    const std::uint64_t available = space.figures.avail / cluster;
    reply.available_clusters = static_cast<std::uint32_t>(available > MAX_COUNT ? MAX_COUNT : available);
    reply.clusters_known = true;
    return reply;
}

}  // namespace plat
