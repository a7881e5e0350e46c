// The not-ready prompt on row 25 and the beep, on the simulated PC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/beep.h"
#include "base/run_state.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "shell/main_loop.h"
#include "support/key_pair.h"
#include "support/program.h"
#include "windows/key_help.h"

namespace {

// A hex escape in a C++ string runs on for as long as hex digits follow, so each one here is
// followed by a dash, a space or another backslash. Text that begins with 0-9 or a-f needs a split
// literal.
const char MAIN_HELP[] =
    "F1-Help F2-Range F3-Store \x11\xd9-Exit\xff\xff\xff\xff ESC-Exit \x1b\x1a-Sort(..) [char]\x18\x19-Drive";

// Each test starts with a known help row on row 25, calls the handler directly or through a drive
// query, and then reads the simulated screen, sound, delays and key queue. An unanswered key wait
// surfaces as sim::Starved and a program end as sim::Exit, so both can be checked in-process.
class CriticalError : public ::testing::Test {
protected:
    // GoogleTest calls this before each test, and the looping tests call it again for each case so
    // that beeps, keys and the row start afresh. Anything a case changes must therefore be set
    // after this call.
    void SetUp() override {
        program_test::fresh_pc();
        screen::video.video_class = 7;
        base::run.help_state = 1;
        win::show_key_help(MAIN_HELP);
        // Column 80 lies just past the prompt's columns 1 to 79, so this odd character and colour
        // reveal a write that goes one cell too far.
        screen::put_cell(80, 25, 0x1E, '#');
        // The snapshot comes last so that it holds both the help text and the marker.
        row_text = sim::row_text(25);
        row_attrs = sim::row_attrs(25);
    }
    void expect_row_restored() {
        EXPECT_EQ(sim::row_text(25), row_text);
        EXPECT_EQ(sim::row_attrs(25), row_attrs);
    }
    std::string row_text;
    std::vector<std::uint8_t> row_attrs;
};

TEST_F(CriticalError, Beep) {
    base::beep();
    ASSERT_EQ(sim::beeps().size(), 1u);
    EXPECT_EQ(sim::beeps()[0].hertz, 2000);
    EXPECT_EQ(sim::beeps()[0].milliseconds, 50);
    // The beep itself waits out its 50 ms, which is why one delay is recorded.
    EXPECT_EQ(sim::delays(), std::vector<int>{50});
}

TEST_F(CriticalError, PromptTextAndColours) {
    // Bit 15 of ax selects the printer wording. Otherwise the low byte is the drive, counted from
    // 0 for A.
    struct Case { unsigned ax; const char* prompt; };
    const Case cases[] = {
        {0x0000, "    DISK NOT READY. ║ [R]etry │ [A]bort │"},
        {0x0002, "    DISK NOT READY. ║ [R]etry │ [A]bort │"},
        {0x8000, " PRINTER NOT READY. ║ [R]etry │ [A]bort │"},
        {0x8102, " PRINTER NOT READY. ║ [R]etry │ [A]bort │"},
    };
    for (const Case& c : cases) {
        SetUp();
        // No answer is queued: the prompt stands as it waits for one.
        EXPECT_THROW(shell::device_error_handler(c.ax), sim::Starved);
        EXPECT_EQ(sim::text(25, 1, 41), c.prompt) << std::hex << c.ax;
        EXPECT_EQ(sim::text(25, 42, 79), std::string(38, ' ')) << std::hex << c.ax;
        for (int column = 1; column <= 79; ++column)
            ASSERT_EQ(sim::attr_at(column, 25), 0x4F) << "column " << column;
        EXPECT_EQ(sim::char_at(80, 25), '#');
        EXPECT_EQ(sim::attr_at(80, 25), 0x1E);
        EXPECT_EQ(sim::beeps().size(), 2u);
        win::restore_help_row();  // what the handler would have done with an answer
    }
}

TEST_F(CriticalError, PromptNamesTheDriveAndItsDirectory) {
    // The path has 5 + 60 + 5 = 70 characters. The prompt keeps the last 31, and with " D: " and
    // "..." that makes 4 + 3 + 31 = 38, exactly columns 42 to 79.
    const std::string long_dir = "/srv/" + std::string(60, 'x') + "/last";
    struct Case { unsigned ax; const char* directory; std::string after; };
    const Case cases[] = {
        {0x0003, "/mnt/data", " D: /mnt/data"},
        {0x0003, "/home/me/photos", " D: ~/photos"},
        {0x0003, long_dir.c_str(), " D: ..." + long_dir.substr(long_dir.size() - 31)},
        {0x0003, nullptr, " D: D:/"},  // the simulated PC's own name for the drive
        {0x0004, "/mnt/data", ""},     // E is not mapped: nothing to name
        {0x8003, "/mnt/data", ""},     // a printer has no directory
    };
    for (const Case& c : cases) {
        SetUp();
        sim::set_env("HOME", "/home/me");
        sim::set_drive('D', sim::disk(8, 512, 1000, 500));
        if (c.directory != nullptr) sim::set_mount('D', c.directory, "ext4", "/dev/sdb1");
        EXPECT_THROW(shell::device_error_handler(c.ax), sim::Starved);
        std::string expected = c.after;
        // Padding to the full 38 columns also proves that no old help text remains after a short
        // name.
        expected.resize(38, ' ');
        EXPECT_EQ(sim::text(25, 42, 79), expected) << std::hex << c.ax << " " << c.after;
        EXPECT_EQ(sim::char_at(80, 25), '#');
        win::restore_help_row();
    }
}

TEST_F(CriticalError, PromptKeepsItsColoursOnMonochrome) {
    screen::video.video_class = 0;
    EXPECT_THROW(shell::device_error_handler(0), sim::Starved);
    EXPECT_EQ(sim::attr_at(1, 25), 0x4F);
    EXPECT_EQ(sim::attr_at(79, 25), 0x4F);
    win::restore_help_row();
}

TEST_F(CriticalError, TwoBeepsEachFollowedBy300ms) {
    sim::push_key('r');
    EXPECT_EQ(shell::device_error_handler(0), 1);
    ASSERT_EQ(sim::beeps().size(), 2u);
    for (const sim::Beep& b : sim::beeps()) {
        EXPECT_EQ(b.hertz, 2000);
        EXPECT_EQ(b.milliseconds, 50);
    }
    // Each beep adds its own 50 ms before the 300 ms pause.
    EXPECT_EQ(sim::delays(), (std::vector<int>{50, 300, 50, 300}));
}

TEST_F(CriticalError, EveryKeyButARetriesAndRestoresTheRow) {
    const int keys[] = {'R', 'r', 13, 27, 'x', ' ', '1', 0xE1, 'b', '!'};
    for (int key : keys) {
        SetUp();
        sim::push_key(key);
        EXPECT_EQ(shell::device_error_handler(0), 1) << "key " << key;
        EXPECT_EQ(sim::keys_left(), 0u);
        expect_row_restored();
    }
}

TEST_F(CriticalError, AbortEndsTheProgram) {
    for (int key : {'a', 'A'}) {
        SetUp();
        sim::push_key(key);
        try {
            shell::device_error_handler(0);
            // Reached only if the handler returns, since ending the program is simulated by an
            // exception.
            ADD_FAILURE() << "the handler returned for " << char(key);
        } catch (const sim::Exit& e) {
            EXPECT_EQ(e.code, 0);
        }
        EXPECT_EQ(sim::beeps().size(), 2u);
    }
}

TEST_F(CriticalError, ExtendedKeyRetriesAndLeavesItsScanCodeQueued) {
    // An extended key arrives as two reads, a zero and then the scan code. The handler takes only
    // the zero, which is not an A and so means retry.
    sim::push_scan(plat::SCAN_UP);
    EXPECT_EQ(shell::device_error_handler(0), 1);
    expect_row_restored();
    EXPECT_EQ(sim::keys_left(), 1u);
    // The next key wait reads the scan code as an ordinary character.
    EXPECT_EQ(input::get_key(), (plat::KeyPair{72, 0}));
}

TEST_F(CriticalError, RetryThenSuccessThroughTheDriveQuery) {
    sim::set_drive('A', sim::disk(2, 512, 713, 300));
    // Two failures bring two prompts, answered by r and Enter, and the third try succeeds.
    sim::set_not_ready('A', 2);
    plat::set_critical_error_handler(shell::device_error_handler);
    sim::push_key('r');
    sim::push_key(13);
    // Drives count from 1 here, so 1 is A, while the handler's ax counts from 0.
    const plat::DiskSpace space = plat::get_disk_space(1);
    ASSERT_TRUE(space.valid);
    EXPECT_EQ(space.sectors_per_cluster, 2u);
    // A cluster is 2 * 512 = 1024 bytes, giving 730,112 bytes in all.
    EXPECT_EQ(space.figures.capacity, 713u * 1024);
    EXPECT_EQ(space.figures.avail, 300u * 1024);
    EXPECT_EQ(sim::beeps().size(), 4u);  // the prompt came back after the first retry
    EXPECT_EQ(sim::keys_left(), 0u);
    expect_row_restored();
}

TEST_F(CriticalError, AbortThroughTheDriveQuery) {
    sim::set_drive('A', sim::disk(2, 512, 713, 300));
    // The drive is still not ready after the retry, so the second prompt takes the a.
    sim::set_not_ready('A', -1);
    plat::set_critical_error_handler(shell::device_error_handler);
    sim::push_key('r');
    sim::push_key('a');
    EXPECT_THROW(plat::get_disk_space(1), sim::Exit);
    EXPECT_EQ(sim::beeps().size(), 4u);
    EXPECT_EQ(sim::keys_left(), 0u);
}

TEST_F(CriticalError, PromptOverAFullHelpRowStackStillAnswers) {
    // All five saves hold the row from SetUp, because the text changes only afterwards. The last
    // restore must bring that row back even though the handler ran on top of them.
    for (int i = 0; i < 5; ++i) win::save_help_row();
    win::show_key_help("X-busy");
    sim::push_key('r');
    EXPECT_EQ(shell::device_error_handler(0), 1);
    for (int i = 0; i < 5; ++i) win::restore_help_row();
    expect_row_restored();
}

}  // namespace
