// Drives on a FUSE file system whose server never answers: the program asks them
// through helper processes, gives up after the time limit, prompts, and never hangs;
// a server that answers is read through the same helpers.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host/child_process.h"
#include "platform/host/guard.h"
#include "platform/host/drives.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/test_fuse.h"
#include "platform/platform.h"
#include "survey/history.h"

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
    void serve(bool answering, bool enterable = false) {
        server = std::make_unique<test_fuse::Server>(point, answering, enterable);
        ASSERT_TRUE(server->running()) << "the test's FUSE file system did not mount at " << point;
    }
    std::string base, point;
    std::unique_ptr<test_fuse::Server> server;
};

TEST_F(Stalled, DeadServerMakesTheDriveNotReadyAndRetryAsksNoSecondHelper) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    setenv("VOLTALLY_DRIVES", ("C=/;D=" + point).c_str(), 1);
    host::init_drives();

    // A local file system keeps the direct call.
    long before = host::helpers_started();
    EXPECT_TRUE(plat::get_disk_space(3).valid);
    EXPECT_EQ(host::helpers_started(), before);

    // The first question waits its time; Retry while its helper is still stuck asks no
    // other (one stuck helper per dead mount) and is answered at once.
    retries_left = 2;
    plat::set_critical_error_handler(count_and_retry);
    const std::int64_t started = host::monotonic_ms();
    EXPECT_FALSE(plat::get_disk_space(4).valid);
    const std::int64_t took = host::monotonic_ms() - started;
    EXPECT_EQ(calls, 3);  // the prompt, Retry, the prompt, Retry, the prompt, Abort
    EXPECT_EQ(drive_in_handler, 4);
    EXPECT_EQ(host::helpers_started() - before, 1);
    EXPECT_GE(took, 1900);
    EXPECT_LT(took, 2600) << "a Retry waited again";
    EXPECT_EQ(host::not_ready_message(4),
              "voltally: drive D: " + point + ": not ready: no answer within 2 seconds");

    // The one helper is still stuck in the server. It holds /dev/null as its
    // standard streams and its own pipe, nothing of the program's.
    const std::vector<pid_t> stuck = stuck_helpers();
    ASSERT_EQ(stuck.size(), 1u);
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

    // The label and a file search on it come back too, at once: the mapping's helper
    // is still stuck on the mount, and no second one is started for it.
    plat::set_critical_error_handler(nullptr);
    const std::string letter(1, static_cast<char>('A' + drive - 1));
    char name[13];
    const std::int64_t started = host::monotonic_ms();
    EXPECT_FALSE(plat::find_first((letter + ":*.*").c_str(), plat::ATTR_VOLUME, name));
    EXPECT_FALSE(plat::find_first((letter + ":\\*.*").c_str(), plat::ATTR_ARCHIVE, name));
    EXPECT_LT(host::monotonic_ms() - started, 500);
    EXPECT_EQ(host::helpers_started(), before);
    EXPECT_EQ(stuck_helpers().size(), 1u);
}

// The start-up's questions to the guarded mount points go to one helper process,
// each in a thread of its own: a dead one holds up no other, and both dead ones are
// over within one time limit.
TEST_F(Stalled, MappingAsksEveryGuardedMountPointInOneHelper) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const std::string second = base + "/second", live = base + "/live";
    ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(live.c_str(), 0755), 0);
    test_fuse::Server dead_too(second, false), answering(live, true);
    ASSERT_TRUE(dead_too.running() && answering.running());
    const long before = host::helpers_started();
    host::init_drives();
    EXPECT_EQ(host::helpers_started() - before, 1);
    int letter[3] = {0, 0, 0};
    for (int d = 0; d < 26; ++d) {
        const std::string mapped = host::drive_mapping(d);
        if (mapped == point) letter[0] = d + 1;
        if (mapped == second) letter[1] = d + 1;
        if (mapped == live) letter[2] = d + 1;
    }
    ASSERT_TRUE(letter[0] && letter[1] && letter[2]) << "a FUSE mount got no letter";
    const std::int64_t started = host::monotonic_ms();
    const plat::DiskSpace live_space = plat::get_disk_space(letter[2]);
    EXPECT_TRUE(live_space.valid) << host::not_ready_message(letter[2]);
    EXPECT_FALSE(plat::get_disk_space(letter[0]).valid);
    EXPECT_FALSE(plat::get_disk_space(letter[1]).valid);
    EXPECT_LT(host::monotonic_ms() - started, 2600) << "the dead mounts were waited for one after the other";
    // The answering one's first reading is the start-up helper's answer: no helper of its own.
    EXPECT_EQ(host::helpers_started() - before, 1);
    EXPECT_EQ(live_space.figures.size, std::uint64_t(test_fuse::SERVED_BLOCKS) * test_fuse::SERVED_BLOCK_SIZE);
    EXPECT_EQ(live_space.figures.avail, std::uint64_t(test_fuse::SERVED_BLOCKS_FREE) * test_fuse::SERVED_BLOCK_SIZE);
    // A second reading asks it again, through a helper.
    const long before_second = host::helpers_started();
    EXPECT_TRUE(plat::get_disk_space(letter[2]).valid);
    EXPECT_EQ(host::helpers_started() - before_second, 1);
    for (int k : {0, 1})
        EXPECT_NE(host::not_ready_message(letter[k]).find("no answer within 2 seconds"), std::string::npos)
            << host::not_ready_message(letter[k]);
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
    const std::string program = base + "/touch-marker";
    std::FILE* f = std::fopen(program.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "#!/bin/sh\ntouch '%s'\n", marker.c_str());
    std::fclose(f);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    EXPECT_FALSE(plat::run_program(program.c_str(), "touch-marker").ran);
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
    EXPECT_EQ(info.kind, plat::DriveKind::local);
    EXPECT_STREQ(info.label, "");
}

TEST_F(Stalled, SettingDirectoriesSharingTheirLeadingPartsResolveBesideADeadMount) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    for (const char* dir : {"/a", "/real", "/real/b", "/c"}) ASSERT_EQ(mkdir((base + dir).c_str(), 0755), 0);
    ASSERT_EQ(symlink((base + "/real").c_str(), (base + "/link").c_str()), 0);
    ASSERT_EQ(symlink("real/b", (base + "/relative").c_str()), 0);
    ASSERT_EQ(symlink(point.c_str(), (base + "/to remote").c_str()), 0);
    // Every drive below base: their walks share its leading directories.
    const std::string setting = "C=" + base + "/a;D=" + base + "/link/b;E=" + base + "/a/../c;F=" + base +
                                "/relative;G=" + point + "/sub;H=" + base + "/to remote/x;I=" + base + "/a";
    setenv("VOLTALLY_DRIVES", setting.c_str(), 1);
    const long before = host::helpers_started();
    host::init_drives();
    EXPECT_EQ(host::drive_mapping(2), base + "/a");
    EXPECT_EQ(host::drive_mapping(3), base + "/real/b");
    EXPECT_EQ(host::drive_mapping(4), base + "/c");
    EXPECT_EQ(host::drive_mapping(5), base + "/real/b");
    // On the dead mount, and through a link into it: kept as written from there on.
    EXPECT_EQ(host::drive_mapping(6), point + "/sub");
    EXPECT_EQ(host::drive_mapping(7), point + "/x");
    EXPECT_EQ(host::drive_mapping(8), base + "/a");
    EXPECT_EQ(host::helpers_started(), before) << "resolving a setting asked the dead server";
}

TEST_F(Stalled, FileCheckBesideAGuardedMountSeesAFileMadeAfterItsDirectoryWasMissing) {
    FUSE_TEST_PROLOGUE();
    serve(true);
    setenv("VOLTALLY_DRIVES", ("C=" + base).c_str(), 1);
    host::init_drives();
    const std::string dir = base + "/later", file = dir + "/VOLTALLY.CFG";
    EXPECT_EQ(plat::check_file(file.c_str(), false), plat::FileCheck::absent);
    EXPECT_EQ(plat::check_file((base + "/missing.cfg").c_str(), false), plat::FileCheck::absent);
    // Made since the first look: the kept place of the directory does not hide them.
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    EXPECT_EQ(plat::check_file(file.c_str(), false), plat::FileCheck::absent);
    { std::ofstream(file) << "[x]\n"; }
    EXPECT_EQ(plat::check_file(file.c_str(), false), plat::FileCheck::usable);
    { std::ofstream(base + "/missing.cfg") << "[x]\n"; }
    EXPECT_EQ(plat::check_file((base + "/missing.cfg").c_str(), false), plat::FileCheck::usable);
    EXPECT_EQ(plat::check_file(dir.c_str(), false), plat::FileCheck::not_regular);
}

// Paths beside a dead mount are answered here, without a helper: files, missing
// files and directories, a relative path, a name that only starts like the mount
// point, links that lead beside it, and 26 drives that share their leading directories.
TEST_F(Stalled, PathsBesideADeadMountAreAnsweredWithoutAHelper) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const std::string near = point + "x";  // "remote sharex": beside the point, not below it
    for (const std::string& dir : {base + "/drives", base + "/etc", near}) ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string setting;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string dir = base + "/drives/" + letter;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        setting += std::string(setting.empty() ? "" : ";") + letter + "=" + dir;
    }
    { std::ofstream(base + "/etc/VOLTALLY.CFG") << "[x]\n"; }
    { std::ofstream(near + "/VOLTALLY.CFG") << "[x]\n"; }
    ASSERT_EQ(symlink("etc", (base + "/etc-link").c_str()), 0);
    ASSERT_EQ(symlink((near + "/VOLTALLY.CFG").c_str(), (base + "/etc/near.cfg").c_str()), 0);
    setenv("VOLTALLY_DRIVES", setting.c_str(), 1);
    const long before = host::helpers_started();
    const std::int64_t started = host::monotonic_ms();
    host::init_drives();
    for (int d = 0; d < 26; ++d) EXPECT_EQ(host::drive_mapping(d), base + "/drives/" + static_cast<char>('A' + d));
    EXPECT_TRUE(plat::get_disk_space(3).valid);

    struct Case {
        std::string path;
        plat::FileCheck check;
    };
    const Case cases[] = {
        {base + "/etc/VOLTALLY.CFG", plat::FileCheck::usable},
        {base + "/etc//./VOLTALLY.CFG", plat::FileCheck::usable},
        {base + "/etc/voltally.cfg", plat::FileCheck::absent},
        {base + "/missing/VOLTALLY.CFG", plat::FileCheck::absent},
        {base + "/etc/VOLTALLY.CFG/x", plat::FileCheck::absent},  // below a file
        {base + "/etc", plat::FileCheck::not_regular},
        {near + "/VOLTALLY.CFG", plat::FileCheck::usable},
        {base + "/etc-link/VOLTALLY.CFG", plat::FileCheck::usable},  // links that stay beside
        {base + "/etc-link/voltally.cfg", plat::FileCheck::absent},
        {base + "/etc/near.cfg", plat::FileCheck::usable},
        {"etc/VOLTALLY.CFG", plat::FileCheck::usable},  // relative to base
    };
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(plat::check_file(c.path.c_str(), false), c.check) << c.path;
        EXPECT_FALSE(host::path_guarded(c.path)) << c.path;
    }
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(host::helpers_started(), before) << "a path beside the dead mount was asked through a helper";
    EXPECT_LT(host::monotonic_ms() - started, 1000);
}

// Whatever leads into the dead mount is asked through a helper and answers within the
// time limit: the mount point, a path below it, links to it (as a directory on the
// way, as the last element, through a chain of links, relative), a ".." that climbs
// into it, and a drive below the mount point.
TEST_F(Stalled, PathsIntoADeadMountAnswerInTimeThroughAHelper) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    ASSERT_EQ(mkdir((base + "/a").c_str(), 0755), 0);
    ASSERT_EQ(symlink(point.c_str(), (base + "/to remote").c_str()), 0);
    ASSERT_EQ(symlink((point + "/VOLTALLY.CFG").c_str(), (base + "/VOLTALLY.CFG").c_str()), 0);
    ASSERT_EQ(symlink("to remote", (base + "/chain").c_str()), 0);
    ASSERT_EQ(symlink("../remote share", (base + "/a/up").c_str()), 0);
    setenv("VOLTALLY_DRIVES", ("C=" + base + "/a;D=" + point + "/sub/dir;E=" + base + "/chain/sub").c_str(), 1);
    host::init_drives();
    EXPECT_EQ(host::drive_mapping(3), point + "/sub/dir");
    EXPECT_EQ(host::drive_mapping(4), point + "/sub");

    const std::string paths[] = {
        point,
        point + "/VOLTALLY.CFG",
        base + "/to remote/VOLTALLY.CFG",
        base + "/VOLTALLY.CFG",
        base + "/chain/VOLTALLY.CFG",
        base + "/a/up/VOLTALLY.CFG",
        base + "/a/../remote share/VOLTALLY.CFG",
    };
    for (const std::string& path : paths) {
        EXPECT_TRUE(host::path_guarded(path)) << path;
        // Each question finds the helper of the first one still stuck: late at once.
        const long before = host::helpers_started();
        const std::int64_t started = host::monotonic_ms();
        EXPECT_EQ(plat::check_file(path.c_str(), false), plat::FileCheck::no_answer) << path;
        EXPECT_LT(host::monotonic_ms() - started, 2600) << path;
        EXPECT_LE(host::helpers_started() - before, 1) << path;
    }
    EXPECT_EQ(stuck_helpers().size(), 1u) << "more than one helper stuck on one dead mount";

    // The drives below the point and through the links: not ready, named, in time.
    const std::int64_t started = host::monotonic_ms();
    EXPECT_FALSE(plat::get_disk_space(4).valid);
    EXPECT_FALSE(plat::get_disk_space(5).valid);
    EXPECT_LT(host::monotonic_ms() - started, 2600);
    EXPECT_EQ(host::not_ready_message(4),
              "voltally: drive D: " + point + "/sub/dir: not ready: no answer within 2 seconds");
    EXPECT_TRUE(plat::get_disk_space(3).valid);
}

// A bind mount of the FUSE file system elsewhere is a guarded mount of its own: a path
// below it, and a link to it, are asked through a helper, which the answering server
// answers; a path beside it needs none.
TEST_F(Stalled, BindMountOfTheFuseFileSystemIsGuardedToo) {
    FUSE_TEST_PROLOGUE();
    serve(true);
    const std::string bound = base + "/bound", beside = base + "/beside";
    for (const std::string& dir : {bound, beside}) ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mount(point.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(symlink(bound.c_str(), (base + "/to bound").c_str()), 0);
    setenv("VOLTALLY_DRIVES", ("C=" + beside).c_str(), 1);
    host::init_drives();
    const long before = host::helpers_started();
    EXPECT_FALSE(host::path_guarded(beside + "/VOLTALLY.CFG"));
    EXPECT_EQ(plat::check_file((beside + "/VOLTALLY.CFG").c_str(), false), plat::FileCheck::absent);
    EXPECT_EQ(host::helpers_started(), before);
    for (const std::string& path : {bound + "/VOLTALLY.CFG", base + "/to bound/VOLTALLY.CFG"}) {
        EXPECT_TRUE(host::path_guarded(path)) << path;
        const long asked = host::helpers_started();
        EXPECT_EQ(plat::check_file(path.c_str(), false), plat::FileCheck::absent) << path;
        EXPECT_EQ(host::helpers_started() - asked, 1) << path;
    }
    EXPECT_EQ(umount2(bound.c_str(), MNT_DETACH), 0);
}

struct CronRun {
    int status = -1;
    std::string out, err;
    double seconds = 0;  // from the start to the end of both its output pipes
};

// How a cron run is started: argv[0], the program file, exactly this environment,
// in directory cwd.
struct CronStart {
    std::string argv0 = VOLTALLY_BINARY;
    std::string program = VOLTALLY_BINARY;
    std::vector<std::string> env;
    std::string cwd;
};

// Starts voltally /A as cron does, its output into pipes, and reads them to their end.
CronRun run_cron(const CronStart& start) {
    CronRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    std::vector<std::string> env = start.env;
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argv0 = start.argv0, switch_a = "/A";
    char* argv[] = {argv0.data(), switch_a.data(), nullptr};
    const std::int64_t started = host::monotonic_ms();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || chdir(start.cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(start.program.c_str(), argv, envp.data());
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

CronRun run_unattended(const std::string& setting, const std::string& work) {
    CronStart start;
    start.env = {"PATH=/usr/bin:/bin", "HOME=" + work};
    if (!setting.empty()) start.env.push_back("VOLTALLY_DRIVES=" + setting);
    start.cwd = work;
    return run_cron(start);
}

// Every process with its state and parent, from /proc/PID/stat.
struct ProcessStat {
    pid_t pid;
    char state;
    int parent;
};
std::vector<ProcessStat> processes() {
    std::vector<ProcessStat> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* f = std::fopen(("/proc/" + name + "/stat").c_str(), "r");
        if (f == nullptr) continue;
        char text[1024] = "";
        const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
        const char* after = std::strrchr(text, ')');
        ProcessStat p{static_cast<pid_t>(std::stol(name)), 0, 0};
        if (after == nullptr || std::sscanf(after + 1, " %c %d", &p.state, &p.parent) != 2) continue;
        found.push_back(p);
    }
    return found;
}

// The processes whose parent is this one, but for the server and zombies.
std::vector<pid_t> live_children(pid_t except) {
    std::vector<pid_t> found;
    for (const ProcessStat& p : processes())
        if (p.parent == getpid() && p.pid != except && p.state != 'Z') found.push_back(p.pid);
    return found;
}

// Five cron runs in a row against a dead server: the first waits its 2 seconds and
// leaves its helper stuck, recorded under XDG_RUNTIME_DIR; the next four find it and
// report the drive at once. One stuck helper at any time, not one per run.
TEST_F(Stalled, FiveUnattendedRunsLeaveOneStuckHelper) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const std::string work = base + "/work", runtime = base + "/runtime";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // Helpers left by the runs become this process's children, to be counted.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    CronStart start;
    start.env = {"PATH=/usr/bin:/bin", "HOME=" + work, "XDG_RUNTIME_DIR=" + runtime,
                 "VOLTALLY_DRIVES=C=" + work + ";D=" + point};
    start.cwd = work;
    for (int run_number = 1; run_number <= 5; ++run_number) {
        const CronRun run = run_cron(start);
        EXPECT_EQ(run.status, 1) << "run " << run_number << ": " << run.err;
        EXPECT_EQ(run.err, "voltally: drive D: " + point + ": not ready: " +
                               (run_number == 1 ? "no answer within 2 seconds"
                                                : "no answer: an earlier request to it is still waiting") +
                               "\n")
            << "run " << run_number;
        EXPECT_LT(run.seconds, 3.0) << "run " << run_number << " took " << run.seconds << " s";
        EXPECT_EQ(live_children(server->pid()).size(), 1u) << "after run " << run_number;
    }
    const auto records = [&runtime] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(runtime + "/voltally"))
            count += entry.path().filename().string().compare(0, 6, "stuck-") == 0;
        return count;
    };
    EXPECT_EQ(records(), 1u);

    // When the server goes, the stuck helper ends too.
    const std::vector<pid_t> stuck = live_children(server->pid());
    server->kill_server();
    for (int tick = 0; tick < 500 && !live_children(-1).empty(); ++tick) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        usleep(10000);
    }
    EXPECT_TRUE(live_children(-1).empty());
    // A run after that asks the mount afresh and drops the stale record.
    const CronRun after = run_cron(start);
    EXPECT_EQ(after.status, 1);
    EXPECT_NE(after.err.find(std::strerror(ENOTCONN)), std::string::npos) << after.err;
    EXPECT_EQ(records(), 0u);
}

// A dead server on any path the program touches outside the drives (PATH, the
// current directory, HOME, XDG_CONFIG_HOME, the store file, the program's own search)
// holds no run longer than the time limit: the search passes over what does not
// answer, and a store there fails with the reason.
TEST_F(Stalled, DeadServerOnAnyPathTheProgramTouchesHoldsNoRun) {
    FUSE_TEST_PROLOGUE();
    serve(false, true);
    const std::string work = base + "/work", prog = base + "/prog";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(prog.c_str(), 0755), 0);
    const std::string program = prog + "/voltally";
    {
        std::error_code error;
        std::filesystem::copy_file(VOLTALLY_BINARY, program, error);
        ASSERT_FALSE(error) << error.message();
    }
    struct Case {
        const char* label;
        std::vector<std::string> env;  // beside PATH, HOME and the drive
        std::string cwd;
        std::string argv0;
        int status;
        std::string err;
    };
    const std::string path = "PATH=/usr/bin:/bin";
    const Case cases[] = {
        {"on PATH", {"PATH=" + point + "/bin:/usr/bin:/bin", "HOME=" + work}, work, program, 0, ""},
        {"as the current directory", {path, "HOME=" + work}, point, program, 0, ""},
        {"as HOME", {path, "HOME=" + point}, work, program, 0, ""},
        {"as XDG_CONFIG_HOME", {path, "HOME=" + work, "XDG_CONFIG_HOME=" + point}, work, program, 0, ""},
        {"where the program is looked for", {"PATH=" + point + ":" + prog, "HOME=" + work}, work, "voltally", 0, ""},
        {"holding the store", {path, "HOME=" + work, "VOLTALLY_STORE=" + point + "/voltally.dat"}, work, program,
         1, "voltally: cannot append to " + point + "/voltally.dat: no answer within 2 seconds\n"},
    };
    int number = 0;
    for (const Case& c : cases) {
        // Each case records its stuck helper apart, so that each meets the dead server.
        const std::string runtime = base + "/runtime-" + std::to_string(++number);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        CronStart start;
        start.argv0 = c.argv0;
        start.program = program;
        start.env = c.env;
        start.env.push_back("XDG_RUNTIME_DIR=" + runtime);
        start.env.push_back("VOLTALLY_DRIVES=C=" + work);
        start.cwd = c.cwd;
        const CronRun run = run_cron(start);
        EXPECT_EQ(run.status, c.status) << c.label << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.label;
        EXPECT_LT(run.seconds, 3.0) << c.label << ": the run took " << run.seconds << " s";
        EXPECT_GE(run.seconds, 1.9) << c.label << ": the dead server was never asked";
    }
    // The stores that succeeded went beside the program.
    EXPECT_EQ(std::filesystem::file_size(prog + "/voltally.dat"), 5u * 1944u);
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

    // The first run's helper is still stuck on the mount: the next run starts no other
    // and reports the drive at once.
    const CronRun automatic = run_unattended("", work);
    EXPECT_EQ(automatic.status, 1);
    EXPECT_EQ(automatic.out, "");
    EXPECT_NE(automatic.err.find(": " + point + ": not ready: no answer: an earlier request to it is still waiting\n"),
              std::string::npos)
        << automatic.err;
    EXPECT_LT(automatic.seconds, 1.0) << "the run took " << automatic.seconds << " s";
}

// Paths that are not there as written and lead into the mount at point in another
// spelling, each with the file call to make: the mount point or a link to it spelled
// otherwise, a ".." before the other spelling, the history beside a store there, a file
// spelled otherwise that is a link into it; with the reason an append gives when the
// server answers. Made in base, with the drives' directory work.
using child_test::names_in;

enum class SpelledCall { append, append_headed, open_read, find };
struct SpelledCase {
    SpelledCall call;
    std::string path;
    const char* reason;  // of an append when the server answers
};

std::vector<SpelledCase> other_spellings(const std::string& base, const std::string& point, const std::string& work) {
    const auto made = [](int status) { return status == 0; };
    EXPECT_TRUE(made(mkdir(work.c_str(), 0755)));
    EXPECT_TRUE(made(symlink(point.c_str(), (base + "/to remote").c_str())));
    EXPECT_TRUE(made(symlink((point + "/voltally.dat").c_str(), (work + "/Voltally.dat").c_str())));
    EXPECT_TRUE(made(symlink((point + "/VOLTALLY.CFG").c_str(), (work + "/VOLTALLY.CFG").c_str())));
    char history[PATH_MAX] = "";
    EXPECT_TRUE(survey::history_path_for(nullptr, (base + "/REMOTE SHARE/voltally.dat").c_str(), history,
                                         sizeof history));
    EXPECT_EQ(history, base + "/REMOTE SHARE/voltally.tsv");
    // The answering server makes no files: an append that reaches it is told so.
    const char* const refused = std::strerror(ENOSYS);
    return {
        {SpelledCall::append, point + "/voltally.dat", refused},  // in the mount as written
        {SpelledCall::append, base + "/to remote/voltally.dat", refused},  // through a link as written
        {SpelledCall::append, base + "/REMOTE SHARE/voltally.dat", refused},  // the mount point spelled otherwise
        {SpelledCall::append, base + "/TO REMOTE/voltally.dat", refused},  // a link to it spelled otherwise
        {SpelledCall::append, work + "/../Remote Share/voltally.dat", refused},
        {SpelledCall::append_headed, history, refused},  // the history beside the store
        {SpelledCall::open_read, base + "/Remote Share/VOLTALLY.CFG", nullptr},
        {SpelledCall::open_read, work + "/voltally.cfg", nullptr},  // spelled otherwise, a link into it
        {SpelledCall::find, base + "/REMOTE SHARE/*.*", nullptr},
        {SpelledCall::find, base + "/To Remote/VOLTALLY.HLP", nullptr},
        {SpelledCall::find, "C:/../remote SHARE/VOLTALLY.HLP", nullptr},  // below a drive's directory
        // Spelled otherwise, the store is a link: refused as one by a helper that answers.
        {SpelledCall::append, work + "/voltally.dat", "a symbolic link, not followed"},
    };
}

// What a case's call did: whether it succeeded (an append, an open, a find), an
// append's reason, how many helpers it started and how long it took.
struct CallOutcome {
    bool done = false;
    std::string reason;
    long helpers = 0;
    std::int64_t ms = 0;
};

CallOutcome make_call(const SpelledCase& c) {
    CallOutcome outcome;
    const long before = host::helpers_started();
    const std::int64_t started = host::monotonic_ms();
    char reason[256] = "unset";
    switch (c.call) {
    case SpelledCall::append: outcome.done = plat::file_append(c.path.c_str(), "x", 1, reason, sizeof reason); break;
    case SpelledCall::append_headed:
        outcome.done = plat::file_append_headed(c.path.c_str(), "head\n", "x", 1, reason, sizeof reason);
        break;
    case SpelledCall::open_read: {
        const int handle = plat::file_open_read(c.path.c_str());
        plat::file_close(handle);
        outcome.done = handle >= 0;
        break;
    }
    case SpelledCall::find: {
        char name[13] = "";
        outcome.done = plat::find_first(c.path.c_str(), plat::ATTR_READ_ONLY | plat::ATTR_ARCHIVE, name);
        break;
    }
    }
    outcome.reason = reason;
    outcome.helpers = host::helpers_started() - before;
    outcome.ms = host::monotonic_ms() - started;
    return outcome;
}

// Each other spelling that leads into a dead mount fails within the time limit and
// says why; nothing is made under the spelling written, and one helper is left stuck.
TEST_F(Stalled, OtherSpellingsIntoADeadMountFailInTime) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const std::string work = base + "/work";
    const std::vector<SpelledCase> cases = other_spellings(base, point, work);
    setenv("VOLTALLY_DRIVES", ("C=" + work).c_str(), 1);
    host::init_drives();
    for (const SpelledCase& c : cases) {
        const CallOutcome outcome = make_call(c);
        EXPECT_FALSE(outcome.done) << c.path;
        if (c.call == SpelledCall::append || c.call == SpelledCall::append_headed) {
            EXPECT_EQ(outcome.reason, "no answer within 2 seconds") << c.path;
        }
        EXPECT_LT(outcome.ms, 2600) << c.path;
        EXPECT_LE(outcome.helpers, 1) << c.path;
    }
    EXPECT_EQ(stuck_helpers().size(), 1u) << "more than one helper stuck on one dead mount";
    EXPECT_EQ(names_in(work), (std::set<std::string>{"VOLTALLY.CFG", "Voltally.dat"}));
    EXPECT_EQ(names_in(base), (std::set<std::string>{"remote share", "to remote", "work"}));
}

// The same calls on a server that answers: each is asked of one helper and answered
// by it at once. Other spellings beside the mount are answered here, without one.
TEST_F(Stalled, OtherSpellingsIntoAnAnsweringMountAreAskedOfAHelper) {
    FUSE_TEST_PROLOGUE();
    serve(true);
    const std::string work = base + "/work", etc = base + "/etc";
    const std::vector<SpelledCase> cases = other_spellings(base, point, work);
    ASSERT_EQ(mkdir(etc.c_str(), 0755), 0);
    { std::ofstream(etc + "/VOLTALLY.CFG") << "[x]\n"; }
    ASSERT_EQ(symlink("etc", (base + "/Etc-Link").c_str()), 0);
    setenv("VOLTALLY_DRIVES", ("C=" + work).c_str(), 1);
    host::init_drives();
    for (const SpelledCase& c : cases) {
        const CallOutcome outcome = make_call(c);
        EXPECT_FALSE(outcome.done) << c.path;
        if (c.reason != nullptr) {
            EXPECT_EQ(outcome.reason, c.reason) << c.path;
        }
        EXPECT_EQ(outcome.helpers, 1) << c.path;
        EXPECT_LT(outcome.ms, 1000) << c.path;
    }
    EXPECT_TRUE(all_reaped(stuck_helpers()));
    EXPECT_EQ(names_in(work), (std::set<std::string>{"VOLTALLY.CFG", "Voltally.dat"}));

    // A call within another (a prompt during an append opens the help): the inner one
    // goes to a helper for the look it could not take, the outer one has none held back.
    const host::LookFenceMark outer = host::fence_looks();
    EXPECT_TRUE(outer.raised);
    EXPECT_EQ(make_call({SpelledCall::find, base + "/REMOTE SHARE/*.*", nullptr}).helpers, 1);
    std::uint64_t mount = 0;
    EXPECT_TRUE(host::unfence_looks(outer, mount));
    EXPECT_EQ(mount, 0u);

    const SpelledCase beside[] = {
        {SpelledCall::open_read, base + "/ETC/voltally.cfg", nullptr},
        {SpelledCall::open_read, base + "/etc-link/Voltally.Cfg", nullptr},
        {SpelledCall::find, base + "/Etc/*.CFG", nullptr},
        {SpelledCall::append, base + "/ETC/voltally.cfg", nullptr},
        {SpelledCall::append_headed, base + "/Etc/new.tsv", nullptr},
    };
    for (const SpelledCase& c : beside) {
        const CallOutcome outcome = make_call(c);
        EXPECT_TRUE(outcome.done) << c.path << ": " << outcome.reason;
        EXPECT_EQ(outcome.helpers, 0) << c.path << ": beside the mount, asked of a helper";
    }
    EXPECT_EQ(names_in(etc), (std::set<std::string>{"VOLTALLY.CFG", "new.tsv"}));
    std::ifstream config(etc + "/VOLTALLY.CFG");
    const std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[x]\nx");
}

// /A as cron starts it, its store or history where another spelling leads into a dead
// mount: the run ends within the time limit with status 1 and names the file and why.
TEST_F(Stalled, UnattendedStoreSpelledIntoADeadMountFailsInTime) {
    FUSE_TEST_PROLOGUE();
    serve(false);
    const std::string work = base + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(symlink(point.c_str(), (base + "/to remote").c_str()), 0);
    struct Case {
        std::string store, history;  // the settings; history "" for the one beside the store
        std::string failing;         // the file the run names
    };
    const Case cases[] = {
        {base + "/REMOTE SHARE/voltally.dat", "", base + "/REMOTE SHARE/voltally.dat"},
        {base + "/to remote/voltally.dat", "", base + "/to remote/voltally.dat"},
        {base + "/To Remote/voltally.dat", "", base + "/To Remote/voltally.dat"},
        {work + "/voltally.dat", base + "/Remote Share/voltally.tsv", base + "/Remote Share/voltally.tsv"},
    };
    int number = 0;
    for (const Case& c : cases) {
        // Each case records its stuck helper apart, so that each meets the dead server.
        const std::string runtime = base + "/runtime-" + std::to_string(++number);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        CronStart start;
        start.env = {"PATH=/usr/bin:/bin", "HOME=" + work, "XDG_RUNTIME_DIR=" + runtime,
                     "VOLTALLY_DRIVES=C=" + work, "VOLTALLY_STORE=" + c.store};
        if (!c.history.empty()) start.env.push_back("VOLTALLY_HISTORY=" + c.history);
        start.cwd = work;
        const CronRun run = run_cron(start);
        EXPECT_EQ(run.status, 1) << c.failing << ": " << run.err;
        EXPECT_EQ(run.err, "voltally: cannot append to " + c.failing + ": no answer within 2 seconds\n");
        EXPECT_LT(run.seconds, 3.0) << c.failing << ": the run took " << run.seconds << " s";
        EXPECT_GE(run.seconds, 1.9) << c.failing << ": the dead server was never asked";
    }
    // The one run whose store lay beside the mount stored its screen.
    EXPECT_EQ(std::filesystem::file_size(work + "/voltally.dat"), 1944u);
}

}  // namespace

namespace {

// Zombie children of this process (ended, not reaped).
std::size_t zombie_children() {
    std::size_t count = 0;
    for (const ProcessStat& p : processes())
        if (p.parent == getpid() && p.state == 'Z') ++count;
    return count;
}

// A helper's work that lasts until the file named by context exists.
void until_file(const void* context, void*) {
    const char* path = static_cast<const char*>(context);
    while (access(path, F_OK) != 0) usleep(5000);
}

}  // namespace

// However many helpers are let go while they still work (Retry after Retry against a
// server that then comes back), each is reaped when it ends: no zombie stays.
TEST(Helpers, EveryHelperLetGoIsReapedHoweverMany) {
    constexpr int COUNT = 400;
    const std::string dir = mount_ns::make_temp_dir("reap");
    const std::string go = dir + "/go";
    std::vector<host::Helper> helpers;
    for (int i = 0; i < COUNT; ++i) {
        helpers.push_back(host::start_helper(until_file, go.c_str(), nullptr, 1));
        ASSERT_EQ(helpers.back().answer, host::HelperAnswer::pending) << i;
    }
    for (host::Helper& helper : helpers) host::release_helper(helper);
    pid_t pids[COUNT];
    EXPECT_EQ(host::unreaped_helpers(pids, COUNT), COUNT) << "they are all still at work";
    std::ofstream(go) << "go";
    for (int tick = 0; tick < 1000 && (host::unreaped_helpers(pids, COUNT) > 0 || zombie_children() > 0); ++tick)
        usleep(10000);
    EXPECT_EQ(host::unreaped_helpers(pids, COUNT), 0);
    EXPECT_EQ(zombie_children(), 0u);
    mount_ns::remove_tree(dir);
}
