// The main loop on the simulated PC: selection keys, sort keys, the full redraw,
// F3, F10, /A and the way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "shell/main_loop.h"
#include "summary/store.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

using program_test::drive_number;
using program_test::fresh_pc;
using program_test::run_program;
using program_test::run_until_idle;

namespace {

constexpr int ESC = 27;
constexpr int F3 = plat::SCAN_F3, F10 = plat::SCAN_F10, HOME = plat::SCAN_HOME, UP = plat::SCAN_UP,
              PGUP = plat::SCAN_PGUP, LEFT = plat::SCAN_LEFT, RIGHT = plat::SCAN_RIGHT,
              END = plat::SCAN_END, DOWN = plat::SCAN_DOWN, PGDN = plat::SCAN_PGDN;

// A key as the sim queues it: an ASCII code, or -scan for an extended key.
void push(int key) {
    if (key < 0)
        sim::push_scan(-key);
    else
        sim::push_key(key);
}

std::string keys_text(const std::vector<int>& keys) {
    std::string text;
    for (int k : keys) text += (k < 0 ? "scan " + std::to_string(-k) : std::to_string(k)) + " ";
    return text;
}

char selected_letter() {
    return shell::loop.selected_drive == 0 ? '0' : static_cast<char>('A' + shell::loop.selected_drive - 1);
}

std::string store_path() {
    char path[4096];
    summary::store_file_path(path, sizeof path);
    return path;
}

std::uintmax_t store_size() {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(store_path(), error);
    return error ? 0 : size;
}

void set_drives(const std::string& letters) {
    for (char letter : letters) sim::set_drive(letter, sim::disk(8, 512, 1000 + letter, 300));
}

}  // namespace

TEST(MainLoopSelection, MaskedCodeRule) {
    struct Case { int key; char expected; };
    // Each key is pressed with Z selected, or with A selected when Z is the answer,
    // so that "nothing" cannot pass for a selection.
    const Case cases[] = {
        {'c', 'C'}, {'C', 'C'}, {'!', 'A'}, {':', 'Z'}, {'0', 'P'}, {'9', 'Y'},
        {1, 'A'}, {26, 'Z'}, {'\t', 'I'}, {'\b', 'H'},
        {13, 0}, {' ', 0}, {'@', 0}, {'`', 0}, {0x80, 0}, {0xC3, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) {
        fresh_pc();
        sim::set_logical_drives(26);
        set_drives("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        push(c.expected == 'Z' ? -HOME : -END);
        push(c.key);
        // Enter starts the companion, here missing: its notice takes a key of its own.
        if (c.key == 13) push(ESC);
        push(ESC);
        ASSERT_EQ(run_program({"a-z"}), 0) << "key " << c.key;
        const char start = c.expected == 'Z' ? 'A' : 'Z';
        EXPECT_EQ(selected_letter(), c.expected != 0 ? c.expected : start) << "key " << c.key;
    }
}

TEST(MainLoopSelection, LetterOfAnAbsentDriveIsIgnored) {
    fresh_pc();
    sim::set_logical_drives(8);
    set_drives("CDH");
    for (int key : std::vector<int>{'d', 'f', 'e', -UP}) push(key);  // F and E are absent; Up goes to C
    push('g');
    push(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(selected_letter(), 'C');
}

TEST(MainLoopSelection, UpDownScans) {
    struct Case { std::vector<int> keys; char expected; };
    const Case cases[] = {
        {{}, 'C'},                        // the clamp moves the selection onto the first drive
        {{-DOWN}, 'E'},
        {{-DOWN, -DOWN}, 'H'},
        {{-DOWN, -DOWN, -DOWN}, 'H'},     // Down on the last shown drive stays
        {{-PGDN, -PGDN}, 'H'},
        {{-END}, 'H'},
        {{-END, -UP}, 'E'},
        {{-END, -PGUP, -PGUP, -PGUP}, 'C'},
        {{-UP}, 'C'},                     // Up on the first shown drive stays
        {{'h', -UP, -DOWN}, 'H'},
    };
    for (const Case& c : cases) {
        fresh_pc();
        sim::set_logical_drives(10);
        set_drives("CEH");
        for (int key : c.keys) push(key);
        push(ESC);
        ASSERT_EQ(run_program({}), 0) << keys_text(c.keys);
        EXPECT_EQ(selected_letter(), c.expected) << keys_text(c.keys);
        EXPECT_EQ(shell::loop.first_shown_drive, drive_number('C'));
        EXPECT_EQ(shell::loop.last_shown_drive, drive_number('H'));
    }
}

TEST(MainLoopSelection, ShownBoundsFollowTheRange) {
    fresh_pc();
    sim::set_logical_drives(10);
    set_drives("CEHJ");
    push(-UP);
    push(ESC);
    EXPECT_EQ(run_program({"d-i"}), 0);
    EXPECT_EQ(shell::loop.first_shown_drive, drive_number('E'));
    EXPECT_EQ(shell::loop.last_shown_drive, drive_number('H'));
    EXPECT_EQ(selected_letter(), 'E');
    EXPECT_FALSE(survey::drive_present(drive_number('C')));
}

TEST(MainLoopSelection, NoDrivePresentSelectsNothing) {
    fresh_pc();
    sim::set_logical_drives(5);
    for (int key : std::vector<int>{-UP, -DOWN, 'c', -HOME, -END, -UP}) push(key);
    push(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(shell::loop.selected_drive, 0);
    EXPECT_GT(shell::loop.first_shown_drive, shell::loop.last_shown_drive);
}

TEST(MainLoopSortKeys, CycleAndReset) {
    struct Case { std::vector<int> keys; int order; char selected; };
    const Case cases[] = {
        {{-LEFT}, 6, 'C'},
        {{-RIGHT}, 2, 'C'},
        {{-LEFT, -RIGHT}, 1, 'C'},
        {{-RIGHT, -RIGHT, -RIGHT, -RIGHT, -RIGHT, -RIGHT}, 1, 'C'},   // Right from 6 gives 1
        {{-LEFT, -LEFT}, 5, 'C'},
        {{-RIGHT, -RIGHT, 'e', -HOME}, 1, 'C'},
        {{-LEFT, -END}, 1, 'E'},
    };
    for (const Case& c : cases) {
        fresh_pc();
        sim::set_logical_drives(5);
        set_drives("CDE");
        for (int key : c.keys) push(key);
        push(ESC);
        ASSERT_EQ(run_program({}), 0) << keys_text(c.keys);
        EXPECT_EQ(survey::order.sort_order, c.order) << keys_text(c.keys);
        EXPECT_EQ(selected_letter(), c.selected) << keys_text(c.keys);
        // The display order follows at once.
        if (c.order == 1) {
            EXPECT_EQ(survey::order.drive_order[1], 1) << keys_text(c.keys);
        } else {
            EXPECT_EQ(survey::order.drive_order[4], -1) << keys_text(c.keys);
        }
    }
}

TEST(MainLoopScreen, KeyHelpLineShowsCompanionAndSortIndicator) {
    fresh_pc();
    set_drives("C");
    push(-RIGHT);
    run_until_idle({});
    const std::string row = sim::row_text(25);
    EXPECT_NE(row.find("DIRPILOT"), std::string::npos) << row;
    EXPECT_EQ(row.find("Please"), std::string::npos) << row;   // the busy text is replaced
    EXPECT_NE(row.find("Sort(Ca)"), std::string::npos) << row;
    EXPECT_EQ(base::settings.companion_name, std::string("DIRPILOT.COM"));
}

TEST(MainLoopScreen, EveryOrderHasItsIndicator) {
    const char* indicators[] = {"DR", "Ca", "Ut", "%U", "Fr", "%F"};
    for (int order = 1; order <= 6; ++order) {
        fresh_pc();
        set_drives("C");
        for (int i = 1; i < order; ++i) push(-RIGHT);
        run_until_idle({});
        const std::string row = sim::row_text(25);
        EXPECT_NE(row.find(std::string("Sort(") + indicators[order - 1] + ")"), std::string::npos)
            << "order " << order << ": " << row;
    }
}

TEST(MainLoopScreen, SelectedDriveFrame) {
    fresh_pc();
    set_drives("C");
    run_until_idle({});
    const std::uint8_t attr = base::settings.selected_background ^ base::settings.heading_colour;
    EXPECT_EQ(sim::char_at(4, 22), 0xD5);  // ╒
    EXPECT_EQ(sim::char_at(76, 22), 0xB8); // ╕
    EXPECT_EQ(sim::char_at(4, 23), 0xD4);  // ╘
    EXPECT_EQ(sim::char_at(76, 23), 0xBE); // ╛
    EXPECT_EQ(sim::attr_at(4, 22), attr);
    EXPECT_EQ(sim::attr_at(76, 23), attr);
    EXPECT_NE(sim::text(22, 4, 76).find("CAPACITY"), std::string::npos);
}

TEST(MainLoopScreen, SelectedRowZeroHidesTheFrame) {
    fresh_pc();
    set_drives("C");
    program_test::write_config({"1042=0"});
    run_until_idle({});
    EXPECT_EQ(sim::text(22, 4, 76).find("CAPACITY"), std::string::npos);
    EXPECT_NE(sim::char_at(4, 22), 0xD5);
}

TEST(MainLoopStore, F3AppendsAndConfirms) {
    fresh_pc();
    set_drives("C");
    push(-F3);
    run_until_idle({});   // the confirmation waits: no key, and the sim clock stands still
    EXPECT_EQ(store_size(), 1944u);
    EXPECT_NE(sim::screen_text().find(" Screen data appended to VOLTALLY.DAT "), std::string::npos)
        << sim::screen_text();
}

TEST(MainLoopStore, ConfirmationClosesByItselfAfterFiveSeconds) {
    fresh_pc();
    set_drives("C");
    sim::set_clock_step_ms(250);
    push(-F3);
    run_until_idle({});
    // The time-out ended the box and the loop waits again on the summary.
    EXPECT_EQ(sim::screen_text().find("Screen data appended"), std::string::npos);
    EXPECT_EQ(store_size(), 1944u);
    // Each F3 appends one more screen.
    sim::push_scan(F3);
    sim::push_key('@');   // closes the confirmation
    sim::push_key(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(store_size(), 2u * 1944u);
}

TEST(MainLoopStore, F3FailureNamesTheReason) {
    fresh_pc();
    set_drives("C");
    sim::set_program_path(sim::temp_dir() + "/missing/VOLTALLY.EXE");
    sim::push_key(' ');  // closes the notice that no help file lies beside the program
    push(-F3);
    run_until_idle({});
    const std::string screen = sim::screen_text();
    EXPECT_EQ(screen.find("Screen data appended"), std::string::npos);
    EXPECT_NE(screen.find("Screen data not appended: No such file or directory"), std::string::npos)
        << screen;
}

TEST(UnattendedRun, StoresOnceAndEndsWithoutAKey) {
    fresh_pc();
    set_drives("CD");
    sim::set_logical_drives(4);
    sim::push_key(ESC);
    EXPECT_EQ(run_program({"/A"}), 0);
    EXPECT_EQ(store_size(), 1944u);
    EXPECT_EQ(sim::keys_left(), 1u);
}

TEST(UnattendedRun, FailureGoesToStandardErrorWithStatusOne) {
    fresh_pc();
    set_drives("C");
    const std::string program = sim::temp_dir() + "/missing/VOLTALLY.EXE";
    sim::set_program_path(program);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_program({"/a"}), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, "voltally: cannot append to " + store_path() +
                           ": No such file or directory\n");
    EXPECT_NE(message.find(sim::temp_dir() + "/missing/"), std::string::npos);
}

TEST(MainLoopKeys, F10ReadsTheDrivesAgain) {
    fresh_pc();
    set_drives("C");
    push(-F10);
    push(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(sim::free_space_queries('C'), 2);
    EXPECT_FALSE(survey::table.show_extended_info);
}

TEST(MainLoopKeys, EscEndsThroughShutdown) {
    fresh_pc();
    set_drives("C");
    push(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_TRUE(shell::loop.quit_requested);
    EXPECT_EQ(sim::row_text(1), std::string(80, ' '));
    EXPECT_EQ(sim::row_text(25), std::string(80, ' '));
    EXPECT_EQ(win::video.cursor_kind, 1);
    EXPECT_TRUE(sim::blink_state());
}

TEST(StartupErrorHandler, HandlerIsInstalledBeforeTheDrivesAreRead) {
    fresh_pc();
    set_drives("C");
    sim::set_not_ready('C', 1);
    sim::push_key('r');   // the prompt's answer: retry
    push(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_TRUE(survey::drive_present(drive_number('C')));
    EXPECT_EQ(selected_letter(), 'C');
}

TEST(StartupErrorHandler, AbortEndsTheProgram) {
    fresh_pc();
    set_drives("CD");
    sim::set_logical_drives(4);
    sim::set_not_ready('C', -1);
    sim::push_key('a');
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(sim::free_space_queries('D'), 0);
}
