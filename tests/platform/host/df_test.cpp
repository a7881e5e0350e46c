// The survey of this machine's real drives agrees with df.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/figures.h"
#include "platform/host/drives.h"
#include "platform/platform.h"

namespace {

struct DfFigures { bool ok; unsigned long long size, used, avail; };

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

DfFigures df(const std::string& dir) {
    std::string command = "df -B1 --output=size,used,avail -- " + quoted(dir) + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {false, 0, 0, 0};
    char header[256];
    DfFigures f{false, 0, 0, 0};
    if (std::fgets(header, sizeof header, p) &&
        std::fscanf(p, "%llu %llu %llu", &f.size, &f.used, &f.avail) == 3)
        f.ok = true;
    return pclose(p) == 0 ? f : DfFigures{false, 0, 0, 0};
}

TEST(RealDrives, SurveyMatchesDf) {
    unsetenv("VOLTALLY_DRIVES");
    host::init_drives();
    int compared = 0;
    for (int d = 0; d < 26; ++d) {
        std::string dir = host::drive_mapping(d);
        if (dir.empty()) continue;
        // Other processes write to these disks while the test runs, so the figures may
        // move between readings: the survey's figures, read between two df readings,
        // must equal one of them exactly (each is one statvfs). A survey while the disk
        // moved past both is tried again, a little later, up to 300 times.
        bool matched = false;
        std::string last;
        for (int attempt = 0; attempt < 300 && !matched; ++attempt) {
            if (attempt > 0) usleep(20000);
            DfFigures before = df(dir);
            const plat::DiskSpace space = plat::get_disk_space(d + 1);
            DfFigures after = df(dir);
            if (!before.ok || !after.ok) {
                EXPECT_FALSE(space.valid) << dir << ": df cannot read it";
                matched = true;
                break;
            }
            ASSERT_TRUE(space.valid) << dir;
            const plat::Figures& f = space.figures;
            // The DOS reply counts the capacity, used + avail, in clusters (larger ones
            // beyond 2^32 - 1 fragments, dropping less than one).
            const plat::DiskFree reply = plat::disk_free_of(space);
            const unsigned long long cluster = 1ull * reply.sectors_per_cluster * reply.bytes_per_sector;
            ASSERT_GT(cluster, 0u) << dir;
            ASSERT_LT(f.capacity - cluster * reply.clusters_per_drive, cluster) << dir;
            ASSERT_LT(f.avail - cluster * reply.available_clusters, cluster) << dir;
            for (const DfFigures& seen : {before, after})
                matched = matched || (f.size == seen.size && f.used == seen.used && f.avail == seen.avail &&
                                      f.capacity == seen.used + seen.avail);
            last = "survey " + std::to_string(f.size) + " " + std::to_string(f.used) + " " +
                   std::to_string(f.avail) + " " + std::to_string(f.capacity) + ", df " +
                   std::to_string(before.size) + " " + std::to_string(before.used) + " " +
                   std::to_string(before.avail);
        }
        EXPECT_TRUE(matched) << "drive " << char('A' + d) << " " << dir << ": " << last;
        if (matched) ++compared;
    }
    EXPECT_GE(compared, 1);  // C at least
}

}  // namespace
