// The keyboard input layer on the simulated console and clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "support/key_pair.h"
#include "support/program.h"

namespace {

using key_test::character;
using key_test::extended;
using key_test::NO_KEY;

constexpr int COUNTDOWN_COLUMN = 80, COUNTDOWN_ROW = 25;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        screen::video.video_class = 7;
        screen::put_cell(COUNTDOWN_COLUMN, COUNTDOWN_ROW, 0x1E, '#');
    }
    static void expect_countdown_cell_untouched() {
        EXPECT_EQ(sim::char_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), '#');
        EXPECT_EQ(sim::attr_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), 0x1E);
    }
    // With the clock standing still the time-out never runs out: the wait starves and
    // leaves the countdown cell as its first drawing made it.
    static void wait_with_clock_stopped() {
        sim::set_clock_step_ms(0);
        EXPECT_THROW(input::get_key(), sim::Starved);
    }
};

TEST_F(Keyboard, KeyPairs) {
    sim::push_key('a');
    sim::push_scan(plat::SCAN_UP);
    sim::push_key(13);
    EXPECT_EQ(input::get_key(), character('a'));
    EXPECT_EQ(input::get_key(), extended(72));
    EXPECT_EQ(input::get_key(), character(13));
}

TEST_F(Keyboard, PollInputConsumesNothing) {
    EXPECT_FALSE(input::poll_input());
    sim::push_key('z');
    EXPECT_TRUE(input::poll_input());
    EXPECT_TRUE(input::poll_input());
    EXPECT_EQ(sim::keys_left(), 1u);
    EXPECT_EQ(input::read_input(), character('z'));
    EXPECT_EQ(sim::keys_left(), 0u);
}

TEST_F(Keyboard, WaitWithoutTimeOutReadsAKey) {
    sim::push_scan(plat::SCAN_DOWN);
    EXPECT_EQ(input::wait_key_timed(), extended(80));
    expect_countdown_cell_untouched();
}

TEST_F(Keyboard, ZeroSecondsEndsAtOnce) {
    input::set_key_timeout(0, 0);
    const std::int64_t start = plat::calendar_seconds();
    EXPECT_EQ(input::get_key(), NO_KEY);
    EXPECT_EQ(plat::calendar_seconds(), start);
    expect_countdown_cell_untouched();
}

TEST_F(Keyboard, ZeroSecondsStillTakesAKeyAlreadyWaiting) {
    input::set_key_timeout(0, 0);
    sim::push_key('k');
    EXPECT_EQ(input::get_key(), character('k'));
    expect_countdown_cell_untouched();
}

TEST_F(Keyboard, FiveSecondsRunOutAndRestoreTheCell) {
    sim::set_clock_step_ms(100);
    input::set_key_timeout(5, 0);
    const std::int64_t start_ms = plat::calendar_seconds() * 1000;
    EXPECT_EQ(input::get_key(), NO_KEY);
    const std::int64_t elapsed = plat::calendar_seconds() - start_ms / 1000;
    EXPECT_EQ(elapsed, 5);
    expect_countdown_cell_untouched();
}

TEST_F(Keyboard, CountdownShowsTheSecondsLeft) {
    struct Case { int seconds; std::uint8_t shown; };
    // Below 10 the digit; from 10 on a half block, the lower one first.
    const Case cases[] = {{1, '1'}, {5, '5'}, {9, '9'}, {10, 0xDC}, {15, 0xDC}, {300, 0xDC}};
    for (const Case& c : cases) {
        SetUp();
        input::set_key_timeout(c.seconds, 0);
        wait_with_clock_stopped();
        EXPECT_EQ(sim::char_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), c.shown) << c.seconds << " s";
        EXPECT_EQ(sim::attr_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), 0x0F) << c.seconds << " s";
    }
}

// What the countdown cell showed at each input poll, with repeats folded.
std::vector<std::uint8_t> countdown_seen;
void record_countdown() {
    const std::uint8_t ch = sim::char_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW);
    if (countdown_seen.empty() || countdown_seen.back() != ch) countdown_seen.push_back(ch);
}

TEST_F(Keyboard, CountdownStepsThroughTheSeconds) {
    struct Case { int seconds; std::vector<std::uint8_t> shown; };
    // What each poll sees: the first digit is drawn before the first poll, where the
    // terminal is brought up to date and the wait sleeps to the next second.
    const Case cases[] = {
        {5, {'5', '4', '3', '2', '1', '#'}},
        // 10 s and more: half blocks that alternate each second, then the digits.
        {12, {0xDC, 0xDF, 0xDC, '9', '8', '7', '6', '5', '4', '3', '2', '1', '#'}},
    };
    for (const Case& c : cases) {
        SetUp();
        countdown_seen.clear();
        sim::set_clock_step_ms(100);
        sim::set_poll_hook(record_countdown);
        input::set_key_timeout(c.seconds, 0);
        EXPECT_EQ(input::get_key(), NO_KEY);
        record_countdown();
        sim::set_poll_hook(nullptr);
        EXPECT_EQ(countdown_seen, c.shown) << c.seconds << " s";
    }
}

// What each idle input poll showed before it slept: the clock's millisecond, the
// countdown cell and the header clock's seconds.
struct Sleep { std::int64_t ms; std::uint8_t countdown; std::string header_seconds; };
std::vector<Sleep> sleeps;
void record_sleep() {
    const std::int64_t ms = plat::calendar_seconds() * 1000 + plat::get_time().hundredths * 10;
    sleeps.push_back({ms, sim::char_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), sim::text(1, 74, 75)});
}

// A poll that finds nothing sleeps until just past the next whole second, as the
// host's does. Whatever the phase of the second the wait starts at, each digit n .. 1
// stands in turn, the header clock shows the second it sleeps in, and the wait ends
// at the n-th whole second: not a second later.
TEST_F(Keyboard, TimedWaitEndsAtTheNthWholeSecondAtEveryPhase) {
    for (const int phase_ms : {0, 1, 500, 999}) {
        for (const int seconds : {1, 5}) {
            SetUp();
            sim::set_clock(2026, 12, 22, 10, 0, 0);
            sim::advance_clock_ms(phase_ms);
            screen::force_header_clock();
            sim::set_idle_sleeps(true);
            sleeps.clear();
            sim::set_poll_hook(record_sleep);
            input::set_key_timeout(seconds, 0);
            const std::int64_t start_second = plat::calendar_seconds();
            EXPECT_EQ(input::wait_key_timed(), std::nullopt);
            sim::set_poll_hook(nullptr);
            const std::string at = std::to_string(seconds) + " s from phase " + std::to_string(phase_ms) + " ms";
            // Ended at the n-th whole second, within the 1 ms the poll sleeps past it.
            EXPECT_EQ(plat::calendar_seconds(), start_second + seconds) << at;
            EXPECT_LE(plat::get_time().hundredths, 1) << at;
            ASSERT_EQ(sleeps.size(), static_cast<std::size_t>(seconds)) << at;
            for (int k = 0; k < seconds; ++k) {
                EXPECT_EQ(sleeps[k].countdown, '0' + seconds - k) << at << ", sleep " << k;
                const int second = static_cast<int>(sleeps[k].ms / 1000 % 60);
                char shown[8];
                std::snprintf(shown, sizeof shown, "%02d", second);
                EXPECT_EQ(sleeps[k].header_seconds, shown) << at << ", sleep " << k;
            }
            expect_countdown_cell_untouched();
        }
    }
}

TEST_F(Keyboard, CountdownAttributeOnMonochrome) {
    screen::video.video_class = 0;
    input::set_key_timeout(3, 0);
    wait_with_clock_stopped();
    EXPECT_EQ(sim::char_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), '3');
    EXPECT_EQ(sim::attr_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), 0x0F);
}

TEST_F(Keyboard, FifteenSecondsRunOutAndRestoreTheCell) {
    sim::set_clock_step_ms(250);
    input::set_key_timeout(15, 0);
    const std::int64_t start = plat::calendar_seconds();
    EXPECT_EQ(input::wait_key_timed(), std::nullopt);
    EXPECT_EQ(plat::calendar_seconds() - start, 15);
    expect_countdown_cell_untouched();
}

TEST_F(Keyboard, QuietTimeOutNeverTouchesTheCell) {
    input::set_key_timeout(5, 1);
    wait_with_clock_stopped();
    expect_countdown_cell_untouched();

    SetUp();
    sim::set_clock_step_ms(100);
    input::set_key_timeout(5, 1);
    EXPECT_EQ(input::get_key(), NO_KEY);
    expect_countdown_cell_untouched();
}

TEST_F(Keyboard, KeyDuringTimedWaitEndsItWithThatKey) {
    input::set_key_timeout(5, 0);
    sim::push_scan(plat::SCAN_PGDN);
    EXPECT_EQ(input::wait_key_timed(), extended(81));
    expect_countdown_cell_untouched();
}

TEST_F(Keyboard, EveryWaitStartsAFullPeriodUntilCleared) {
    sim::set_clock_step_ms(100);
    input::set_key_timeout(2, 1);
    std::int64_t start = plat::calendar_seconds();
    EXPECT_EQ(input::get_key(), NO_KEY);
    EXPECT_EQ(plat::calendar_seconds() - start, 2);
    start = plat::calendar_seconds();
    EXPECT_EQ(input::get_key(), NO_KEY);
    EXPECT_EQ(plat::calendar_seconds() - start, 2);
    input::clear_key_timeout();
    sim::push_key('q');
    EXPECT_EQ(input::get_key(), character('q'));
}

TEST_F(Keyboard, SaveAndRestoreTheTimeOut) {
    input::set_key_timeout(5, 0);
    input::save_key_timeout();
    input::clear_key_timeout();
    EXPECT_THROW(input::get_key(), sim::Starved);  // not armed: waits for ever
    expect_countdown_cell_untouched();
    sim::reset();  // a fresh PC; the saved slot is the layer's own and survives
    screen::put_cell(COUNTDOWN_COLUMN, COUNTDOWN_ROW, 0x1E, '#');
    input::restore_key_timeout();
    wait_with_clock_stopped();
    EXPECT_EQ(sim::char_at(COUNTDOWN_COLUMN, COUNTDOWN_ROW), '5');

    SetUp();
    input::set_key_timeout(7, 1);
    input::save_key_timeout();
    input::set_key_timeout(3, 0);
    input::restore_key_timeout();  // quiet again, with its own seconds
    sim::set_clock_step_ms(100);
    const std::int64_t start = plat::calendar_seconds();
    EXPECT_EQ(input::get_key(), NO_KEY);
    EXPECT_EQ(plat::calendar_seconds() - start, 7);
    expect_countdown_cell_untouched();

    SetUp();
    input::save_key_timeout();  // the cleared setting
    input::set_key_timeout(1, 0);
    input::restore_key_timeout();
    sim::push_key('n');
    EXPECT_EQ(input::get_key(), character('n'));
}

TEST_F(Keyboard, F1OpensTheInstalledViewerAndTheWaitGoesOn) {
    static int opened;
    opened = 0;
    sim::push_scan(plat::SCAN_F1);
    sim::push_key(27);
    EXPECT_EQ(input::get_key(), character(27));  // without a viewer F1 is swallowed
    EXPECT_EQ(sim::keys_left(), 0u);

    input::keys.help_viewer = [] { ++opened; };
    sim::push_scan(plat::SCAN_F1);
    sim::push_key('x');
    EXPECT_EQ(input::get_key(), character('x'));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(sim::keys_left(), 0u);
}

TEST_F(Keyboard, F1ThenTimeOutReturnsNoKey) {
    sim::set_clock_step_ms(100);
    input::set_key_timeout(1, 1);
    sim::push_scan(plat::SCAN_F1);
    EXPECT_EQ(input::get_key(), NO_KEY);
}

TEST_F(Keyboard, WaitTimedDeliversF1AsAnOrdinaryKey) {
    sim::push_scan(plat::SCAN_F1);
    EXPECT_EQ(input::wait_key_timed(), extended(59));
}

TEST_F(Keyboard, HeaderClockRunsWhileWaiting) {
    sim::set_clock(2026, 12, 22, 10, 0, 0);
    sim::set_clock_step_ms(100);
    input::set_key_timeout(3, 1);
    input::get_key();
    EXPECT_EQ(sim::text(1, 74, 75), "03");
}

}  // namespace
