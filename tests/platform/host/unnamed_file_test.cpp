// The headed append where the file system has no unnamed files (O_TMPFILE), and where
// it has no hard links either: a FUSE file system of the test's own that passes every
// call through to a directory, with or without its link operation. The new file still
// appears whole, with the mode of an ordinary new file, and nothing is left aside.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/host/child_process.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/test_fuse.h"
#include "platform/posix_files.h"

#ifdef VOLTALLY_HAVE_FUSE3
#define FUSE_USE_VERSION 35
#include <fuse.h>
#endif

namespace {

using child_test::names_in;

#ifdef VOLTALLY_HAVE_FUSE3

// The directory the served file system passes its calls to.
std::string backing;

std::string under(const char* path) { return backing + path; }
int failed() { return -errno; }

int pass_getattr(const char* path, struct stat* st, fuse_file_info*) {
    return lstat(under(path).c_str(), st) == 0 ? 0 : failed();
}
int pass_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                 fuse_readdir_flags) {
    DIR* d = opendir(under(path).c_str());
    if (d == nullptr) return failed();
    while (dirent* e = readdir(d)) fill(buffer, e->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    closedir(d);
    return 0;
}
int pass_create(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = open(under(path).c_str(), fi->flags, mode);
    if (fd < 0) return failed();
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}
int pass_open(const char* path, fuse_file_info* fi) {
    const int fd = open(under(path).c_str(), fi->flags);
    if (fd < 0) return failed();
    fi->fh = static_cast<std::uint64_t>(fd);
    return 0;
}
int pass_read(const char*, char* buffer, size_t size, off_t at, fuse_file_info* fi) {
    const ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, at);
    return n < 0 ? failed() : static_cast<int>(n);
}
int pass_write(const char*, const char* data, size_t size, off_t at, fuse_file_info* fi) {
    const ssize_t n = pwrite(static_cast<int>(fi->fh), data, size, at);
    return n < 0 ? failed() : static_cast<int>(n);
}
int pass_release(const char*, fuse_file_info* fi) { return close(static_cast<int>(fi->fh)) == 0 ? 0 : failed(); }
int pass_link(const char* from, const char* to) {
    return link(under(from).c_str(), under(to).c_str()) == 0 ? 0 : failed();
}
int pass_rename(const char* from, const char* to, unsigned flags) {
    return renameat2(AT_FDCWD, under(from).c_str(), AT_FDCWD, under(to).c_str(), flags) == 0 ? 0 : failed();
}
int pass_unlink(const char* path) { return unlink(under(path).c_str()) == 0 ? 0 : failed(); }
int pass_truncate(const char* path, off_t size, fuse_file_info* fi) {
    const int done = fi != nullptr ? ftruncate(static_cast<int>(fi->fh), size) : truncate(under(path).c_str(), size);
    return done == 0 ? 0 : failed();
}

// Serves the passthrough file system at point until killed; reports on ready_fd.
[[noreturn]] void serve(const std::string& point, bool links, int ready_fd) {
    // The kernel has applied the caller's umask to every mode it sends.
    umask(0);
    fuse_operations ops {};
    ops.getattr = pass_getattr;
    ops.readdir = pass_readdir;
    ops.create = pass_create;
    ops.open = pass_open;
    ops.read = pass_read;
    ops.write = pass_write;
    ops.release = pass_release;
    if (links) ops.link = pass_link;
    ops.rename = pass_rename;
    ops.unlink = pass_unlink;
    ops.truncate = pass_truncate;
    char name[] = "voltally-test-passthrough";
    char option[] = "-o";
    char values[] = "fsname=voltally-pass,subtype=voltally";
    char* argv[] = {name, option, values, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse* served = fuse_new(&args, &ops, sizeof ops, nullptr);
    char answer = 'x';
    if (served != nullptr && fuse_mount(served, point.c_str()) == 0) answer = 'm';
    if (write(ready_fd, &answer, 1) != 1 || answer != 'm') _exit(1);
    close(ready_fd);
    fuse_loop(served);
    _exit(0);
}

// The served file system, mounted at point while it lives.
struct Passthrough {
    Passthrough(const std::string& mount_point, bool links) : point(mount_point) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            serve(point, links, fds[1]);
        }
        close(fds[1]);
        char answer = 0;
        mounted = pid > 0 && read(fds[0], &answer, 1) == 1 && answer == 'm';
        close(fds[0]);
    }
    ~Passthrough() {
        if (mounted) umount2(point.c_str(), MNT_DETACH);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Passthrough(const Passthrough&) = delete;
    Passthrough& operator=(const Passthrough&) = delete;
    std::string point;
    pid_t pid = -1;
    bool mounted = false;
};

#endif

// Another process makes the file while this one writes its own.
std::string rival_path;
long write_after_a_rival(int fd, const void* data, std::size_t size) {
    if (!rival_path.empty()) {
        child_test::write_file(rival_path, "rival head\nrival line\n");
        rival_path.clear();
    }
    return static_cast<long>(::write(fd, data, size));
}

}  // namespace

TEST(UnnamedFile, WithoutUnnamedFilesOrLinksTheNewFileStillAppearsWholeAndNothingStaysAside) {
    const std::string why_not_fuse = test_fuse::cannot_serve();
    if (!why_not_fuse.empty()) GTEST_SKIP() << why_not_fuse;
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
#ifdef VOLTALLY_HAVE_FUSE3
    struct Case { bool links; bool rival; const char* want; };
    const Case cases[] = {
        {true, false, "head\none\n"},
        {false, false, "head\none\n"},
        // Made by another meanwhile: appended to, never replaced.
        {true, true, "rival head\nrival line\none\n"},
        {false, true, "rival head\nrival line\none\n"},
    };
    const mode_t mask = umask(027);
    for (const Case& c : cases) {
        const std::string label = std::string(c.links ? "links" : "no links") + (c.rival ? ", a rival" : "");
        child_test::TempDir dir("unnamed");
        ASSERT_FALSE(dir.path.empty());
        backing = dir.path + "/backing";
        const std::string point = dir.path + "/point";
        ASSERT_EQ(mkdir(backing.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
        Passthrough served(point, c.links);
        ASSERT_TRUE(served.mounted) << label;
        const std::string path = point + "/history.tsv";
        // The file system refuses unnamed files: what the fallback is for.
        const int unnamed = open(point.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        EXPECT_LT(unnamed, 0) << label;
        if (unnamed >= 0) close(unnamed);

        rival_path = c.rival ? path : std::string();
        char reason[128] = "";
        ASSERT_TRUE(plat::posix::append_record_headed(path.c_str(), "head\n", "one\n", 4, write_after_a_rival,
                                                      nullptr, reason, sizeof reason))
            << label << ": " << reason;
        EXPECT_EQ(child_test::slurp(backing + "/history.tsv"), c.want) << label;
        EXPECT_EQ(names_in(backing), std::set<std::string>{"history.tsv"}) << label;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << label;
        if (!c.rival) {
            EXPECT_EQ(st.st_mode & 07777, 0640u) << label;
        }
        // The next record follows at the end, without a second head.
        ASSERT_TRUE(plat::posix::append_record_headed(path.c_str(), "head\n", "two\n", 4,
                                                      plat::posix::system_write, nullptr, reason, sizeof reason))
            << label << ": " << reason;
        EXPECT_EQ(child_test::slurp(backing + "/history.tsv"), std::string(c.want) + "two\n") << label;
    }
    umask(mask);
#endif
}
