// Drive figures from statvfs replies: bytes as df counts them, and the DOS reply in
// clusters made of them.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/figures.h"

namespace {

TEST(DriveFigures, ByteFiguresAsDfCountsThem) {
    struct Case {
        std::uint64_t frsize, blocks, bfree, bavail;
        std::uint64_t size, used, avail, reserved, capacity;
    };
    const Case cases[] = {
        {4096, 1000, 600, 550, 4096000, 1638400, 2252800, 204800, 3891200},  // 5 % reserve
        {4096, 1000, 600, 600, 4096000, 1638400, 2457600, 0, 4096000},       // no reserve
        {1024, 10, 12, 12, 10240, 0, 12288, 0, 12288},       // more free than blocks
        {4096, 1000, 100, 200, 4096000, 3686400, 819200, 0, 4505600},        // avail > free
        {4096, 0, 0, 0, 0, 0, 0, 0, 0},
        {1ull << 20, 1ull << 45, 0, 0, UINT64_MAX, UINT64_MAX, 0, 0, UINT64_MAX},  // saturates
    };
    for (const Case& c : cases) {
        const plat::Figures f = plat::figures_from_statvfs(c.frsize, c.blocks, c.bfree, c.bavail);
        EXPECT_EQ(f.size, c.size) << c.blocks << " " << c.bfree << " " << c.bavail;
        EXPECT_EQ(f.used, c.used) << c.blocks << " " << c.bfree << " " << c.bavail;
        EXPECT_EQ(f.avail, c.avail) << c.blocks << " " << c.bfree << " " << c.bavail;
        EXPECT_EQ(f.reserved, c.reserved) << c.blocks << " " << c.bfree << " " << c.bavail;
        EXPECT_EQ(f.capacity, c.capacity) << c.blocks << " " << c.bfree << " " << c.bavail;
    }
}

// The DOS reply counts the capacity (used + avail), not all blocks, in clusters that
// grow until the count fits 32 bits.
TEST(DriveFigures, DosReplyCountsTheCapacityInClusters) {
    struct Case {
        std::uint64_t frsize, blocks, bfree, bavail;
        std::uint32_t spc, bps, clusters, avail;
    };
    const Case cases[] = {
        {4096, 1000, 500, 500, 8, 512, 1000, 500},
        {4096, 1000, 600, 550, 8, 512, 950, 550},                 // 5 % reserved for root
        {4096, 1000, 0, 0, 8, 512, 1000, 0},                      // full
        {512, 7, 0, 0, 1, 512, 7, 0},
        {1024, 10, 10, 10, 2, 512, 10, 10},
        {65536, 3, 1, 1, 128, 512, 3, 1},
        {1000, 5, 2, 2, 1, 1000, 5, 2},                           // not a multiple of 512
        {4096, 65535, 5, 5, 8, 512, 65535, 5},                    // 0xFFFF is a count too
        {4096, 0xFFFFFFFFull, 1, 1, 8, 512, 0xFFFFFFFFu, 1},      // the largest that fits
        {4096, 5368709120ull, 5368709120ull, 5368709120ull, 16, 512, 2684354560u, 2684354560u},
        {4096, 4294967297ull, 3, 3, 16, 512, 2147483648u, 1},     // odd: half a cluster lost
        {4096, 1ull << 40, 1ull << 39, 1ull << 39, 8 << 9, 512, 1u << 31, 1u << 30},  // 4 PiB
    };
    for (const Case& c : cases) {
        const plat::DiskSpace space = plat::space_from_statvfs(c.frsize, c.blocks, c.bfree, c.bavail);
        ASSERT_TRUE(space.valid);
        const plat::DiskFree f = plat::disk_free_of(space);
        EXPECT_TRUE(f.clusters_known) << c.blocks;
        EXPECT_EQ(f.sectors_per_cluster, c.spc) << c.blocks;
        EXPECT_EQ(f.bytes_per_sector, c.bps) << c.blocks;
        EXPECT_EQ(f.clusters_per_drive, c.clusters) << c.blocks;
        EXPECT_EQ(f.available_clusters, c.avail) << c.blocks;
        const std::uint64_t cluster = std::uint64_t(f.sectors_per_cluster) * f.bytes_per_sector;
        const std::uint64_t capacity = cluster * f.clusters_per_drive;
        if (cluster == c.frsize)
            EXPECT_EQ(capacity, space.figures.capacity) << c.blocks;
        else
            EXPECT_LT(space.figures.capacity - capacity, cluster) << c.blocks;
    }
}

// Without a block size nothing can be counted in clusters: the reply says so instead
// of standing a marker value in for a count.
TEST(DriveFigures, UnknownBlockSizeLeavesTheCountsUnknown) {
    const plat::DiskSpace cases[] = {
        plat::space_from_statvfs(0, 1000, 10, 10),
        {true, {1000, 0, 1000, 0, 1000, 0, 0, false}, 0, 512},
        {true, {1000, 0, 1000, 0, 1000, 0, 0, false}, 8, 0},
    };
    for (const plat::DiskSpace& space : cases) {
        const plat::DiskFree f = plat::disk_free_of(space);
        EXPECT_FALSE(f.clusters_known);
        EXPECT_EQ(f.clusters_per_drive, 0u);
        EXPECT_EQ(f.available_clusters, 0u);
    }
}

TEST(DriveFigures, BytesOfSaturates) {
    struct Case { std::uint64_t count, unit, bytes; };
    const Case cases[] = {
        {0, 4096, 0}, {1000, 4096, 4096000}, {1ull << 32, 1ull << 31, 1ull << 63},
        {1ull << 32, 1ull << 32, UINT64_MAX}, {UINT64_MAX, 2, UINT64_MAX}, {UINT64_MAX, 1, UINT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::bytes_of(c.count, c.unit), c.bytes) << c.count << " x " << c.unit;
}

}  // namespace
