// Figures that stay live on the simulated PC: the quiet re-read while the summary
// waits, a drive that stops answering, a change of the mount table, and F5.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "summary/refresh.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "base/run_state.h"
#include "platform/platform.h"

using program_test::fresh_pc;
using program_test::run_until_idle;
using program_test::write_config;

namespace {

// What the poll hook does once the simulated clock has run seconds since the start,
// and what the screen showed meanwhile.
struct Watch {
    double at_seconds = 0;
    std::function<void()> action;
    bool done = false;
    long polls = 0;
    bool prompt_seen = false;
    std::int64_t start_ms = 0;
};
Watch watch;

void on_poll() {
    ++watch.polls;
    // The screen is looked at for a minute of the clock from the start, which takes in
    // several re-reads after the action; the rest of the run only waits to starve.
    if (watch.polls > 4 * 60) return;
    if (sim::row_text(25).find("NOT READY") != std::string::npos) watch.prompt_seen = true;
    const double elapsed = static_cast<double>(plat::calendar_seconds() * 1000 - watch.start_ms) / 1000;
    if (!watch.done && elapsed >= watch.at_seconds && watch.action) {
        watch.done = true;
        watch.action();
    }
}

// Starts a run with C and D that does action once seconds have passed while it waits,
// with the clock moving 250 ms a poll, until it waits with nothing left to do.
void run_watched(const std::vector<std::string>& args, double seconds, std::function<void()> action) {
    sim::set_drive('C', sim::disk(8, 512, 100000, 50000));
    sim::set_drive('D', sim::disk(8, 512, 200000, 150000));
    sim::set_logical_drives(4);
    watch = Watch{};
    watch.at_seconds = seconds;
    watch.action = std::move(action);
    watch.start_ms = plat::calendar_seconds() * 1000;
    sim::set_clock_step_ms(250);
    sim::set_poll_hook(on_poll);
    run_until_idle(args);
    sim::set_poll_hook(nullptr);
}

constexpr std::uint64_t CLUSTER = 8 * 512;

}  // namespace

TEST(LiveFigures, QuietReReadShowsNewFiguresWithoutTheBusyNotice) {
    struct Case { const char* setting; bool follows; };
    const Case cases[] = {{nullptr, true}, {"3002=30", true}, {"3002=0", false}};
    for (const Case& c : cases) {
        fresh_pc();
        if (c.setting != nullptr) write_config({c.setting});
        // D fills up three seconds in; nothing is typed.
        run_watched({}, 3, [] { sim::set_drive('D', sim::disk(8, 512, 200000, 20000)); });
        const char* what = c.setting ? c.setting : "default";
        EXPECT_TRUE(watch.done) << what;
        EXPECT_EQ(survey::table.drive_free[4], (c.follows ? 20000 : 150000) * CLUSTER) << what;
        EXPECT_EQ(summary::refresh.quiet_surveys > 0, c.follows) << what;
        // The table row of D on the screen says what the table holds.
        const std::string d_row = sim::text(7, 34, 56);
        EXPECT_NE(d_row.find(c.follows ? "81.9m" : "614.4m"), std::string::npos) << what << ": " << d_row;
    }
}

TEST(LiveFigures, DriveThatStopsAnsweringKeepsItsFiguresUntilTheUserAsks) {
    fresh_pc();
    run_watched({}, 2, [] { sim::set_not_ready('D', -1); });
    EXPECT_GT(summary::refresh.quiet_surveys, 0);
    EXPECT_FALSE(watch.prompt_seen);
    EXPECT_TRUE(survey::drive_present(4));
    EXPECT_EQ(survey::table.drive_free[4], 150000 * CLUSTER);

    // F5 asks it: the prompt on the bottom row.
    fresh_pc();
    run_watched({}, 2, [] {
        sim::set_not_ready('D', -1);
        sim::push_scan(plat::SCAN_F5);
    });
    EXPECT_NE(sim::row_text(25).find("NOT READY"), std::string::npos) << sim::row_text(25);
}

TEST(LiveFigures, MountTableChangeMapsTheLettersAndTheRangeFollows) {
    struct Case { std::vector<std::string> args; bool e_shown; int range_end; };
    const Case cases[] = {{{}, true, 5}, {{"C-D"}, false, 4}, {{"-E"}, true, 5}};
    for (const Case& c : cases) {
        fresh_pc();
        run_watched(c.args, 1, [] {
            sim::set_drive('E', sim::disk(8, 512, 50000, 25000));
            sim::set_logical_drives(5);
            sim::report_mount_change();
        });
        const std::string what = c.args.empty() ? "no range" : c.args[0];
        EXPECT_EQ(survey::drive_present(5), c.e_shown) << what;
        EXPECT_EQ(base::run.range_end, c.range_end) << what;
        EXPECT_EQ(sim::text(8, 34, 34) == "E", c.e_shown) << what << "\n" << sim::screen_text();
    }
}

TEST(LiveFigures, F5SurveysAgainAtOnce) {
    fresh_pc();
    write_config({"3002=0"});
    run_watched({}, 1, [] {
        sim::set_drive('D', sim::disk(8, 512, 200000, 20000));
        sim::push_scan(plat::SCAN_F5);
    });
    EXPECT_EQ(survey::table.drive_free[4], 20000 * CLUSTER);
    EXPECT_EQ(summary::refresh.quiet_surveys, 0);
    EXPECT_NE(sim::text(7, 34, 56).find("81.9m"), std::string::npos) << sim::text(7, 34, 56);
}
