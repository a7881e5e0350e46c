// What an unattended run without a terminal leaves alone: the help file, which only
// the interactive screen shows, is not even opened.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/child_process.h"

namespace {

// The opening events inotify has queued for the watch; -1 when none.
int openings(int fd) {
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return -1;
    int count = 0;
    for (ssize_t at = 0; at < n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_OPEN) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return count;
}

TEST(UnattendedStart, WithoutATerminalTheHelpFileIsNotOpened) {
    child_test::TempDir dir("help");
    ASSERT_FALSE(dir.path.empty());
    const std::string program = child_test::install_program(dir.path);
    ASSERT_FALSE(program.empty());
    const std::string help = dir.path + "/VOLTALLY.HLP";
    ASSERT_TRUE(child_test::write_file(help, child_test::slurp(VOLTALLY_SOURCE_DIR "/data/VOLTALLY.HLP")));
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, help.c_str(), IN_OPEN), 0);

    const std::vector<std::vector<std::string>> command_lines = {{"/A"}, {"c", "/a"}, {"/A", "/M"}};
    std::size_t stored = 0;
    for (const std::vector<std::string>& args : command_lines) {
        child_test::Start start = child_test::unattended(program, dir.path);
        start.args = args;
        const child_test::Outcome run = child_test::run(start);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        stored += child_test::RECORD;
        EXPECT_EQ(child_test::slurp(dir.path + "/voltally.dat").size(), stored) << args[0];
        EXPECT_EQ(openings(fd), -1) << args[0];
    }
    // The watch does see an opening.
    const int opened = open(help.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    close(opened);
    EXPECT_EQ(openings(fd), 1);
    close(fd);
}

}  // namespace
