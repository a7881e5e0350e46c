// The mouse as a second keyboard, on the simulated driver.
#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "base/settings.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "support/key_pair.h"
#include "support/program.h"

namespace {

// The reset puts the pointer at pixel (320, 100): cell (40, 12) of 8 x 8 pixels.
constexpr int CX = 320, CY = 100;

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        screen::video.video_class = 7;
        sim::set_mouse_installed(true);
    }
    static void start() {
        input::init_mouse();
        plat::key_waiting();  // the driver's scripted readings start with the first input poll
    }
    static void step(int x, int y, int buttons, bool ctrl = false) { sim::push_mouse({x, y, buttons, ctrl}); }
    struct Pair { int ascii, scan, action; };
    static Pair consume() {
        const plat::KeyPair key = input::poll_mouse(true);
        return {key.ascii, key.scan, key != key_test::NO_KEY ? 1 : 0};
    }
};

TEST_F(Mouse, ButtonsWithTheDefaults) {
    struct Case { int buttons; int ascii, scan; };
    const Case cases[] = {{1, 13, 0}, {2, 27, 0}, {4, 0, 59}};
    start();
    for (const Case& c : cases) {
        step(CX, CY, c.buttons);
        step(CX, CY, 0);
        const Pair p = consume();
        EXPECT_NE(p.action, 0) << "buttons " << c.buttons;
        EXPECT_EQ(p.ascii, c.ascii) << "buttons " << c.buttons;
        EXPECT_EQ(p.scan, c.scan) << "buttons " << c.buttons;
    }
}

TEST_F(Mouse, OtherButtonCombinationsGiveNothingButWaitForRelease) {
    start();
    step(CX, CY, 3);
    step(CX, CY, 3);
    step(CX, CY, 7);
    step(CX, CY, 0);
    step(CX, CY, 1);  // a later click stays for the next poll
    step(CX, CY, 0);
    const Pair p = consume();
    EXPECT_EQ(p.action, 0);
    EXPECT_EQ(p.ascii, 0);
    EXPECT_EQ(p.scan, 0);
    EXPECT_EQ(consume().ascii, 13);
}

TEST_F(Mouse, SwappedButtons) {
    start();  // the defaults, then the primary button swapped
    base::settings.primary_button = 2;
    step(CX, CY, 1);
    step(CX, CY, 0);
    EXPECT_EQ(consume().ascii, 27);
    step(CX, CY, 2);
    step(CX, CY, 0);
    EXPECT_EQ(consume().ascii, 13);
}

TEST_F(Mouse, MiddleKeyValues) {
    struct Case { int middle_key; int ascii, scan; };
    const Case cases[] = {{-68, 0, 68}, {27, 27, 0}, {-59, 0, 59}, {65, 65, 0}};
    for (const Case& c : cases) {
        SetUp();
        base::settings.mouse_ratio_horizontal = 128;
        base::settings.mouse_ratio_vertical = 64;
        base::settings.primary_button = 1;
        base::settings.primary_key = 13;
        base::settings.secondary_key = 27;
        base::settings.middle_key = c.middle_key;
        start();
        step(CX, CY, 4);
        step(CX, CY, 0);
        const Pair p = consume();
        EXPECT_EQ(p.ascii, c.ascii) << "middle key " << c.middle_key;
        EXPECT_EQ(p.scan, c.scan) << "middle key " << c.middle_key;
    }
}

TEST_F(Mouse, MovesByOneCell) {
    struct Case { int x, y; bool ctrl; int scan; };
    const Case cases[] = {
        {CX, CY + 8, false, 80}, {CX, CY + 8, true, 81}, {CX, CY - 8, false, 72},
        {CX, CY - 8, true, 73},  {CX - 8, CY, false, 75}, {CX + 8, CY, false, 77},
        {CX + 8, CY, true, 77},  {CX - 8, CY + 8, false, 80}, {CX + 40, CY - 24, false, 72},
        {CX + 7, CY + 3, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        start();
        step(c.x, c.y, 0, c.ctrl);
        const Pair p = consume();
        const std::string where = "to " + std::to_string(c.x) + "," + std::to_string(c.y) + " ctrl " + std::to_string(c.ctrl);
        EXPECT_EQ(p.ascii, 0) << where;
        EXPECT_EQ(p.scan, c.scan) << where;
        EXPECT_EQ(p.action != 0, c.scan != 0) << where;
    }
}

TEST_F(Mouse, OneKeyPerCellAndTheLastCellFollows) {
    start();
    step(CX, CY + 8, 0);
    step(CX, CY + 8, 0);
    step(CX, CY + 16, 0);
    EXPECT_EQ(consume().scan, 80);
    const Pair still = consume();
    EXPECT_EQ(still.action, 0);
    EXPECT_EQ(still.scan, 0);
    EXPECT_EQ(consume().scan, 80);
}

TEST_F(Mouse, ClickDuringAMoveSetsBothWords) {
    start();
    step(CX, CY + 8, 1);
    step(CX, CY + 8, 0);
    const Pair p = consume();
    EXPECT_EQ(p.ascii, 13);
    EXPECT_EQ(p.scan, 80);
}

TEST_F(Mouse, RecentresAtTheEdgeWithoutAKey) {
    start();
    step(CX, 24 * 8 + 4, 0);  // from cell row 12 to row 24: Down, outside the inner area
    const Pair p = consume();
    EXPECT_EQ(p.scan, 80);
    ASSERT_EQ(sim::mouse_positions_set().size(), 1u);
    EXPECT_EQ(sim::mouse_positions_set()[0].x, 324);  // the middle of cell 40
    EXPECT_EQ(sim::mouse_positions_set()[0].y, 100);
    const Pair after = consume();  // the jump back is no move
    EXPECT_EQ(after.action, 0);
    EXPECT_EQ(after.scan, 0);
}

TEST_F(Mouse, InnerAreaBounds) {
    struct Case { int column, row; bool recentred; };
    const Case cases[] = {
        {2, 12, false}, {78, 12, false}, {40, 2, false}, {40, 23, false},
        {1, 12, true},  {79, 12, true},  {40, 1, true},  {40, 24, true},
    };
    for (const Case& c : cases) {
        SetUp();
        start();
        step(c.column * 8 + 1, c.row * 8 + 1, 0);
        consume();
        EXPECT_EQ(sim::mouse_positions_set().empty(), !c.recentred) << c.column << "," << c.row;
    }
}

TEST_F(Mouse, PollWithoutConsumeChangesNothing) {
    start();
    step(CX, CY + 8, 0);
    EXPECT_EQ(input::poll_mouse(false), key_test::extended(80));
    EXPECT_EQ(input::poll_mouse(false), key_test::extended(80));
    EXPECT_EQ(consume().scan, 80);  // the same move, reported again
    EXPECT_EQ(input::poll_mouse(false), key_test::NO_KEY);
}

TEST_F(Mouse, HorizontalRatioAloneLeavesTheButtonsDead) {
    base::settings.mouse_ratio_horizontal = 100;
    start();
    EXPECT_EQ(sim::mouse_ratio_horizontal(), 100);
    EXPECT_EQ(sim::mouse_ratio_vertical(), 0);
    for (int buttons : {1, 2, 4}) {
        step(CX, CY, buttons);
        step(CX, CY, 0);
        const Pair p = consume();
        EXPECT_EQ(p.action, 0) << "buttons " << buttons;
        EXPECT_EQ(p.ascii, 0) << "buttons " << buttons;
        EXPECT_EQ(p.scan, 0) << "buttons " << buttons;
    }
}

TEST_F(Mouse, NoDriverReportsNothing) {
    sim::set_mouse_installed(false);
    start();
    EXPECT_EQ(input::mouse.mouse_present, 0);
    step(CX, CY + 8, 1);
    EXPECT_EQ(input::poll_mouse(false), key_test::NO_KEY);
    EXPECT_EQ(input::poll_mouse(true), key_test::NO_KEY);
}

TEST_F(Mouse, ClicksThroughGetKey) {
    start();
    step(CX, CY, 1);
    step(CX, CY, 0);
    EXPECT_EQ(input::get_key(), key_test::character(13));
}

TEST_F(Mouse, MiddleButtonIsF1InGetKey) {
    start();
    step(CX, CY, 4);
    step(CX, CY, 0);
    step(CX, CY, 2);
    step(CX, CY, 0);
    static int opened;
    opened = 0;
    input::keys.help_viewer = [] { ++opened; };
    EXPECT_EQ(input::get_key(), key_test::character(27));  // F1 opened the viewer; the wait went on to the Esc click
    EXPECT_EQ(opened, 1);
}

TEST_F(Mouse, KeyboardCharacterOverwritesTheMouseAscii) {
    start();
    step(CX, CY + 8, 1);
    step(CX, CY + 8, 0);
    sim::push_key('x');
    plat::key_waiting();
    EXPECT_EQ(input::read_input(), (plat::KeyPair{'x', 80}));
}

}  // namespace

namespace {

// Key 4007 chooses what the terminal is asked to report: clicks by default, every
// move with 1, and no mouse at all with any other value.
TEST_F(Mouse, ReportsKeyChoosesTheTracking) {
    struct Case { int value; plat::MouseTracking tracking; bool present; };
    const Case cases[] = {
        {0, plat::MouseTracking::clicks, true}, {1, plat::MouseTracking::moves, true},
        {2, plat::MouseTracking::none, false}, {-1, plat::MouseTracking::none, false},
        {4007, plat::MouseTracking::none, false},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::set_mouse_installed(true);
        base::settings.mouse_reports = c.value;
        start();
        EXPECT_EQ(sim::mouse_tracking(), c.tracking) << c.value;
        EXPECT_EQ(input::mouse.mouse_present != 0, c.present) << c.value;
        // Turned off, a click of the driver is no key.
        step(CX, CY, 1);
        step(CX, CY, 0);
        EXPECT_EQ(consume().ascii, c.present ? 13 : 0) << c.value;
    }
}

}  // namespace

namespace {

int polls_until_key = 0;
void key_after_polls() {
    if (--polls_until_key == 0) sim::push_key('d');
}

// A press whose release never comes (a terminal that lost it): the wait for the
// release keeps the header clock running, and a key ends it; the key stays queued
// for the next read, and nothing else comes with it.
TEST_F(Mouse, KeyEndsTheWaitForALostRelease) {
    start();
    screen::force_header_clock();
    const std::string seconds_before = sim::text(1, 74, 75);
    step(CX, CY, 2);  // the right button, never let go
    sim::set_clock_step_ms(300);
    polls_until_key = 8;
    sim::set_poll_hook(key_after_polls);
    const Pair p = consume();
    sim::set_poll_hook(nullptr);
    EXPECT_NE(p.action, 0);
    EXPECT_EQ(p.ascii, 27);
    EXPECT_EQ(sim::keys_left(), 1u) << "the key that ended the wait is read next";
    EXPECT_NE(sim::text(1, 74, 75), seconds_before) << "the clock stood still while the button was down";
}

}  // namespace
