// The survey of this machine's real drives agrees with df.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

struct DfFigures { bool ok; unsigned long long size, avail; };

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

DfFigures df(const std::string& dir) {
    std::string command = "df -B1 --output=size,avail -- " + quoted(dir) + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {false, 0, 0};
    char header[256];
    DfFigures f{false, 0, 0};
    if (std::fgets(header, sizeof header, p) && std::fscanf(p, "%llu %llu", &f.size, &f.avail) == 2)
        f.ok = true;
    return pclose(p) == 0 ? f : DfFigures{false, 0, 0};
}

TEST(RealDrives, SurveyMatchesDf) {
    unsetenv("VOLTALLY_DRIVES");
    host::init_drives();
    int compared = 0;
    for (int d = 0; d < 26; ++d) {
        std::string dir = host::drive_mapping(d);
        if (dir.empty()) continue;
        // Other processes write to these disks while the test runs, so free space may
        // move between readings: the survey's figures are taken between two df
        // readings that agree, and must then equal them exactly. A reading taken while
        // the disk moved is tried again, a little later, up to 100 times.
        bool matched = false;
        std::string last;
        for (int attempt = 0; attempt < 100 && !matched; ++attempt) {
            if (attempt > 0) usleep(20000);
            DfFigures before = df(dir);
            plat::DiskFree f = plat::get_disk_free(d + 1);
            DfFigures after = df(dir);
            if (!before.ok || !after.ok) {
                EXPECT_EQ(f.sectors_per_cluster, plat::INVALID_DRIVE) << dir << ": df cannot read it";
                matched = true;
                break;
            }
            if (before.size != after.size || before.avail != after.avail) continue;
            ASSERT_NE(f.sectors_per_cluster, plat::INVALID_DRIVE) << dir;
            unsigned long long cluster = 1ull * f.sectors_per_cluster * f.bytes_per_sector;
            const unsigned long long size = cluster * f.clusters_per_drive;
            const unsigned long long avail = cluster * f.available_clusters;
            matched = size == before.size && avail == before.avail;
            last = "survey " + std::to_string(size) + " " + std::to_string(avail) + ", df " +
                   std::to_string(before.size) + " " + std::to_string(before.avail);
        }
        EXPECT_TRUE(matched) << "drive " << char('A' + d) << " " << dir << ": " << last;
        if (matched) ++compared;
    }
    EXPECT_GE(compared, 1);  // C at least
}

}  // namespace
