// The Linux drive layer on this machine's own file systems, without mounting:
// VOLTALLY_DRIVES, the current drive and directories, not-ready drives, files, time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/child_process.h"
#include "platform/host/drives.h"
#include "platform/host/files_host.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/mountinfo.h"
#include "platform/platform.h"

namespace {

std::string cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::string real(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary directory (canonical, since /tmp may be a link) and a clean drive setting.
class HostDrives : public testing::Test {
protected:
    void SetUp() override {
        start_dir = cwd();
        dir = real(mount_ns::make_temp_dir("drives"));
        ASSERT_FALSE(dir.empty());
        unsetenv("VOLTALLY_DRIVES");
        plat::set_critical_error_handler(nullptr);
    }
    void TearDown() override {
        if (chdir(start_dir.c_str()) != 0) ADD_FAILURE() << "cannot return to " << start_dir;
        plat::set_critical_error_handler(nullptr);
        host::fstab_path = "/etc/fstab";
        mount_ns::remove_tree(dir);
    }
    void drives(const std::string& setting) {
        setenv("VOLTALLY_DRIVES", setting.c_str(), 1);
        host::init_drives();
    }
    std::string start_dir, dir;
};

struct ChildResult { int status; std::string err; };

// init_drives in a child process: the exit of a bad setting must not end the test.
ChildResult init_in_child(const char* setting, const char* hide = nullptr) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {-1, ""};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        setenv("VOLTALLY_DRIVES", setting, 1);
        if (hide) setenv("VOLTALLY_HIDE", hide, 1);
        else unsetenv("VOLTALLY_HIDE");
        host::init_drives();
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string err;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) err.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(DriveSettingExit, MalformedSettingEndsWithStatus2) {
    struct Case { const char* setting; const char* entry; };
    const Case cases[] = {
        {"C=/;D", "\"D\""}, {"C=/;q=relative", "\"q=relative\""}, {"C=/;C=/tmp", "\"C=/tmp\""},
        {"7=/", "\"7=/\""},
    };
    for (const Case& c : cases) {
        ChildResult r = init_in_child(c.setting);
        EXPECT_EQ(r.status, 2) << c.setting;
        EXPECT_NE(r.err.find("VOLTALLY_DRIVES"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.entry), std::string::npos) << r.err;
    }
    ChildResult good = init_in_child("C=/;D=/tmp");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
}

TEST(DriveSettingExit, MalformedHideSettingEndsWithStatus2) {
    // Checked whether the drives come from the mount table or from VOLTALLY_DRIVES.
    for (const char* drives : {"", "C=/"}) {
        ChildResult r = init_in_child(drives, "/snap/*;snap/*");
        EXPECT_EQ(r.status, 2) << drives;
        EXPECT_EQ(r.err, "voltally: VOLTALLY_HIDE: bad entry \"snap/*\": a mount point must be an "
                         "absolute path\n");
    }
    ChildResult good = init_in_child("", "/snap/*;vfat");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.err, "");
}

TEST(DriveSettingExit, EchoedEntriesShowControlBytesAsEscapes) {
    // An entry that would switch the terminal to its alternate screen.
    ChildResult drives = init_in_child("C=/;\x1b[?1049h");
    EXPECT_EQ(drives.status, 2);
    EXPECT_EQ(drives.err.find('\x1b'), std::string::npos);
    EXPECT_NE(drives.err.find("\"\\033[?1049h\""), std::string::npos) << drives.err;
    ChildResult hide = init_in_child("C=/", "vfat;\x1b[?1049h");
    EXPECT_EQ(hide.status, 2);
    EXPECT_EQ(hide.err.find('\x1b'), std::string::npos);
    EXPECT_NE(hide.err.find("\"\\033[?1049h\""), std::string::npos) << hide.err;
    // A long value is cut.
    ChildResult long_entry = init_in_child(("C=/;" + std::string(5000, 'x')).c_str());
    EXPECT_EQ(long_entry.status, 2);
    EXPECT_LT(long_entry.err.size(), 400u);
}

TEST_F(HostDrives, RootMissingFromTheMountTableStillAnswers) {
    // In a chroot the mount table lists only what is mounted inside it, often not "/".
    const std::string table = dir + "/mountinfo";
    std::ofstream(table) << "30 1 0:99 / /proc rw,nosuid - proc proc rw\n";
    host::mountinfo_path = table;
    host::init_drives();
    struct statvfs sv;
    ASSERT_EQ(statvfs("/", &sv), 0);
    const plat::DiskSpace space = plat::get_disk_space(3);
    host::mountinfo_path = "/proc/self/mountinfo";
    ASSERT_TRUE(space.valid);
    EXPECT_EQ(space.figures.size, std::uint64_t(sv.f_frsize) * sv.f_blocks);
    EXPECT_EQ(plat::select_drive(0), 3);
}

// Whether a path enters a guarded mount is found by the mount table and by following
// its elements (links included) only as far as they lie outside such mounts; nothing
// on one is touched, and a path that enters none needs no helper.
TEST_F(HostDrives, PathsAreFollowedUpToAGuardedMountWithoutAHelper) {
    const std::string remote = dir + "/remote";
    for (const std::string& d : {dir + "/plain", remote, remote + "/sub"}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(symlink((remote + "/sub").c_str(), (dir + "/into").c_str()), 0);
    ASSERT_EQ(symlink("remote", (dir + "/relative").c_str()), 0);
    ASSERT_EQ(symlink("/", (dir + "/out").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/loop").c_str(), (dir + "/loop").c_str()), 0);
    // The table says a FUSE file system is mounted at remote; the directory itself is a
    // plain one, so that a look at it would pass unnoticed but for the count.
    const std::string table = dir + "/mountinfo";
    std::ofstream(table) << "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         << "40 21 0:77 / " << remote << " rw - fuse.sshfs me@host:/ rw\n";
    host::mountinfo_path = table;
    struct Case { std::string path; bool guarded; std::string resolved; };
    // An absolute path through links is looked at by the kernel's walk that follows links
    // but crosses no mount point: that walk cannot enter a mount at all, so what it finds
    // needs no helper. Here remote is no real mount and that walk finds it plainly; over a
    // real FUSE mount it stops at the point and the path is guarded (the FUSE tests).
    const Case cases[] = {
        {dir + "/plain/x", false, dir + "/plain/x"},
        {remote, true, remote},
        {remote + "/a/b", true, remote + "/a/b"},
        {dir + "/into/x", false, ""},
        {dir + "/relative/sub", false, ""},
        {dir + "/plain/../remote/y", true, remote + "/y"},
        {dir + "/out" + dir + "/plain", false, dir + "/plain"},
        {dir + "/out" + remote, false, ""},
        {dir + "/loop/x", false, dir + "/loop/x"},
        {dir + "/missing/into/x", false, dir + "/missing/into/x"},
        {"relative/sub/z", true, remote + "/sub/z"},
        {"plain", false, "plain"},
    };
    ASSERT_EQ(chdir(dir.c_str()), 0);
    host::init_drives();
    const long before = host::helpers_started();
    for (const Case& c : cases) {
        const host::PathPlace place = host::place_of(c.path);
        EXPECT_EQ(place.guarded, c.guarded) << c.path;
        EXPECT_EQ(place.mount_key != 0, c.guarded) << c.path;
        if (c.guarded) {
            EXPECT_EQ(place.resolved, c.resolved) << c.path;
        }
        EXPECT_EQ(host::path_guarded(c.path), c.guarded) << c.path;
    }
    // Setting directories are resolved the same way, with no helper even though a
    // guarded mount is in the table.
    drives("C=" + dir + "/plain;D=" + dir + "/into;E=" + dir + "/out/" + dir + "/plain/..");
    EXPECT_EQ(host::drive_mapping(2), dir + "/plain");
    EXPECT_EQ(host::drive_mapping(3), remote + "/sub");
    EXPECT_EQ(host::drive_mapping(4), dir);
    EXPECT_EQ(host::helpers_started(), before);
    host::mountinfo_path = "/proc/self/mountinfo";
}

TEST_F(HostDrives, SettingMapsLettersInEitherCase) {
    ASSERT_EQ(mkdir((dir + "/floppy").c_str(), 0755), 0);
    drives("C=/;d=" + dir + "/;A=" + dir + "/floppy");
    EXPECT_EQ(host::drive_mapping(0), dir + "/floppy");
    EXPECT_EQ(host::drive_mapping(1), "");
    EXPECT_EQ(host::drive_mapping(2), "/");
    EXPECT_EQ(host::drive_mapping(3), dir);
    EXPECT_EQ(plat::select_drive(plat::current_drive()), 4);  // highest letter D
    drives("Z=" + dir);
    EXPECT_EQ(plat::select_drive(plat::current_drive()), 26);
    // Nothing holds the working directory: C, even unmapped.
    EXPECT_EQ(plat::current_drive(), 2);
    EXPECT_FALSE(plat::get_disk_space(3).valid);
}

TEST_F(HostDrives, CurrentDriveIsTheLongestMatchAndKeepsItsDirectory) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/sub/deeper").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/subway").c_str(), 0755), 0);
    ASSERT_EQ(chdir((dir + "/sub/deeper").c_str()), 0);
    drives("C=/;D=" + dir + ";E=" + dir + "/sub;F=" + dir + "/subway");
    EXPECT_EQ(plat::current_drive(), 4);  // E
    EXPECT_EQ(host::drive_directory(4), dir + "/sub/deeper");
    EXPECT_EQ(host::drive_directory(3), dir);
    EXPECT_EQ(host::drive_directory(2), "/");
    EXPECT_EQ(host::drive_directory(7), "");

    EXPECT_EQ(plat::select_drive(3), 6);
    EXPECT_EQ(plat::current_drive(), 3);
    EXPECT_EQ(cwd(), dir);
    char here[256];
    ASSERT_TRUE(plat::get_current_dir(here, sizeof here));
    EXPECT_EQ(std::string(here), dir);
    EXPECT_FALSE(plat::get_current_dir(here, 4));  // does not fit

    // Back to E: its own directory, not its root.
    plat::select_drive(4);
    EXPECT_EQ(cwd(), dir + "/sub/deeper");
    // An unmapped letter changes nothing.
    EXPECT_EQ(plat::select_drive(1), 6);
    EXPECT_EQ(plat::current_drive(), 4);

    // Start-up's re-selection of the current drive keeps the user's directory.
    plat::select_drive(plat::current_drive());
    EXPECT_EQ(cwd(), dir + "/sub/deeper");
}

TEST_F(HostDrives, FreeSpaceOfASettingDirectoryIsItsFileSystem) {
    drives("C=/;D=" + dir);
    struct statvfs sv;
    ASSERT_EQ(statvfs(dir.c_str(), &sv), 0);
    const plat::DiskSpace space = plat::get_disk_space(4);
    ASSERT_TRUE(space.valid);
    EXPECT_EQ(space.figures.size, std::uint64_t(sv.f_frsize) * sv.f_blocks);
    EXPECT_EQ(std::uint64_t(space.sectors_per_cluster) * space.bytes_per_sector, sv.f_frsize);
    EXPECT_FALSE(plat::get_disk_space(1).valid);  // A
    EXPECT_FALSE(plat::get_disk_space(27).valid);
    EXPECT_TRUE(plat::get_device_params(1).failed);
    // Drive 0 is the default drive, as in DOS.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    drives("C=/;D=" + dir);
    EXPECT_EQ(plat::current_drive(), 3);
    EXPECT_EQ(plat::get_disk_space(0).figures.size, std::uint64_t(sv.f_frsize) * sv.f_blocks);
}

int handler_calls = 0;
int handler_ax = -1;
int drive_during_handler = -1;
std::string create_on_retry;

int retry_after_creating(unsigned ax) {
    ++handler_calls;
    handler_ax = static_cast<int>(ax);
    drive_during_handler = host::critical_drive;
    if (!create_on_retry.empty()) mkdir(create_on_retry.c_str(), 0755);
    return 1;
}

TEST_F(HostDrives, MissingDirectoryIsNotReady) {
    std::string missing = dir + "/gone";
    drives("C=/;D=" + dir + ";E=" + missing);
    // No handler yet: the query fails and reads as an invalid drive.
    EXPECT_FALSE(plat::get_disk_space(5).valid);
    char name[13];
    EXPECT_FALSE(plat::find_first("E:*.*", plat::ATTR_VOLUME, name));

    handler_calls = 0;
    create_on_retry = missing;
    plat::set_critical_error_handler(retry_after_creating);
    EXPECT_TRUE(plat::get_disk_space(5).valid);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(handler_ax, 4);               // a disk error (bit 15 clear) on E, as AL = 4
    EXPECT_EQ(drive_during_handler, 5);     // E
    EXPECT_EQ(host::critical_drive, 0);
    create_on_retry.clear();
}

int recreate_calls = 0;
std::string recreate_dir;

int recreate_and_retry(unsigned) {
    ++recreate_calls;
    mkdir(recreate_dir.c_str(), 0755);
    return 1;
}

int refuse(unsigned) {
    ++recreate_calls;
    return 0;
}

// An executable script at path whose body runs in the directory the program runs in.
void make_script(const std::string& path, const std::string& body) {
    ASSERT_TRUE(child_test::write_file(path, "#!/bin/sh\n" + body + "\n"));
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

TEST_F(HostDrives, CommandRunsInTheDrivesDirectoryNeverOutsideIt) {
    const std::string c = dir + "/c", d = dir + "/d", elsewhere = dir + "/elsewhere";
    for (const std::string& p : {c, d, elsewhere}) ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
    // Started outside every drive: C is current, and its directory is its root.
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    const std::string program = dir + "/pwd-here";
    make_script(program, "pwd > here");
    drives("C=" + c + ";D=" + d);
    EXPECT_EQ(plat::current_drive(), 2);
    EXPECT_EQ(host::drive_directory(2), c);
    EXPECT_TRUE(plat::run_program(program.c_str(), "pwd-here").ran);
    EXPECT_EQ(slurp(c + "/here"), c + "\n");
    EXPECT_NE(access((elsewhere + "/here").c_str(), F_OK), 0);

    // Started inside D's subdirectory: D's directory is the start directory.
    ASSERT_EQ(chdir((d + "/sub").c_str()), 0);
    drives("C=" + c + ";D=" + d);
    EXPECT_EQ(plat::current_drive(), 3);
    EXPECT_TRUE(plat::run_program(program.c_str(), "pwd-here").ran);
    EXPECT_EQ(slurp(d + "/sub/here"), d + "/sub\n");
}

// The program runs by exec, no shell between: it gets no argument after its name, a
// name with shell characters is only a name, and an exec that fails says why.
TEST_F(HostDrives, ProgramRunsByExecAndAFailedExecGivesItsReason) {
    const std::string c = dir + "/c";
    ASSERT_EQ(mkdir(c.c_str(), 0755), 0);
    drives("C=" + c);
    const std::string counts = dir + "/counts";
    make_script(counts, "echo \"$#\" > arguments; exit 3");
    const plat::ProgramRun run = plat::run_program(counts.c_str(), "counts; touch shell-ran");
    EXPECT_TRUE(run.ran) << run.reason;
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(slurp(c + "/arguments"), "0\n");
    EXPECT_NE(access((c + "/shell-ran").c_str(), F_OK), 0);

    struct Case { const char* file; const char* content; mode_t mode; int error; };
    const Case cases[] = {
        {"/not-executable", "#!/bin/sh\ntouch ran\n", 0644, EACCES},
        {"/no-format", "\x01\x02 not a program", 0755, ENOEXEC},
        {"/missing", nullptr, 0, ENOENT},
        {"/bad-interpreter", "#!/nonexistent/sh\n", 0755, ENOENT},
    };
    for (const Case& k : cases) {
        const std::string path = dir + k.file;
        if (k.content != nullptr) {
            ASSERT_TRUE(child_test::write_file(path, k.content));
            ASSERT_EQ(chmod(path.c_str(), k.mode), 0);
        }
        const plat::ProgramRun failed = plat::run_program(path.c_str(), "x");
        EXPECT_FALSE(failed.ran) << k.file;
        EXPECT_STREQ(failed.reason, std::strerror(k.error)) << k.file;
    }
    EXPECT_NE(access((c + "/ran").c_str(), F_OK), 0);
}

TEST_F(HostDrives, VanishedDirectoryPromptsBeforeTheCommandRuns) {
    const std::string d = dir + "/d";
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    drives("C=" + dir + ";D=" + d);
    plat::select_drive(3);
    EXPECT_EQ(plat::current_drive(), 3);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(rmdir(d.c_str()), 0);
    const std::string program = dir + "/touch-ran";
    make_script(program, "touch ran");

    // Abort (or no handler): nothing runs, anywhere.
    recreate_calls = 0;
    plat::set_critical_error_handler(refuse);
    const plat::ProgramRun refused = plat::run_program(program.c_str(), "touch-ran");
    EXPECT_FALSE(refused.ran);
    EXPECT_STREQ(refused.reason, "");
    EXPECT_EQ(recreate_calls, 1);
    EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0);
    EXPECT_EQ(host::not_ready_message(4),
              "voltally: drive D: " + d + ": not ready: " + std::strerror(ENOENT));

    // Retry after the directory is back: the command runs there.
    recreate_calls = 0;
    recreate_dir = d;
    plat::set_critical_error_handler(recreate_and_retry);
    EXPECT_TRUE(plat::run_program(program.c_str(), "touch-ran").ran);
    EXPECT_EQ(recreate_calls, 1);
    EXPECT_EQ(access((d + "/ran").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/ran").c_str(), F_OK), 0);
    EXPECT_EQ(cwd(), d);
}

TEST_F(HostDrives, FstabMountPointThatIsNotMountedIsNotReady) {
    std::string usb = dir + "/usb";
    ASSERT_EQ(mkdir(usb.c_str(), 0755), 0);
    std::string fstab = dir + "/fstab";
    std::ofstream(fstab) << "# test\nLABEL=STICK " << usb << " ext4 noauto 0 2\n"
                         << "/dev/sdz2 none swap sw 0 0\n";
    drives("C=/;D=" + usb + ";E=" + dir);
    host::fstab_path = fstab;
    // statvfs would answer for the parent file system: the medium is missing.
    EXPECT_FALSE(plat::get_disk_space(4).valid);
    EXPECT_TRUE(plat::get_disk_space(5).valid);
    host::fstab_path = dir + "/no-fstab";
    EXPECT_TRUE(plat::get_disk_space(4).valid);
}

TEST_F(HostDrives, FindFirstWithDriveLetters) {
    ASSERT_EQ(mkdir((dir + "/Tools").c_str(), 0755), 0);
    std::ofstream(dir + "/Tools/fm.com") << "x";
    std::ofstream(dir + "/top.txt") << "x";
    ASSERT_EQ(chdir((dir + "/Tools").c_str()), 0);
    drives("C=/;D=" + dir);
    const unsigned mask = plat::ATTR_READ_ONLY | plat::ATTR_HIDDEN | plat::ATTR_ARCHIVE;
    char name[13];
    ASSERT_TRUE(plat::find_first("D:FM.*", mask, name));  // D's current directory
    EXPECT_STREQ(name, "fm.com");
    EXPECT_FALSE(plat::find_first("D:TOP.*", mask, name));
    ASSERT_TRUE(plat::find_first("D:\\TOP.TXT", mask, name));  // below D's root
    EXPECT_STREQ(name, "top.txt");
    ASSERT_TRUE(plat::find_first((dir + "/TOOLS/FM.*").c_str(), mask, name));
    EXPECT_FALSE(plat::find_first("Q:*.*", mask, name));  // unmapped
    EXPECT_FALSE(plat::find_first("Q:*.*", plat::ATTR_VOLUME, name));
}

TEST_F(HostDrives, FileHandlesResolveNamesCaseInsensitively) {
    std::ofstream(dir + "/voltally.hlp") << "0123456789";
    ASSERT_EQ(mkdir((dir + "/VOLTALLY.CFG").c_str(), 0755), 0);
    drives("C=/");
    int h = plat::file_open_read((dir + "/VOLTALLY.HLP").c_str());
    ASSERT_GE(h, 0);
    char buffer[16] = {};
    EXPECT_EQ(plat::file_read(h, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(plat::file_tell(h), 4);
    EXPECT_TRUE(plat::file_seek(h, 8));
    EXPECT_EQ(plat::file_read(h, buffer, sizeof buffer), 2);
    EXPECT_EQ(plat::file_read(h, buffer, sizeof buffer), 0);
    EXPECT_FALSE(plat::file_seek(h, -1));
    plat::file_close(h);
    EXPECT_EQ(plat::file_open_read((dir + "/missing.hlp").c_str()), -1);
    EXPECT_EQ(plat::file_open_read((dir + "/voltally.cfg").c_str()), -1);  // a directory
}

TEST_F(HostDrives, AppendCreatesAndExtends) {
    drives("C=/");
    char reason[128];
    std::string path = dir + "/voltally.dat";
    ASSERT_TRUE(plat::file_append((dir + "/VOLTALLY.DAT").c_str(), "one\r\n", 5, reason, sizeof reason));
    // The existing file in another case is the one extended.
    ASSERT_TRUE(plat::file_append((dir + "/VOLTALLY.DAT").c_str(), "two\r\n", 5, reason, sizeof reason));
    EXPECT_EQ(slurp(dir + "/VOLTALLY.DAT"), "one\r\ntwo\r\n");
    ASSERT_TRUE(plat::file_append(path.c_str(), "3", 1, reason, sizeof reason));
    EXPECT_EQ(slurp(dir + "/VOLTALLY.DAT"), "one\r\ntwo\r\n3");
    EXPECT_NE(access(path.c_str(), F_OK), 0);  // no second file

    EXPECT_FALSE(plat::file_append((dir + "/nodir/x.dat").c_str(), "x", 1, reason, sizeof reason));
    EXPECT_STREQ(reason, std::strerror(ENOENT));
}

TEST_F(HostDrives, AppendIntoAReadOnlyDirectoryFailsWithTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    drives("C=/");
    char reason[128] = {};
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    const bool appended = plat::file_append((dir + "/new.dat").c_str(), "x", 1, reason, sizeof reason);
    chmod(dir.c_str(), 0700);
    EXPECT_FALSE(appended);
    EXPECT_STREQ(reason, std::strerror(EACCES));
    EXPECT_NE(access((dir + "/new.dat").c_str(), F_OK), 0);
}

TEST_F(HostDrives, ProgramPathFromArgv0OrPath) {
    std::string bin = dir + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::string prog = bin + "/voltally-probe";
    std::ofstream(prog) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(prog.c_str(), 0755), 0);
    ASSERT_EQ(symlink(prog.c_str(), (bin + "/vt-link").c_str()), 0);
    std::ofstream(bin + "/not-executable") << "x";
    const char* old_path = std::getenv("PATH");
    std::string saved_path = old_path ? old_path : "/usr/bin:/bin";
    setenv("PATH", ("/nonexistent::" + bin).c_str(), 1);

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    struct Case { const char* argv0; std::string path; };
    const Case cases[] = {
        {"./build/voltally", here + "/./build/voltally"},  // relative: made absolute
        {"/opt/vt/voltally", "/opt/vt/voltally"},
        {"voltally-probe", prog},
        {"vt-link", bin + "/vt-link"},         // the link, not what it points to
        {"not-executable", here + "/not-executable"},  // no match on PATH: as given
    };
    for (const Case& c : cases) {
        host::init_program_path(c.argv0);
        EXPECT_EQ(std::string(plat::program_path()), c.path) << c.argv0;
    }
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(plat::get_env("VOLTALLY_NOT_SET_ANYWHERE"), nullptr);
    setenv("VOLTALLY_PROBE", "x=1", 1);
    EXPECT_STREQ(plat::get_env("VOLTALLY_PROBE"), "x=1");
}

TEST(HostClock, LocalDateTimeAndCalendarSeconds) {
    // Bounds from the clock the program reads (time() reads a coarser one that lags it).
    const auto realtime_seconds = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::time_t>(now.tv_sec);
    };
    std::time_t before = realtime_seconds();
    plat::Date d = plat::get_date();
    plat::Time t = plat::get_time();
    std::int64_t seconds = plat::calendar_seconds();
    std::time_t after = realtime_seconds();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    std::tm a{}, b{};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    bool date_ok = (d.year == a.tm_year + 1900 && d.month == a.tm_mon + 1 && d.day == a.tm_mday) ||
                   (d.year == b.tm_year + 1900 && d.month == b.tm_mon + 1 && d.day == b.tm_mday);
    EXPECT_TRUE(date_ok) << d.year << "-" << d.month << "-" << d.day;
    int got = t.hour * 3600 + t.minute * 60 + t.second;
    int low = a.tm_hour * 3600 + a.tm_min * 60 + a.tm_sec, high = b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec;
    if (low <= high) {  // not across midnight
        EXPECT_GE(got, low);
        EXPECT_LE(got, high);
    }
    EXPECT_GE(t.hundredths, 0);
    EXPECT_LE(t.hundredths, 99);
}

}  // namespace
