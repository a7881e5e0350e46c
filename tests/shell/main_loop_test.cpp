// The main loop on the simulated PC: selection keys, sort keys, the full redraw,
// F2, F3, F10, /A and the way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/settings.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "shell/main_loop.h"
#include "summary/store.h"
#include "summary/summary_screen.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/sort.h"
#include "windows/window.h"

using program_test::drive_number;
using program_test::fresh_pc;
using program_test::run_program;
using program_test::run_until_idle;

namespace {

constexpr int ENTER = 13, ESC = 27;
constexpr int F2 = plat::SCAN_F2, F5 = plat::SCAN_F5, INS = plat::SCAN_INSERT,
              CTRL_END = plat::SCAN_CTRL_END;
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
    return summary::screen.selected_drive == 0 ? '0' : static_cast<char>('A' + summary::screen.selected_drive - 1);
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
        EXPECT_EQ(summary::screen.first_shown_drive, drive_number('C'));
        EXPECT_EQ(summary::screen.last_shown_drive, drive_number('H'));
    }
}

TEST(MainLoopSelection, ShownBoundsFollowTheRange) {
    fresh_pc();
    sim::set_logical_drives(10);
    set_drives("CEHJ");
    push(-UP);
    push(ESC);
    EXPECT_EQ(run_program({"d-i"}), 0);
    EXPECT_EQ(summary::screen.first_shown_drive, drive_number('E'));
    EXPECT_EQ(summary::screen.last_shown_drive, drive_number('H'));
    EXPECT_EQ(selected_letter(), 'E');
    EXPECT_FALSE(survey::drive_present(drive_number('C')));
}

TEST(MainLoopSelection, NoDrivePresentSelectsNothing) {
    fresh_pc();
    sim::set_logical_drives(5);
    for (int key : std::vector<int>{-UP, -DOWN, 'c', -HOME, -END, -UP}) push(key);
    push(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(summary::screen.selected_drive, 0);
    EXPECT_GT(summary::screen.first_shown_drive, summary::screen.last_shown_drive);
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
    EXPECT_NE(sim::screen_text().find(" Screen data appended to " + store_path() + " "), std::string::npos)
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

TEST(MainLoopStore, F3FailureNamesTheFileAndTheReason) {
    fresh_pc();
    set_drives("C");
    sim::set_program_path(sim::temp_dir() + "/missing/VOLTALLY.EXE");
    sim::push_key(' ');  // closes the notice that no help file lies beside the program
    push(-F3);
    run_until_idle({});
    const std::string screen = sim::screen_text();
    EXPECT_EQ(screen.find("Screen data appended"), std::string::npos);
    // The file on the first line (its start cut when long), the reason on the next.
    const std::size_t named = screen.find("Screen data not appended to ");
    ASSERT_NE(named, std::string::npos) << screen;
    const std::size_t end_of_line = screen.find('\n', named);
    EXPECT_NE(screen.substr(named, end_of_line - named).find("/missing/VOLTALLY.dat │"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("│ No such file or directory", end_of_line), std::string::npos) << screen;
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

TEST(MainLoopKeys, EscEndsThroughShutdown) {
    fresh_pc();
    set_drives("C");
    push(ESC);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_EQ(sim::row_text(1), std::string(80, ' '));
    EXPECT_EQ(sim::row_text(25), std::string(80, ' '));
    EXPECT_EQ(screen::video.cursor_kind, 1);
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

namespace {

// The screen as it stood at one key wait of the program.
struct Shot {
    std::uint8_t chars[25][80];
    std::uint8_t attrs[25][80];
    int help_context;
    std::string text(int row, int first, int count) const {
        std::string s;
        for (int c = first; c < first + count; ++c) s += static_cast<char>(chars[row - 1][c - 1]);
        return s;
    }
    // A value row of the extended window, without the blanks after the value.
    std::string value(int index) const {
        std::string s = text(15 + index, 62, 15);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    bool extended_window() const { return text(14, 47, 6) == "Drive " && text(14, 55, 9) == "Extended "; }
    char drive() const { return static_cast<char>(chars[13][52]); }
    bool range_dialog() const { return text(10, 27, 31) == "\xb5 Edit the selected DRIVE RANGE"; }
    // The key-help line from its first item after "F1-Help ", which shows only while
    // a help file is available.
    std::string row_after_help() const {
        const std::string row = text(25, 1, 79);
        return row.compare(0, 8, "F1\x10Help\xb3") == 0 ? row.substr(8) : row;
    }
    // The summary's key-help line with its sort indicator.
    bool main_key_help() const {
        const std::string row = row_after_help();
        return row.compare(0, 9, "F2\x10Range\xb3") == 0 && row.find("Sort(DR)") != std::string::npos;
    }
};
std::vector<Shot> shots;
// Installed as the window object's allocator at the first key wait, once the start-up
// has put its own in place.
void* (*allocator_at_first_wait)(std::size_t) = nullptr;

// One shot per key wait: the sim polls once when the key is already queued; the
// polls of a wait for a key never queued are left out.
void take_shot() {
    if (allocator_at_first_wait != nullptr) {
        win::windows.allocate_save_buffer = allocator_at_first_wait;
        allocator_at_first_wait = nullptr;
    }
    if (sim::keys_left() == 0) return;
    Shot s;
    for (int row = 1; row <= 25; ++row)
        for (int c = 1; c <= 80; ++c) {
            s.chars[row - 1][c - 1] = sim::char_at(c, row);
            s.attrs[row - 1][c - 1] = sim::attr_at(c, row);
        }
    s.help_context = base::run.help_context;
    shots.push_back(s);
}

// Shots are taken at every key wait; each test starts a fresh list.
class WithShots : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_pc();
        shots.clear();
        allocator_at_first_wait = nullptr;
        sim::set_poll_hook(take_shot);
    }
    void TearDown() override { sim::set_poll_hook(nullptr); }
    static std::vector<const Shot*> matching(bool (Shot::*which)() const) {
        std::vector<const Shot*> found;
        for (const Shot& s : shots)
            if ((s.*which)()) found.push_back(&s);
        return found;
    }
};

// Fails only the save buffer of a window of the range dialog's size (38 x 9 cells).
void* no_memory_for_the_range_window(std::size_t size) {
    return size == 38u * 9u * 2u ? nullptr : std::malloc(size);
}

}  // namespace

using MainLoopRange = WithShots;

TEST_F(MainLoopRange, DialogWindowFieldAndKeyHelp) {
    set_drives("CDEF");
    sim::set_logical_drives(6);
    for (int key : {-F2, ESC, ESC}) push(key);
    EXPECT_EQ(run_program({}), 0);
    const std::vector<const Shot*> dialog = matching(&Shot::range_dialog);
    ASSERT_EQ(dialog.size(), 1u);
    const Shot& s = *dialog[0];
    EXPECT_EQ(s.text(10, 25, 1), "\xc9");                        // style 3, with a shadow
    EXPECT_EQ(s.text(17, 61, 1), "\xbc");
    EXPECT_EQ(s.text(14, 26, 35), " If floppy drive(s) are included   ");
    EXPECT_EQ(s.text(16, 26, 35), "   diskettes in those drive(s).    ");
    EXPECT_EQ(s.text(12, 41, 3), "C-F");
    for (int c = 41; c <= 43; ++c) EXPECT_EQ(s.attrs[11][c - 1], 0x0F) << c;
    EXPECT_EQ(s.text(12, 44, 1), " ");                           // no "+": the range fits
    EXPECT_EQ(s.attrs[13][26], 0x57);                            // scheme entry 7, 5Fh
    // Without a help file the line starts after its "F1-Help " item.
    const std::string editing =
        "ESC\x10" "Cancel\xb3\x11\xd9\x10" "Accept\xb3" "CTRL+END\x10" "Clear\xb3\x1b\x1a Ins Del Home End\xb3";
    EXPECT_EQ(s.row_after_help().substr(0, editing.size()), editing);
    EXPECT_EQ(s.help_context, 4);
}

TEST_F(MainLoopRange, EditedRangeResults) {
    struct Case {
        const char* what;
        char selected_before;
        std::vector<int> keys;     // inside the dialog, its ending key included
        char start, end;           // the range afterwards
        char selected, first, last;
        int queries;               // free-space queries of drive C
    };
    const Case cases[] = {
        {"narrower range keeps a selection inside it", 'E', {'D', '-', 'F', ENTER}, 'D', 'F', 'E', 'D', 'F', 1},
        {"a selection above moves to the last drive", 'G', {'C', '-', 'E', ENTER}, 'C', 'E', 'E', 'C', 'E', 2},
        {"a selection below moves to the first drive", 'C', {'E', '-', 'G', ENTER}, 'E', 'G', 'E', 'E', 'G', 1},
        {"lower case letters", 'C', {'d', '-', 'e', ENTER}, 'D', 'E', 'D', 'D', 'E', 1},
        {"one letter is a range of one drive", 'C', {-CTRL_END, 'F', ENTER}, 'F', 'F', 'F', 'F', 'F', 1},
        {"an end below the start is raised", 'C', {'G', '-', 'C', ENTER}, 'G', 'G', 'G', 'G', 'G', 1},
        {"an empty range re-reads the same drives", 'E', {-CTRL_END, ENTER}, 'C', 'G', 'E', 'C', 'G', 2},
        {"Esc keeps the range", 'G', {'D', '-', 'E', ESC}, 'C', 'G', 'G', 'C', 'G', 1},
        {"Up keeps the range", 'G', {'D', '-', 'E', -UP}, 'C', 'G', 'G', 'C', 'G', 1},
        {"Down keeps the range", 'G', {'D', '-', 'E', -DOWN}, 'C', 'G', 'G', 'C', 'G', 1},
        {"a function key keeps the range", 'G', {'D', -F5}, 'C', 'G', 'G', 'C', 'G', 1},
        {"insert mode on a full field", 'C', {-INS, 'A', ENTER}, 'C', 'G', 'C', 'C', 'G', 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + keys_text(c.keys));
        SetUp();
        sim::set_logical_drives(8);
        set_drives("CDEFG");
        push(c.selected_before);
        push(-F2);
        for (int key : c.keys) push(key);
        push(ESC);
        ASSERT_EQ(run_program({"c-g"}), 0);
        EXPECT_EQ(base::run.range_start, drive_number(c.start));
        EXPECT_EQ(base::run.range_end, drive_number(c.end));
        EXPECT_EQ(selected_letter(), c.selected);
        EXPECT_EQ(summary::screen.first_shown_drive, drive_number(c.first));
        EXPECT_EQ(summary::screen.last_shown_drive, drive_number(c.last));
        EXPECT_EQ(sim::free_space_queries('C'), c.queries);
        for (char d = 'C'; d <= 'G'; ++d)
            EXPECT_EQ(survey::drive_present(drive_number(d)), d >= c.start && d <= c.end) << d;
        // The last wait is back on the summary: its key-help line and, after a new
        // range, its title with the new letters.
        ASSERT_FALSE(shots.empty());
        const Shot& last = shots.back();
        EXPECT_TRUE(last.main_key_help());
        EXPECT_FALSE(last.range_dialog());
        EXPECT_EQ(last.text(1, 28, 3), (std::string{c.start, '-', c.end}));
        EXPECT_EQ(last.text(22, 13, 1), std::string(1, c.selected));
    }
}

TEST_F(MainLoopRange, WindowThatCannotOpenDoesNothing) {
    sim::set_logical_drives(6);
    set_drives("CDEF");
    allocator_at_first_wait = no_memory_for_the_range_window;
    // The window object's notice takes one key; then the summary waits again.
    for (int key : std::vector<int>{-F2, 'x', ESC}) push(key);
    EXPECT_EQ(run_program({}), 0);
    EXPECT_TRUE(matching(&Shot::range_dialog).empty());
    EXPECT_EQ(base::run.range_start, drive_number('C'));
    EXPECT_EQ(base::run.range_end, drive_number('F'));
    EXPECT_EQ(sim::free_space_queries('C'), 1);
    ASSERT_GE(shots.size(), 3u);
    EXPECT_EQ(shots[1].text(12, 6, 20), "Menu buffer overflow");
    EXPECT_TRUE(shots.back().main_key_help());
}

using MainLoopExtended = WithShots;

TEST_F(MainLoopExtended, OneWindowPerValidDriveOfEachKind) {
    sim::set_logical_drives(12);
    sim::set_drive('C', sim::disk(8, 512, 1000, 250));           // an ordinary drive
    sim::set_drive('D', sim::disk(8, 512, 100, 10));
    sim::set_param_error('D', 1);                                // network
    sim::set_drive('E', sim::disk(1, 512, 100, 99));
    sim::set_param_error('E', 5);                                // RAM drive
    sim::set_drive('F', sim::disk(1, 512, 100, 0));
    sim::set_param_error('F', 2);
    sim::set_drive('G', sim::disk(1, 512, 100, 0));
    sim::set_param_error('G', 16);
    sim::set_drive('H', sim::disk(4, 512, 10, 5));
    sim::set_param_block('H', 0, 0);                             // both sector fields 0
    sim::set_drive('I', sim::disk(4, 512, 0xFFFF, 5));           // 65,535 clusters: a count
    sim::set_drive('J', sim::disk(4, 512, 0, 0));                // no clusters
    sim::set_param_block('K', 2880, 0);                          // invalid letter with a block
    set_drives("L");
    sim::set_param_block('L', 0, 123456);                        // the 32-bit field
    push(-F10);
    for (int i = 0; i < 9; ++i) push(' ');
    push(ESC);
    EXPECT_EQ(run_program({"c-l"}), 0);

    struct Expected { char drive; const char* sectors; const char* device_capacity; const char* clusters; };
    const Expected expected[] = {
        {'C', "8,000", "4,096,000", "1,000"}, {'D', "Network Drive", "", "100"},
        {'E', "RAM Drive", "", "100"},        {'F', "DriveNotReady", "", "100"},
        {'G', "???", "", "100"},              {'H', "", "", "10"},
        {'I', "262,140", "134,215,680", "65,535"},
        {'J', "", "", "0"},                   {'L', "123,456", "63,209,472", "1,076"},
    };
    const std::vector<const Shot*> windows = matching(&Shot::extended_window);
    ASSERT_EQ(windows.size(), std::size(expected));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Shot& s = *windows[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(std::string("drive ") + e.drive);
        EXPECT_EQ(s.drive(), e.drive);
        EXPECT_EQ(s.value(3), e.clusters);
        EXPECT_EQ(s.value(6), e.sectors);
        EXPECT_EQ(s.value(7), e.device_capacity);
        // The busy notice stays open underneath with the drive being read.
        EXPECT_EQ(s.text(21, 3, 15), " Reading Drive ");
        EXPECT_EQ(s.text(21, 18, 1), std::string(1, e.drive));
        const std::string help = "ESC\x10" "Cancel\xff" "extended\xff" "display\xb3" "Any\xff" "other\xff"
                                 "key\x10" "Read/Display\xff" "next\xff" "drive\xb3";
        EXPECT_EQ(s.row_after_help().substr(0, help.size()), help);
        EXPECT_EQ(s.help_context, 6);
    }
    EXPECT_EQ(windows[5]->value(4), "20,480");  // H: the capacity rows are filled as usual
    EXPECT_EQ(windows[7]->value(4), "0");       // J: capacity 0
    EXPECT_FALSE(survey::drive_present(drive_number('J')));
    EXPECT_FALSE(survey::drive_present(drive_number('K')));
    EXPECT_TRUE(survey::drive_present(drive_number('D')));
    EXPECT_EQ(sim::keys_left(), 0u);
}

TEST_F(MainLoopExtended, EscAtTheFirstWindowReadsTheRestWithout) {
    sim::set_logical_drives(5);
    set_drives("CDE");
    for (int key : {-F10, ESC, ESC}) push(key);
    EXPECT_EQ(run_program({}), 0);
    const std::vector<const Shot*> windows = matching(&Shot::extended_window);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->drive(), 'C');
    for (char d : {'C', 'D', 'E'}) EXPECT_EQ(sim::free_space_queries(d), 2) << d;
    // The summary is drawn again as usual: its key-help line, and no window left.
    const Shot& last = shots.back();
    EXPECT_FALSE(last.extended_window());
    EXPECT_TRUE(last.main_key_help());
    EXPECT_EQ(last.help_context, 3);
    EXPECT_EQ(last.text(22, 13, 1), "C");
}

TEST_F(MainLoopExtended, AWindowPerF10) {
    sim::set_logical_drives(4);
    set_drives("CD");
    for (int key : std::vector<int>{-F10, ' ', ' ', -F10, ' ', ESC, ESC}) push(key);
    EXPECT_EQ(run_program({}), 0);
    std::string order;
    for (const Shot* s : matching(&Shot::extended_window)) order += s->drive();
    EXPECT_EQ(order, "CDCD");
    EXPECT_EQ(sim::free_space_queries('D'), 3);
}
