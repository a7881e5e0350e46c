// The history file that `voltally /A` keeps: many runs at once leave only whole lines
// under one header, and each line holds what the file system's own statvfs says.
#include <gtest/gtest.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/host/child_process.h"
#include "platform/host/mount_namespace.h"
#include "survey/history.h"

// Runs the installed program unattended in temporary homes and checks what it appends to its
// history and store files. Some tests run it through the child_process helpers, which give back
// its status and error text; the concurrent and the mount test start it with posix_spawn and reap
// it separately, so that runs can overlap. Expected history lines are rebuilt from statvfs after
// the run, so the file systems measured must not change in between. The store's size serves as a
// count of runs, one record for each.
extern char** environ;

namespace {

// Now in whole seconds on the clock the program reads: time() lags CLOCK_REALTIME by a
// few milliseconds and may still show the previous second.
std::time_t realtime_seconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}


using child_test::TempDir;
using child_test::names_in;

// Starts program /A with exactly env in cwd; the process id, or -1.
pid_t start_unattended(const std::string& program, const std::vector<std::string>& env) {
    // The pointers borrow the strings of env, which outlive the spawn call. The list must end in a
    // null pointer, as argv does.
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("/A"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input and output go to /dev/null, while standard error stays the test's own, so a run's
    // complaint shows in the test log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // After a failed spawn the value of pid is unspecified, so it is set back to -1 for the
    // callers' check that it is above 0.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or 128 plus the signal number as shells report it: a run ended by SIGKILL (9)
// gives 137. A failed wait gives -1, so a comparison with 0 catches all three kinds of failure.
int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The line for dir's file system now, its mount point written with the file's escapes.
std::string expected_line(std::int64_t utc, char letter, const std::string& dir, const char* source,
                          const char* type, bool readonly) {
    // Uses the program's own escaping, so a mistake in it would appear on both sides of the
    // comparison; the test with the tab in its path therefore also looks for the escaped text
    // itself.
    std::string shown;
    survey::append_escaped(shown, dir);
    struct statvfs sv {};
    // This text has no tabs or newline and so cannot equal a history line; it shows up in the
    // failed comparison instead.
    if (statvfs(dir.c_str(), &sv) != 0) return "statvfs failed";
    // statvfs counts its blocks in units of f_frsize, not f_bsize. The 64-bit type keeps the
    // products below from overflowing where the fields are narrower.
    const std::uint64_t f = sv.f_frsize;
    char time[32];
    survey::format_utc(utc, time);
    // Used space comes from f_bfree but free space from f_bavail, which leaves out blocks reserved
    // for privileged users. Used and free can therefore add up to less than the total.
    return std::string(time) + "\t" + letter + "\t" + shown + "\t" + source + "\t" + type + "\t" +
           std::to_string(sv.f_blocks * f) + "\t" + std::to_string((sv.f_blocks - sv.f_bfree) * f) + "\t" +
           std::to_string(sv.f_bavail * f) + "\t" + std::to_string(sv.f_files) + "\t" +
           std::to_string(sv.f_ffree) + "\t" + (readonly ? "1" : "0") + "\n";
}

// A file that cannot be read with stat gives -1, which matches no mode.
int mode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace

TEST(HistoryFile, FirstRunMakesBothFilesWholeWithTheModeOfANewFileAndTakesAnotherSpellingWhereThere) {
    struct Case {
        const char* label;
        const char* store;    // the store file's name after the runs
        const char* history;  // the history's
        bool made_before;     // both there before the first run, in that spelling
    };
    const Case cases[] = {
        {"first run", "voltally.dat", "voltally.tsv", false},
        {"DOS spellings", "VOLTALLY.DAT", "Voltally.Tsv", true},
    };
    // Not the usual 022: a mode set by hand would not match it.
    const mode_t mask = umask(027);
    for (const Case& c : cases) {
        TempDir home("history-first");
        ASSERT_FALSE(home.path.empty());
        const std::string program = child_test::install_program(home.path);
        ASSERT_FALSE(program.empty());
        const std::string store = home.path + "/" + c.store, history = home.path + "/" + c.history;
        std::string store_before, history_before;
        // The store starts with one record and the history with its header alone, so the first run
        // must append to both and not write a second header.
        if (c.made_before) {
            store_before = std::string(child_test::RECORD, 'x');
            history_before = survey::HISTORY_HEADER;
            ASSERT_TRUE(child_test::write_file(store, store_before));
            ASSERT_TRUE(child_test::write_file(history, history_before));
        }
        const child_test::Start start = child_test::unattended(program, home.path);
        for (std::size_t run = 1; run <= 2; ++run) {
            const child_test::Outcome outcome = child_test::run(start);
            ASSERT_EQ(outcome.status, 0) << c.label << ": " << outcome.err;
            // The whole directory is compared: a VOLTALLY.DAT with a new voltally.dat beside it
            // fails, and so does any helper file left behind.
            EXPECT_EQ(names_in(home.path), (std::set<std::string>{"voltally", c.store, c.history})) << c.label;
            // One record is added by each run: sizes of 1 and 2 records for new files, 2 and 3
            // where one was there before.
            EXPECT_EQ(child_test::slurp(store).size(), store_before.size() + run * child_test::RECORD) << c.label;
            const std::string text = child_test::slurp(history);
            ASSERT_EQ(text.compare(0, std::strlen(survey::HISTORY_HEADER), survey::HISTORY_HEADER), 0)
                << c.label << ": " << text.substr(0, 200);
            // The search starts at 1 to pass over the header already found at 0.
            EXPECT_EQ(text.find(survey::HISTORY_HEADER, 1), std::string::npos) << c.label << ": a second head";
            // Whole lines only: the head and one line a run (of its one drive).
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(1 + run)) << c.label;
            EXPECT_EQ(text.back(), '\n') << c.label;
            EXPECT_EQ(survey::parse_history(text).skipped, 0u) << c.label;
        }
        if (!c.made_before) {
            // Umask 027 leaves 0640 of 0666. Files made before the runs are left out, since the
            // test created those itself.
            EXPECT_EQ(mode_of(store), 0640) << c.label;
            EXPECT_EQ(mode_of(history), 0640) << c.label;
        }
        // The record that was there before must still be the start of the store, byte for byte.
        EXPECT_EQ(child_test::slurp(store).compare(0, store_before.size(), store_before), 0) << c.label;
    }
    umask(mask);
}

TEST(HistoryFile, HundredConcurrentRunsLeaveOnlyWholeLinesUnderOneHeader) {
    TempDir home("history-many");
    ASSERT_FALSE(home.path.empty());
    const std::string program = child_test::install_program(home.path);
    ASSERT_FALSE(program.empty());
    // Three drives, so each run has three lines to append; a run's lines may be mixed with
    // another's, but no line may be broken.
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home.path,
                                          "VOLTALLY_DRIVES=C=" + home.path + ";D=/;E=/tmp"};
    constexpr int RUNS = 100;
    std::vector<pid_t> pids;
    // All runs are started before the first is waited for. The home has no history yet, so they
    // also compete to create the file and write its header.
    for (int i = 0; i < RUNS; ++i) {
        const pid_t pid = start_unattended(program, env);
        ASSERT_GT(pid, 0) << std::strerror(errno);
        pids.push_back(pid);
    }
    for (const pid_t pid : pids) EXPECT_EQ(wait_for(pid), 0);

    const std::string text = child_test::slurp(home.path + "/voltally.tsv");
    ASSERT_EQ(text.compare(0, std::strlen(survey::HISTORY_HEADER), survey::HISTORY_HEADER), 0) << text.substr(0, 200);
    EXPECT_EQ(text.find(survey::HISTORY_HEADER, 1), std::string::npos) << "a second header";
    const survey::History history = survey::parse_history(text);
    // One header and 3 lines from each of 100 runs: 301.
    EXPECT_EQ(history.lines, 1u + 3u * RUNS);
    EXPECT_EQ(history.skipped, 0u);
    // Summed over all series, so the total of 300 does not depend on how the parser groups the
    // lines.
    std::size_t samples = 0;
    for (const survey::HistorySeries& series : history.series) samples += series.samples.size();
    EXPECT_EQ(samples, 3u * RUNS);
    EXPECT_EQ(child_test::slurp(home.path + "/voltally.dat").size(), RUNS * child_test::RECORD);
}

TEST(HistoryFile, LinesHoldTheFileSystemsOwnFigures) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    TempDir home("history-figures");
    ASSERT_FALSE(home.path.empty());
    // The tab is also the separator of the history's columns, so written as it stands it would add
    // a column to the line.
    const std::string c = home.path + "/c", d = home.path + "/d tab\there";
    for (const std::string& dir : {c, d}) {
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mount("voltally-test", dir.c_str(), "tmpfs", 0, "size=8m,nr_inodes=900"), 0) << std::strerror(errno);
    }
    // Only C gets data, so the two drives differ in used space. With 4096-byte blocks, 1234567
    // bytes take 302 of the 2048 blocks in 8 MiB: 1236992 bytes used and 7151616 free.
    ASSERT_TRUE(child_test::write_file(c + "/data", std::string(1234567, 'x')));
    ASSERT_EQ(mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=8m,nr_inodes=900"), 0);
    const std::string program = child_test::install_program(home.path);
    ASSERT_FALSE(program.empty());
    // Kept outside both mounts, so that appending to it does not alter the figures being compared.
    const std::string history = home.path + "/kept.tsv";
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home.path, "VOLTALLY_HISTORY=" + history,
                                          "VOLTALLY_DRIVES=C=" + c + ";D=" + d};
    const std::int64_t before = realtime_seconds();
    const pid_t pid = start_unattended(program, env);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(wait_for(pid), 0);
    const std::int64_t after = realtime_seconds();

    const std::string text = child_test::slurp(history);
    // The time stamp is a second of the run; the figures are the file systems' as they stand.
    std::string want;
    // Tries each second from before to after and stops at the one that matches; if none does, the
    // last attempt is left for the failure message. Both lines are built with the same t, so the
    // run must stamp its drives with one time.
    for (std::int64_t t = before; t <= after && want != text; ++t)
        want = std::string(survey::HISTORY_HEADER) + expected_line(t, 'C', c, "voltally-test", "tmpfs", false) +
               expected_line(t, 'D', d, "voltally-test", "tmpfs", true);
    EXPECT_EQ(text, want);
    // The literal is a backslash followed by "there": the escape \t and then the "here" of the
    // directory's name.
    EXPECT_NE(text.find("\\there"), std::string::npos) << "the tab in the mount point is escaped";
    // Both mounts come off while home, which holds their mount points, is still in scope.
    umount2(d.c_str(), MNT_DETACH);
    umount2(c.c_str(), MNT_DETACH);
}

TEST(HistoryFile, HistoryThatCannotBeWrittenEndsWithStatusOne) {
    TempDir home("history-fails");
    ASSERT_FALSE(home.path.empty());
    const std::string program = child_test::install_program(home.path);
    ASSERT_FALSE(program.empty());
    struct Case { std::string path; std::string reason; };
    ASSERT_EQ(mkdir((home.path + "/a directory").c_str(), 0755), 0);
    // The link's target exists, so the refusal expected below is about the link itself and not
    // about a missing file.
    ASSERT_EQ(symlink("/etc/passwd", (home.path + "/link.tsv").c_str()), 0);
    const Case cases[] = {
        {home.path + "/missing/kept.tsv", std::strerror(ENOENT)},
        {home.path + "/a directory", std::strerror(EISDIR)},
        {home.path + "/link.tsv", "a symbolic link, not followed"},
    };
    // All cases use one home, so the store grows through them: 1, 2 and then 3 records.
    std::size_t stores = 0;
    for (const Case& c : cases) {
        child_test::Start start = child_test::unattended(program, home.path, {"VOLTALLY_HISTORY=" + c.path});
        const child_test::Outcome run = child_test::run(start);
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.err, "voltally: cannot append to " + c.path + ": " + c.reason + "\n");
        // The screen was stored; the history's failure did not touch the store file.
        EXPECT_EQ(child_test::slurp(home.path + "/voltally.dat").size(), ++stores * child_test::RECORD);
    }
}
