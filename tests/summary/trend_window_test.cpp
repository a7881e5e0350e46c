// The trend window: what it gathers from the history, its chart, its keys, and F6 on
// the summary.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "summary/trend_window.h"
#include "support/program.h"
#include "survey/drive_table.h"

using program_test::fresh_pc;
using program_test::run_until_idle;

namespace {

constexpr std::int64_t DAY = 86400;
constexpr std::uint64_t MB = 1000000, GB = 1000 * MB;
constexpr int ESC = 27, ENTER = 13;
constexpr int LEFT = plat::SCAN_LEFT, RIGHT = plat::SCAN_RIGHT;

// 2026-12-22 10:00:00, the simulated PC's clock.
constexpr std::int64_t NOW = 1797933600;

// A drive of size bytes whose history grows by per_day from count days ago to an hour
// ago, ending with avail bytes free.
struct Grown {
    char letter;
    const char* mount_point;
    std::uint64_t size, avail;
    std::int64_t per_day;
    int count;
};

std::string history_lines(const Grown& g) {
    std::string out;
    const std::uint64_t used_now = g.size - g.avail;
    for (int i = 0; i < g.count; ++i) {
        const std::int64_t back = g.count - 1 - i;
        const std::uint64_t used = used_now - static_cast<std::uint64_t>(g.per_day * back);
        plat::DriveInfo info{};
        std::snprintf(info.mount_point, sizeof info.mount_point, "%s", g.mount_point);
        info.figures = plat::Figures{g.size, used, g.size - used, 0, g.size, 100, 50, false};
        survey::append_history_line(out, NOW - 3600 - back * DAY, g.letter, info);
    }
    return out;
}

// The drives C, D, E of 2 GB, 1 GB and 500 MB as the sim reports them, and a
// history file with the given series.
void set_up(const std::vector<Grown>& grown) {
    sim::set_logical_drives(5);
    sim::set_drive('C', sim::disk(8, 512, 488281, 244140));
    sim::set_drive('D', sim::disk(8, 512, 244140, 122070));
    sim::set_drive('E', sim::disk(8, 512, 122070, 100000));
    const std::string path = sim::temp_dir() + "/history.tsv";
    sim::set_env("VOLTALLY_HISTORY", path.c_str());
    std::string text = survey::HISTORY_HEADER;
    for (const Grown& g : grown) text += history_lines(g);
    std::ofstream(path, std::ios::binary) << text;
}

// C: 1,999,998,976 bytes, 999,997,440 free; D: 999,997,440 bytes, 499,998,720 free.
const Grown C_FILLING{'C', "C:/", 1999998976, 999997440, 20 * static_cast<std::int64_t>(MB), 31};
const Grown D_FLAT{'D', "D:/", 999997440, 499998720, 0, 10};
const Grown E_SHORT{'E', "E:/", 499998720, 409600000, static_cast<std::int64_t>(MB), 3};

std::string row(int r) { return sim::row_text(r); }

}  // namespace

TEST(TrendWindow, GathersTheSeriesOfTheDrivesMountPoint) {
    fresh_pc();
    set_up({C_FILLING, D_FLAT, E_SHORT});
    survey::read_drive_data(3, 5);
    char path[4096], reason[128];
    ASSERT_TRUE(survey::history_path(path, sizeof path, reason, sizeof reason));
    std::string file;
    ASSERT_TRUE(survey::read_history_text(path, file, reason, sizeof reason));
    const survey::History history = survey::parse_history(file);

    struct Case { int drive; std::size_t samples; survey::TrendAnswer answer; const char* fill; const char* surveys; };
    const Case cases[] = {
        {3, 31, survey::TrendAnswer::filling, "Full in 49 days (49 to 49), about 02-10-27", "31 surveys since 11-22-26"},
        {4, 10, survey::TrendAnswer::not_filling, "Not filling", "10 surveys since 12-13-26"},
        {5, 3, survey::TrendAnswer::not_enough_history, "Not enough history", "3 surveys since 12-20-26"},
    };
    summary::TrendHistory read = summary::read_trend_history(3, 5);
    ASSERT_EQ(read.mount_points.size(), 3u);
    for (const Case& c : cases) {
        const summary::TrendView view = summary::gather_trend(read, c.drive);
        // The end of the file alone gives what the whole file gives.
        plat::DriveInfo info;
        ASSERT_TRUE(plat::last_reading(c.drive, info));
        const summary::TrendView whole = summary::trend_of(history, info);
        EXPECT_EQ(view.samples.size(), whole.samples.size()) << c.drive;
        EXPECT_EQ(view.trend.bytes_per_day, whole.trend.bytes_per_day) << c.drive;
        EXPECT_TRUE(view.has_history) << c.drive;
        EXPECT_EQ(view.samples.size(), c.samples) << c.drive;
        EXPECT_EQ(view.trend.answer, c.answer) << c.drive;
        char text[80];
        summary::fill_text(view, text, sizeof text);
        EXPECT_STREQ(text, c.fill) << c.drive;
        summary::surveys_text(view, text, sizeof text);
        EXPECT_STREQ(text, c.surveys) << c.drive;
    }
    // A drive whose size is now another than its history's has no history yet.
    sim::set_drive('D', sim::disk(8, 512, 300000, 122070));
    survey::read_drive_data(3, 5);
    const summary::TrendView other = summary::gather_trend(read, 4);
    EXPECT_FALSE(other.has_history);
    char text[80];
    summary::surveys_text(other, text, sizeof text);
    EXPECT_STREQ(text, "No history of this drive yet");
}

TEST(TrendWindow, ADriveOutsideTheReadOrMappedAnewHasItsSeriesReadThen) {
    fresh_pc();
    set_up({C_FILLING, D_FLAT, E_SHORT});
    survey::read_drive_data(3, 5);
    summary::TrendHistory read = summary::read_trend_history(3, 4);
    ASSERT_EQ(read.mount_points.size(), 2u);
    EXPECT_EQ(read.mount_points[1], "D:/");
    EXPECT_EQ(summary::gather_trend(read, 4).samples.size(), 10u);
    // E was not read with the range: its series is read when it is asked for.
    const summary::TrendView e = summary::gather_trend(read, 5);
    EXPECT_TRUE(e.has_history);
    EXPECT_EQ(e.samples.size(), 3u);
    // D now stands for E's file system: E's series, read then and kept.
    sim::set_drive('D', sim::disk(8, 512, 122070, 100000));
    sim::set_mount('D', "E:/", "", "");
    survey::read_drive_data(3, 5);
    const summary::TrendView d = summary::gather_trend(read, 4);
    EXPECT_TRUE(d.has_history);
    EXPECT_EQ(d.samples.size(), 3u);
    EXPECT_EQ(read.mount_points[1], "E:/");
    EXPECT_EQ(read.series[1].samples.size(), 3u);
}

TEST(TrendWindow, ChartRisesToTheNewestSampleThenProjectsToFull) {
    summary::TrendView view;
    // 20 days from 50 % to 70 % of a 100 GB drive: full 30 days after the newest.
    for (int i = 0; i <= 20; ++i)
        view.samples.push_back({NOW + i * DAY, 100 * GB, (50 + i) * GB, (50 - i) * GB});
    view.trend = survey::fit_trend(view.samples);
    ASSERT_EQ(view.trend.answer, survey::TrendAnswer::filling);
    const summary::TrendChart chart = summary::chart_of(view);
    EXPECT_EQ(chart.start, NOW);
    EXPECT_EQ(chart.end, NOW + 50 * DAY);
    EXPECT_TRUE(chart.reaches_full);
    EXPECT_EQ(chart.newest_column, 20 * 64 / 50);
    EXPECT_EQ(chart.history[0], 12);                    // 50 % of 24 levels
    EXPECT_EQ(chart.history[chart.newest_column], 17);  // 70 % rounds to 17
    for (int c = 0; c <= chart.newest_column; ++c) {
        EXPECT_GE(chart.history[c], 12) << c;
        EXPECT_EQ(chart.projection[c], -1) << c;
    }
    for (int c = chart.newest_column + 1; c < 64; ++c) {
        EXPECT_EQ(chart.history[c], -1) << c;
        EXPECT_GE(chart.projection[c], 17) << c;
        if (c > chart.newest_column + 1) {
            EXPECT_GE(chart.projection[c], chart.projection[c - 1]) << c;
        }
    }
    EXPECT_EQ(chart.projection[63], 24);

    // A fill date far beyond the history: the projection stops three spans on.
    for (survey::HistorySample& s : view.samples) s.avail += 900 * GB;
    view.trend = survey::fit_trend(view.samples);
    const summary::TrendChart far = summary::chart_of(view);
    EXPECT_FALSE(far.reaches_full);
    EXPECT_EQ(far.end, NOW + 80 * DAY);
    EXPECT_LT(far.projection[63], 24);

    // Not filling: the chart ends at the newest sample, without projection.
    for (survey::HistorySample& s : view.samples) s.used = 50 * GB;
    view.trend = survey::fit_trend(view.samples);
    const summary::TrendChart flat = summary::chart_of(view);
    EXPECT_EQ(flat.end, NOW + 20 * DAY);
    EXPECT_EQ(flat.newest_column, 63);
    for (int c = 0; c < 64; ++c) EXPECT_EQ(flat.projection[c], -1) << c;
}

TEST(TrendWindow, KeysStepThroughThePresentDrivesAndClose) {
    fresh_pc();
    set_up({});
    survey::read_drive_data(1, 26);  // C, D, E present
    struct Case { int drive; int ascii, scan; summary::TrendOutcome outcome; int after; };
    const Case cases[] = {
        {3, 0, RIGHT, summary::TrendOutcome::new_drive, 4},
        {4, 0, RIGHT, summary::TrendOutcome::new_drive, 5},
        {5, 0, RIGHT, summary::TrendOutcome::beep, 5},       // E is the last of the range
        {4, 0, LEFT, summary::TrendOutcome::new_drive, 3},
        {3, 0, LEFT, summary::TrendOutcome::beep, 3},
        {3, ESC, 0, summary::TrendOutcome::close, 3},
        {3, ENTER, 0, summary::TrendOutcome::close, 3},
        {3, 0, 0, summary::TrendOutcome::close, 3},          // the time-out
        {3, 'x', 0, summary::TrendOutcome::none, 3},
        {3, 0, plat::SCAN_UP, summary::TrendOutcome::none, 3},
    };
    for (const Case& c : cases) {
        summary::TrendState state{c.drive, 3, 5};
        EXPECT_EQ(summary::trend_key(state, {c.ascii, c.scan}), c.outcome) << c.drive << " " << c.ascii << "/" << c.scan;
        EXPECT_EQ(state.drive, c.after) << c.drive << " " << c.ascii << "/" << c.scan;
    }
    // A range of D alone: no step leads out of it.
    summary::TrendState alone{4, 4, 4};
    EXPECT_EQ(summary::trend_key(alone, {0, RIGHT}), summary::TrendOutcome::beep);
    EXPECT_EQ(summary::trend_key(alone, {0, LEFT}), summary::TrendOutcome::beep);
}

TEST(TrendWindow, F6OpensOnTheSelectedDriveAndEscPutsTheSummaryBack) {
    fresh_pc();
    set_up({C_FILLING, D_FLAT, E_SHORT});
    run_until_idle({"C-E"});
    const std::string summary = sim::screen_text();

    fresh_pc();
    set_up({C_FILLING, D_FLAT, E_SHORT});
    sim::push_key('D');
    sim::push_scan(plat::SCAN_F6);
    run_until_idle({"C-E"});
    EXPECT_NE(row(2).find("Drive D Trend"), std::string::npos) << sim::screen_text();
    EXPECT_NE(sim::screen_text().find("Not filling"), std::string::npos) << sim::screen_text();
    EXPECT_NE(row(25).find("Other drive"), std::string::npos) << row(25);

    fresh_pc();
    set_up({C_FILLING, D_FLAT, E_SHORT});
    sim::push_key('D');
    sim::push_scan(plat::SCAN_F6);
    sim::push_scan(RIGHT);  // E
    sim::push_key(ESC);
    sim::push_key('C');     // back on the summary, C again
    run_until_idle({"C-E"});
    EXPECT_EQ(sim::screen_text(), summary);
}
