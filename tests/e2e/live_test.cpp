// Figures that stay live, with the real binary in tmux: a file system mounted while the
// program waits gets its letter without a key, one unmounted leaves, and what is
// written into a mapped drive shows in the table by the next quiet re-read.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "e2e/harness.h"
#include "platform/host/mount_namespace.h"

namespace {

using Clock = std::chrono::steady_clock;

// A directory of its own under /tmp, canonical, removed with what is mounted on it.
class Scratch {
public:
    Scratch() {
        const std::string made = mount_ns::make_temp_dir("live");
        char buffer[PATH_MAX];
        base = !made.empty() && realpath(made.c_str(), buffer) ? buffer : made;
    }
    ~Scratch() {
        for (const std::string& point : points) umount2(point.c_str(), MNT_DETACH);
        mount_ns::remove_tree(base);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string tmpfs(const std::string& name, const std::string& size) {
        const std::string path = base + "/" + name;
        if (mkdir(path.c_str(), 0755) != 0) return {};
        const std::string options = "size=" + size + ",mode=0755";
        if (mount("voltally-live", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return {};
        points.push_back(path);
        return path;
    }
    std::string base;
    std::vector<std::string> points;
};

std::string session_command(const std::string& dir, const std::string& drives) {
    std::string command = "cd " + dir + " && env TERM=tmux-256color LC_ALL=C.UTF-8 HOME=" + dir;
    if (!drives.empty()) command += " VOLTALLY_DRIVES=\"" + drives + "\"";
    return command + " " + VOLTALLY_BINARY + "; sleep 10";
}

// The last letter of the range in the title, "(C-F)": 'F'; 0 when not shown.
char last_letter(e2e::Tmux& session) {
    const std::string text = session.capture();
    const std::size_t at = text.find(") Summary");
    return at != std::string::npos && at >= 1 ? text[at - 1] : 0;
}

long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

TEST(LiveFigures, MountedFileSystemGetsALetterWithoutAKeyAndLeavesWhenUnmounted) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    if (!e2e::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    Scratch scratch;
    ASSERT_FALSE(scratch.base.empty());
    e2e::Tmux session(session_command(scratch.base, ""));
    ASSERT_TRUE(session.wait_for("Exit")) << session.capture();
    const char before = last_letter(session);
    ASSERT_NE(before, 0) << session.capture();
    if (before >= 'Z') GTEST_SKIP() << "this machine's file systems take every letter";
    const std::string after_range = std::string("-") + static_cast<char>(before + 1) + ") Summary";

    const Clock::time_point mounted = Clock::now();
    ASSERT_FALSE(scratch.tmpfs("new", "16m").empty());
    EXPECT_TRUE(session.wait_for(after_range, 2000)) << session.capture();
    const long took = milliseconds_since(mounted);
    EXPECT_LE(took, 2000);
    // The new drive's row: its letter, the RAM drive's mark and 16 MiB as 17 MB.
    EXPECT_NE(session.capture().find(std::string(1, static_cast<char>(before + 1)) + "..17"), std::string::npos)
        << session.capture();

    ASSERT_EQ(umount2(scratch.points.back().c_str(), 0), 0);
    scratch.points.pop_back();
    EXPECT_TRUE(session.wait_for(std::string("-") + before + ") Summary", 2000)) << session.capture();
    session.keys("Escape");
}

TEST(LiveFigures, TenMegabytesWrittenShowWithinTwelveSeconds) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    if (!e2e::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    Scratch scratch;
    ASSERT_FALSE(scratch.base.empty());
    const std::string drive = scratch.tmpfs("c", "64m");
    ASSERT_FALSE(drive.empty());
    e2e::Tmux session(session_command(scratch.base, "C=" + drive));
    ASSERT_TRUE(session.wait_for("Exit")) << session.capture();
    ASSERT_TRUE(session.wait_for("UTILIZED = 0 ")) << session.capture();

    const Clock::time_point written = Clock::now();
    e2e::write_file(drive + "/ten", std::string(10 * 1024 * 1024, 'x'));
    EXPECT_TRUE(session.wait_for("UTILIZED = 10,485,760", 12000)) << session.capture();
    EXPECT_LE(milliseconds_since(written), 12000);
    session.keys("Escape");
}
