// Drives on a FUSE file system whose server never answers: the program asks them
// through helper processes, gives up after the time limit, prompts, and never hangs;
// a server that answers is read through the same helpers.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host/guard.h"
#include "platform/host/drives.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/test_fuse.h"
#include "platform/platform.h"

namespace {

// Skips where no FUSE file system can be served, then moves into a private namespace.
#define FUSE_TEST_PROLOGUE()                                              \
    do {                                                                  \
        const std::string why_not_fuse = test_fuse::cannot_serve();       \
        if (!why_not_fuse.empty()) GTEST_SKIP() << why_not_fuse;          \
        RUN_IN_PRIVATE_MOUNT_NAMESPACE();                                 \
    } while (0)

std::string canonical(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

int calls = 0;
int drive_in_handler = 0;
int retries_left = 0;

int count_and_retry(unsigned) {
    ++calls;
    drive_in_handler = host::critical_drive;
    return retries_left-- > 0 ? 1 : 0;
}

std::vector<pid_t> stuck_helpers() {
    pid_t pids[64];
    const int n = host::unreaped_helpers(pids, 64);
    return std::vector<pid_t>(pids, pids + n);
}

std::string link_of(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? "" : std::string(buffer, static_cast<std::size_t>(n));
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Waits up to ten seconds for every pid to be reaped (gone, not a zombie).
bool all_reaped(const std::vector<pid_t>& pids) {
    for (int tick = 0; tick < 1000; ++tick) {
        bool done = true;
        for (pid_t pid : pids) done = done && gone(pid);
        if (done) return true;
        usleep(10000);
    }
    return false;
}

// A scratch directory with a mount point for the test's FUSE file system; the
// server ends before the tree is removed (removing it would ask the dead server).
class Stalled : public testing::Test {
protected:
    void SetUp() override {
        base = canonical(mount_ns::make_temp_dir("stall"));
        ASSERT_FALSE(base.empty());
        point = base + "/remote share";
        ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
        unsetenv("VOLTALLY_DRIVES");
        unsetenv("VOLTALLY_HIDE");
        plat::set_critical_error_handler(nullptr);
        calls = 0;
        drive_in_handler = 0;
        retries_left = 0;
    }
    void TearDown() override {
        server.reset();
        plat::set_critical_error_handler(nullptr);
        mount_ns::remove_tree(base);
    }
    void serve(bool answering) {
        server = std::make_unique<test_fuse::Server>(point, answering);
        ASSERT_TRUE(server->running()) << "the test's FUSE file system did not mount at " << point;
    }
    std::string base, point;
    std::unique_ptr<test_fuse::Server> server;
};

TEST_F(Stalled, DeadServerMakesTheDriveNotReadyAndEachRetryAsksANewHelper) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    setenv("VOLTALLY_DRIVES", ("C=/;D=" + point).c_str(), 1);
    host::init_drives();

    // A local file system keeps the direct call.
    long before = host::helpers_started();
    EXPECT_TRUE(plat::get_disk_space(3).valid);
    EXPECT_EQ(host::helpers_started(), before);

    retries_left = 1;
    plat::set_critical_error_handler(count_and_retry);
    EXPECT_FALSE(plat::get_disk_space(4).valid);
    EXPECT_EQ(calls, 2);  // the prompt, Retry, the prompt again, Abort
    EXPECT_EQ(drive_in_handler, 4);
    EXPECT_EQ(host::helpers_started() - before, 2);
    EXPECT_EQ(host::not_ready_message(4),
              "voltally: drive D: " + point + ": not ready: no answer within 2 seconds");

    // Both helpers are still stuck in the server. Each holds /dev/null as its
    // standard streams and its own pipe, nothing of the program's.
    const std::vector<pid_t> stuck = stuck_helpers();
    ASSERT_EQ(stuck.size(), 2u);
    for (pid_t pid : stuck) {
        EXPECT_FALSE(gone(pid)) << pid;
        const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
        std::set<std::string> fds;
        for (const auto& entry : std::filesystem::directory_iterator(fd_dir))
            fds.insert(entry.path().filename().string());
        EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"})) << pid;
        for (const char* fd : {"0", "1", "2"})
            EXPECT_EQ(link_of(fd_dir + "/" + fd), "/dev/null") << pid << " fd " << fd;
        EXPECT_EQ(link_of(fd_dir + "/3").compare(0, 5, "pipe:"), 0) << link_of(fd_dir + "/3");
    }

    // When the server goes away their requests fail, they end and are reaped.
    server->kill_server();
    EXPECT_TRUE(all_reaped(stuck)) << "a helper is still there after its server ended";
    EXPECT_TRUE(stuck_helpers().empty());

    // A drive whose server is gone answers at once: not ready, with the reason.
    plat::set_critical_error_handler(nullptr);
    EXPECT_FALSE(plat::get_disk_space(4).valid);
    EXPECT_NE(host::not_ready_message(4).find(std::strerror(ENOTCONN)), std::string::npos)
        << host::not_ready_message(4);
}

TEST_F(Stalled, AutomaticMappingGivesTheDeadMountALetterWithoutWaitingTwice) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const long before_mapping = host::helpers_started();
    host::init_drives();
    // The mapping looks at the mount point through a helper, which does not answer.
    EXPECT_GE(host::helpers_started() - before_mapping, 1);
    int drive = -1;
    for (int d = 0; d < 26; ++d)
        if (host::drive_mapping(d) == point) drive = d + 1;
    ASSERT_GE(drive, 3) << "the FUSE mount got no letter";

    // Its first reading takes the mapping's silence for its answer: no second wait.
    const long before = host::helpers_started();
    plat::set_critical_error_handler(count_and_retry);
    EXPECT_FALSE(plat::get_disk_space(drive).valid);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(drive_in_handler, drive);
    EXPECT_EQ(host::helpers_started(), before);

    // The label and a file search on it come back too, each after its own helper.
    plat::set_critical_error_handler(nullptr);
    const std::string letter(1, static_cast<char>('A' + drive - 1));
    char name[13];
    EXPECT_FALSE(plat::find_first((letter + ":*.*").c_str(), plat::ATTR_VOLUME, name));
    EXPECT_FALSE(plat::find_first((letter + ":\\*.*").c_str(), plat::ATTR_ARCHIVE, name));
    EXPECT_GE(host::helpers_started() - before, 2);
}

TEST_F(Stalled, CompanionOnADeadDriveIsNotStartedButPrompted) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const std::string marker = base + "/ran";
    setenv("VOLTALLY_DRIVES", ("C=" + base + ";D=" + point).c_str(), 1);
    host::init_drives();
    // Selecting the drive does not need it to answer.
    EXPECT_EQ(plat::select_drive(3), 4);
    EXPECT_EQ(plat::current_drive(), 3);
    plat::set_critical_error_handler(count_and_retry);
    EXPECT_EQ(plat::run_command(("touch '" + marker + "'").c_str()), -1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(drive_in_handler, 4);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command ran somewhere else";
}

TEST_F(Stalled, AnsweringFuseDriveIsReadThroughAHelper) {
    FUSE_TEST_PROLOGUE();
    serve(true);
    setenv("VOLTALLY_DRIVES", ("C=/;D=" + point).c_str(), 1);
    host::init_drives();
    const long before = host::helpers_started();
    const plat::DiskSpace space = plat::get_disk_space(4);
    ASSERT_TRUE(space.valid);
    EXPECT_EQ(host::helpers_started() - before, 1);
    // The figures the server sent, as the kernel gives them to statvfs.
    struct statvfs sv {};
    ASSERT_EQ(statvfs(point.c_str(), &sv), 0);
    EXPECT_EQ(sv.f_blocks, test_fuse::SERVED_BLOCKS);
    EXPECT_EQ(sv.f_bavail, test_fuse::SERVED_BLOCKS_FREE);
    EXPECT_EQ(space.figures.size, std::uint64_t(sv.f_blocks) * sv.f_frsize);
    EXPECT_EQ(space.figures.capacity, std::uint64_t(sv.f_blocks - sv.f_bfree + sv.f_bavail) * sv.f_frsize);
    EXPECT_EQ(space.figures.avail, std::uint64_t(sv.f_bavail) * sv.f_frsize);

    // The device figures come from the same reading: no block device, no helper.
    const plat::DeviceParams p = plat::get_device_params(4);
    EXPECT_TRUE(p.failed);
    EXPECT_EQ(p.error, 3);
    EXPECT_EQ(host::helpers_started() - before, 1);

    plat::DriveInfo info;
    ASSERT_TRUE(plat::describe_drive(4, info));
    EXPECT_TRUE(info.ready);
    EXPECT_STREQ(info.fstype, "fuse.voltally");
    EXPECT_STREQ(info.source, "voltally-test");
    EXPECT_STREQ(info.mount_point, point.c_str());
    EXPECT_EQ(plat::kind_of(info.params), plat::DriveKind::local);
    EXPECT_STREQ(info.label, "");
}

struct CronRun {
    int status = -1;
    std::string out, err;
    double seconds = 0;  // from the start to the end of both its output pipes
};

// Starts voltally /A as cron does, its output into pipes, and reads them to their end.
CronRun run_unattended(const std::string& setting, const std::string& work) {
    CronRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    std::string drives = "VOLTALLY_DRIVES=" + setting;
    std::string home = "HOME=" + work;
    char path[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path, home.data(), setting.empty() ? nullptr : drives.data(), nullptr};
    const std::string program = VOLTALLY_BINARY;
    std::string argv0 = program, switch_a = "/A";
    char* argv[] = {argv0.data(), switch_a.data(), nullptr};
    const std::int64_t started = host::monotonic_ms();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || chdir(work.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(program.c_str(), argv, envp);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // Both pipes are read until their writers are all gone (a helper left holding one
    // would keep it open), for at most 30 seconds.
    bool out_open = true, err_open = true;
    while ((out_open || err_open) && host::monotonic_ms() - started < 30000) {
        pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, 100) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            else (i == 0 ? out_open : err_open) = false;
        }
    }
    run.seconds = static_cast<double>(host::monotonic_ms() - started) / 1000.0;
    close(out[0]);
    close(err[0]);
    if (out_open || err_open) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST_F(Stalled, UnattendedRunEndsWithinThreeSecondsNamingTheDrive) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const std::string work = base + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);

    // Mapped by the setting, and by the mount table.
    const CronRun mapped = run_unattended("C=" + work + ";D=" + point, work);
    EXPECT_EQ(mapped.status, 1);
    EXPECT_EQ(mapped.out, "");
    EXPECT_EQ(mapped.err, "voltally: drive D: " + point + ": not ready: no answer within 2 seconds\n");
    EXPECT_LT(mapped.seconds, 3.0) << "the run took " << mapped.seconds << " s";

    const CronRun automatic = run_unattended("", work);
    EXPECT_EQ(automatic.status, 1);
    EXPECT_EQ(automatic.out, "");
    EXPECT_NE(automatic.err.find(": " + point + ": not ready: no answer within 2 seconds\n"),
              std::string::npos)
        << automatic.err;
    EXPECT_LT(automatic.seconds, 3.0) << "the run took " << automatic.seconds << " s";
}

}  // namespace
