// The trend of each drive from a history file's text: the series of its mount point when
// the drive continues it, and what the metrics and the check then say.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "report/check.h"
#include "report/drive_report.h"
#include "report/prometheus.h"
#include "survey/history.h"

namespace {

constexpr std::uint64_t GB = 1000000000ull;

// A history of days daily samples of mount point from source on a drive of size bytes
// whose used space grows by per_day from 100 GB.
std::string history_text(const char* mount_point, const char* source, std::uint64_t size, std::uint64_t per_day,
                         int days) {
    std::string text = survey::HISTORY_HEADER;
    for (int day = 0; day < days; ++day) {
        const std::uint64_t used = 100 * GB + per_day * static_cast<std::uint64_t>(day);
        char line[512];
        std::snprintf(line, sizeof line, "2026-12-%02dT06:00:00Z\tD\t%s\t%s\text4\t%llu\t%llu\t%llu\t1000\t900\t0\n",
                      day + 1, mount_point, source, static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(used), static_cast<unsigned long long>(size - used));
        text += line;
    }
    return text;
}

report::DriveReport drive(char letter, const char* mount_point, const char* source, std::uint64_t size,
                          std::uint64_t avail) {
    report::DriveReport d;
    d.letter = letter;
    d.directory = d.mount_point = mount_point;
    d.device = source;
    d.fstype = "ext4";
    d.ready = true;
    d.figures = {size, size - avail, avail, 0, size, 1000, 900, false};
    return d;
}

TEST(DriveTrends, EachDriveTakesTheSeriesItContinues) {
    // /data grows 1 GB a day and has 40 GB left; /flat does not grow; /short has three
    // samples; /moved was another file system.
    const std::uint64_t size = 149 * GB;  // 100 + 9 GB used after ten days, 40 GB left
    std::string text = history_text("/data", "/dev/sdb1", size, GB, 10);
    text += history_text("/flat", "/dev/sdc1", size, 0, 10).substr(sizeof survey::HISTORY_HEADER - 1);
    text += history_text("/short", "/dev/sdd1", size, GB, 3).substr(sizeof survey::HISTORY_HEADER - 1);
    text += history_text("/moved", "/dev/sde1", size, GB, 10).substr(sizeof survey::HISTORY_HEADER - 1);
    const survey::History history = survey::parse_history(text);
    ASSERT_EQ(history.skipped, 0u);

    std::vector<report::DriveReport> drives = {
        drive('D', "/data", "/dev/sdb1", size, 40 * GB),  drive('E', "/flat", "/dev/sdc1", size, 49 * GB),
        drive('F', "/short", "/dev/sdd1", size, 47 * GB), drive('G', "/moved", "/dev/sdz9", size, 40 * GB),
        drive('H', "/new", "/dev/sdf1", size, 40 * GB),   drive('I', "/data", "/dev/sdb1", 2 * size, 40 * GB),
    };
    drives.push_back(drive('J', "/data", "/dev/sdb1", size, 40 * GB));
    drives.back().ready = false;
    report::add_trends(drives, history);

    struct Expected { char letter; bool filling; double per_day, days; };
    const Expected expected[] = {
        {'D', true, 1e9, 40}, {'E', false, 0, 0}, {'F', false, 0, 0}, {'G', false, 0, 0},
        {'H', false, 0, 0},   {'I', false, 0, 0},  // twice the size: another volume
        {'J', false, 0, 0},                         // not ready now
    };
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].letter, expected[i].letter);
        EXPECT_EQ(drives[i].trend.filling, expected[i].filling) << drives[i].letter;
        EXPECT_DOUBLE_EQ(drives[i].trend.bytes_per_day, expected[i].per_day) << drives[i].letter;
        EXPECT_DOUBLE_EQ(drives[i].trend.days_to_full, expected[i].days) << drives[i].letter;
    }

    // What the outputs make of it: the metrics for D alone, the check warns of D.
    // Read from the history file, from its end, each drive has the same trend.
    sim::reset();
    const std::string path = sim::temp_dir() + "/kept.tsv";
    {
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    sim::set_env("VOLTALLY_HISTORY", path.c_str());
    std::vector<report::DriveReport> from_file = drives;
    for (report::DriveReport& d : from_file) d.trend = {true, -1, -1};
    report::add_history_trends(from_file);
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(from_file[i].trend.filling, drives[i].trend.filling) << drives[i].letter;
        EXPECT_EQ(from_file[i].trend.bytes_per_day, drives[i].trend.bytes_per_day) << drives[i].letter;
        EXPECT_EQ(from_file[i].trend.days_to_full, drives[i].trend.days_to_full) << drives[i].letter;
    }
    sim::set_env("VOLTALLY_HISTORY", nullptr);

    const std::string metrics = report::prometheus_text(drives, 0.1);
    const std::string d = "{letter=\"D\",mountpoint=\"/data\",device=\"/dev/sdb1\",fstype=\"ext4\"}";
    EXPECT_NE(metrics.find("\nvoltally_drive_growth_bytes_per_day" + d + " 1000000000\n"), std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("\nvoltally_drive_days_to_full" + d + " 40\n"), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("voltally_drive_days_to_full{letter=\"E\""), std::string::npos) << metrics;
    const std::vector<report::DriveReport> just_d(drives.begin(), drives.begin() + 1);
    EXPECT_EQ(report::check_drives(just_d, {90, 95, 40}).line,
              "VOLTALLY WARNING - D: /data 74% used, full in 40 days | 'D:'=74%;90;95\n");
    EXPECT_EQ(report::check_drives(just_d, {90, 95, 39}).line,
              "VOLTALLY OK - 1 drive, fullest D: /data 74% used, full in 40 days | 'D:'=74%;90;95\n");
}

}  // namespace
