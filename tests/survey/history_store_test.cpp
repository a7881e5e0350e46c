// Every store (F3 and /A) appends the ready drives of the range to the history file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "summary/store.h"
#include "support/program.h"
#include "survey/history.h"
#include "support/files.h"

using program_test::fresh_pc;
using program_test::run_program;
using program_test::run_until_idle;

namespace {

constexpr int ESC = 27;
constexpr std::uint64_t MB = 1000000;

using test_files::slurp;

// Asks the program for the path, so the answer follows the environment at the time of the call.
std::string store_path() {
    char path[4096];
    summary::store_file_path(path, sizeof path);
    return path;
}

std::string history_path() {
    char path[4096], reason[128];
    // EXPECT, since ASSERT cannot be used in a function that returns a value; after a failure the
    // path is returned all the same.
    EXPECT_TRUE(survey::history_path(path, sizeof path, reason, sizeof reason)) << reason;
    return path;
}

// C, D and E with figures of their own; F answers no free-space query.
void set_drives() {
    // The blank in the last mount point must come through unchanged, as tabs part the fields.
    const char* mounts[] = {"/", "/home", "/mnt/usb stick"};
    for (int i = 0; i < 3; ++i) {
        const char letter = static_cast<char>('C' + i);
        sim::set_drive(letter, sim::disk(8, 512, 100000, 30000));
        sim::set_mount(letter, mounts[i], i == 2 ? "vfat" : "ext4", i == 2 ? "/dev/sdb1" : "/dev/sda1");
        // For D, i is 1: size 101,000,000, used 40,000,001 and available 54,999,999. The differing
        // last digits show a line that mixes up two drives. The fourth and fifth figures,
        // 6,000,000 and 95,000,000 for D, do not appear in the line.
        const std::uint64_t size = (100 + i) * MB;
        sim::set_figures(letter, plat::Figures{size, 40 * MB + i, 55 * MB - i, size - 95 * MB, 95 * MB,
                                               static_cast<std::uint64_t>(1000 + i), 400, i == 1});
    }
    sim::set_mount('F', "/mnt/gone", "nfs", "server:/x");
    sim::set_clock(2026, 12, 25, 5, 14, 0);
}

// After the time come letter, mount point, source, file system type, size, used and available
// bytes. The byte figures are those of set_figures, not the counts given to sim::disk.
const char LINE_C[] = "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100000000\t40000000\t55000000\t1000\t400\t0\n";
const char LINE_D[] = "2026-12-25T05:14:00Z\tD\t/home\t/dev/sda1\text4\t101000000\t40000001\t54999999\t1001\t400\t1\n";
const char LINE_E[] =
    "2026-12-25T05:14:00Z\tE\t/mnt/usb stick\t/dev/sdb1\tvfat\t102000000\t40000002\t54999998\t1002\t400\t0\n";

}  // namespace

TEST(HistoryStore, EveryStoreAppendsTheReadyDrivesOfTheRange) {
    struct Case { const char* range; std::string lines; };
    const Case cases[] = {
        {"C-F", std::string(LINE_C) + LINE_D + LINE_E},
        {"D-E", std::string(LINE_D) + LINE_E},
        {"E", LINE_E},
    };
    for (const Case& c : cases) {
        // Each case needs an empty history, or the header would not be expected in its first
        // store.
        fresh_pc();
        set_drives();
        // Counted from A, six drives reach F, the end of the widest range.
        sim::set_logical_drives(6);
        // F is in the range of the first case but not ready; it is left out and the exit status
        // stays 0.
        EXPECT_EQ(run_program({c.range, "/A"}), 0) << c.range;
        const std::string first = slurp(history_path());
        EXPECT_EQ(first, survey::HISTORY_HEADER + c.lines) << c.range;
        // A second store appends its lines without another header.
        sim::set_clock(2026, 12, 26, 5, 14, 0);
        EXPECT_EQ(run_program({c.range, "/A"}), 0) << c.range;
        std::string next = c.lines;
        // Both dates have 10 characters, so at stays valid. The search resumes on the replaced
        // date, which no longer matches, and moves on to the next line.
        for (std::size_t at = 0; (at = next.find("2026-12-25", at)) != std::string::npos;) next.replace(at, 10, "2026-12-26");
        EXPECT_EQ(slurp(history_path()), first + next) << c.range;
        // Two stores of 1944 bytes each, however many drives the range has.
        EXPECT_EQ(slurp(store_path()).size(), 2u * 1944u) << c.range;
    }
    // Without VOLTALLY_HISTORY the file has this name.
    EXPECT_EQ(history_path(), sim::temp_dir() + "/VOLTALLY.tsv");
}

TEST(HistoryStore, VoltallyHistoryNamesTheFileOutright) {
    fresh_pc();
    set_drives();
    const std::string named = sim::temp_dir() + "/kept.tsv";
    sim::set_env("VOLTALLY_HISTORY", named.c_str());
    // F3 is queued before the start, and this run has no /A, so the store comes from the key
    // alone.
    sim::push_scan(plat::SCAN_F3);
    run_until_idle({"C"});
    EXPECT_EQ(slurp(named), std::string(survey::HISTORY_HEADER) + LINE_C);
    // The named file replaces the usual one; the lines are not written to both.
    EXPECT_FALSE(std::filesystem::exists(sim::temp_dir() + "/VOLTALLY.tsv"));
    EXPECT_NE(sim::screen_text().find("Screen data appended to"), std::string::npos) << sim::screen_text();
}

// A history that cannot be written is told as a failed store is, and the store file
// keeps the screen it was given.
TEST(HistoryStore, HistoryThatCannotBeWrittenIsReported) {
    fresh_pc();
    set_drives();
    // The directory is never created, so opening the file fails with "No such file or directory".
    const std::string named = sim::temp_dir() + "/missing/kept.tsv";
    sim::set_env("VOLTALLY_HISTORY", named.c_str());
    sim::push_scan(plat::SCAN_F3);
    run_until_idle({"C"});
    const std::string screen = sim::screen_text();
    // The notice names the file it could not append to, then the reason.
    EXPECT_NE(screen.find(" History not appended to "), std::string::npos) << screen;
    EXPECT_NE(screen.find("kept.tsv"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" No such file or directory "), std::string::npos) << screen;
    // The success notice must stay away although the screen itself was stored, as the size below
    // shows.
    EXPECT_EQ(screen.find("Screen data appended"), std::string::npos) << screen;
    EXPECT_EQ(slurp(store_path()).size(), 1944u);

    // The same failure under /A, from a new start: the store file is again expected to hold one
    // screen, not two.
    fresh_pc();
    set_drives();
    sim::set_env("VOLTALLY_HISTORY", named.c_str());
    testing::internal::CaptureStderr();
    // With /A the failure is told by exit status 1 and a line on stderr, which is why the capture
    // starts before the run.
    EXPECT_EQ(run_program({"C", "/A"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "voltally: cannot append to " + named + ": No such file or directory\n");
    EXPECT_EQ(slurp(store_path()).size(), 1944u);
}

// With no drive ready there is nothing to keep, and nothing fails.
TEST(HistoryStore, NoReadyDriveWritesNoHistory) {
    fresh_pc();
    // Only C is set up, and it lies outside the range D-E.
    sim::set_drive('C', sim::disk(8, 512, 100000, 30000));
    sim::push_key(ESC);
    EXPECT_EQ(run_program({"D-E", "/A"}), 0);
    // Not even a file with the header alone may be left behind.
    EXPECT_FALSE(std::filesystem::exists(sim::temp_dir() + "/VOLTALLY.tsv"));
    // The screen is stored all the same; only the history has nothing to add.
    EXPECT_EQ(slurp(store_path()).size(), 1944u);
}
