// The tests' FUSE server: libfuse3's low-level interface in a child process.
#include "platform/host/test_fuse.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef VOLTALLY_HAVE_FUSE3
// Must come before the include: the header picks the API it declares by this value.
#define FUSE_USE_VERSION 35
#include <fuse_lowlevel.h>
#include <sys/statvfs.h>
#endif

namespace test_fuse {

namespace {

#ifdef VOLTALLY_HAVE_FUSE3

// The dead server takes every request and never replies; its caller waits for ever
// (until the server ends).
void no_reply(fuse_req_t) {}
void dead_lookup(fuse_req_t req, fuse_ino_t, const char*) { no_reply(req); }
void dead_getattr(fuse_req_t req, fuse_ino_t, fuse_file_info*) { no_reply(req); }
// Fills both the open and the opendir slot, which have the same signature.
void dead_open(fuse_req_t req, fuse_ino_t, fuse_file_info*) { no_reply(req); }
void dead_readdir(fuse_req_t req, fuse_ino_t, size_t, off_t, fuse_file_info*) { no_reply(req); }
void dead_statfs(fuse_req_t req, fuse_ino_t) { no_reply(req); }
void dead_access(fuse_req_t req, fuse_ino_t, int) { no_reply(req); }
void dead_getxattr(fuse_req_t req, fuse_ino_t, const char*, size_t) { no_reply(req); }
void dead_listxattr(fuse_req_t req, fuse_ino_t, size_t) { no_reply(req); }
void dead_ioctl(fuse_req_t req, fuse_ino_t, unsigned int, void*, fuse_file_info*, unsigned,
                const void*, size_t, size_t) {
    no_reply(req);
}

// The answering server: an empty root directory.
void root_attr(struct stat& st) {
    // Clears the fields not set below, so the root has size 0, owner 0 and zero times.
    std::memset(&st, 0, sizeof st);
    st.st_ino = FUSE_ROOT_ID;
    st.st_mode = S_IFDIR | 0755;
    st.st_nlink = 2;
}
// The directory is empty, so no name in it can be found.
void live_lookup(fuse_req_t req, fuse_ino_t, const char*) { fuse_reply_err(req, ENOENT); }
// An error of 0 is FUSE's plain success reply. The dead server uses this too when it is enterable,
// so that chdir into the mount passes while other requests hang.
void live_access(fuse_req_t req, fuse_ino_t, int) { fuse_reply_err(req, 0); }
void live_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    if (ino != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct stat st;
    root_attr(st);
    // The kernel may reuse these attributes for one second without asking again.
    fuse_reply_attr(req, &st, 1.0);
}
void live_opendir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) { fuse_reply_open(req, fi); }
void live_readdir(fuse_req_t req, fuse_ino_t, size_t, off_t, fuse_file_info*) {
    // An empty buffer means the end of the directory, so a listing shows no entries, not even "."
    // and "..".
    fuse_reply_buf(req, nullptr, 0);
}
void live_releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, 0); }
void live_statfs(fuse_req_t req, fuse_ino_t) {
    struct statvfs sv {};
    sv.f_bsize = SERVED_BLOCK_SIZE;
    sv.f_frsize = SERVED_BLOCK_SIZE;
    // Block counts are in units of f_frsize. Free and available are equal, so root and ordinary
    // users see the same space.
    sv.f_blocks = SERVED_BLOCKS;
    sv.f_bfree = SERVED_BLOCKS_FREE;
    sv.f_bavail = SERVED_BLOCKS_FREE;
    sv.f_namemax = 255;
    fuse_reply_statfs(req, &sv);
}

// Runs in the forked child and never returns. It leaves by _exit so that the exit handlers and
// stdio buffers copied from the test process are not run or flushed a second time.
[[noreturn]] void serve(const std::string& point, bool answering, bool enterable, int ready_fd) {
    // Slots left null are answered by libfuse with ENOSYS. For access, which the answering server
    // leaves out, the kernel takes that as permission.
    fuse_lowlevel_ops ops {};
    if (answering) {
        ops.lookup = live_lookup;
        ops.getattr = live_getattr;
        ops.opendir = live_opendir;
        ops.readdir = live_readdir;
        ops.releasedir = live_releasedir;
        ops.statfs = live_statfs;
    } else {
        ops.lookup = dead_lookup;
        ops.getattr = dead_getattr;
        ops.open = dead_open;
        ops.opendir = dead_open;
        ops.readdir = dead_readdir;
        ops.statfs = dead_statfs;
        ops.access = enterable ? live_access : dead_access;
        ops.getxattr = dead_getxattr;
        ops.listxattr = dead_listxattr;
        ops.ioctl = dead_ioctl;
    }
    char name[] = "voltally-test-fuse";
    char option[] = "-o";
    // The subtype makes the mount's type read fuse.voltally in the mount table.
    char values[] = "fsname=voltally-test,subtype=voltally";
    char* argv[] = {name, option, values, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    char answer = 'x';
    // The byte is sent only after the mount is in place, so the parent can use the mount point as
    // soon as it reads 'm'. Requests made before the loop starts wait in the kernel's queue.
    if (session && fuse_session_mount(session, point.c_str()) == 0) answer = 'm';
    if (write(ready_fd, &answer, 1) != 1 || answer != 'm') _exit(1);
    close(ready_fd);
    fuse_session_loop(session);
    _exit(0);
}

#endif

}  // namespace

// An empty result means a server can be started; otherwise it is the reason, fit for a skip
// message.
std::string cannot_serve() {
#ifndef VOLTALLY_HAVE_FUSE3
    return "libfuse3 (libfuse3-dev) was not found when the tests were built";
#else
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    return {};
#endif
}

// Forks the server and blocks until it reports through the pipe. On failure it returns with pid_
// and mounted_ not assigned here.
Server::Server(const std::string& mount_point, bool answering, bool enterable) : point_(mount_point) {
#ifdef VOLTALLY_HAVE_FUSE3
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        serve(point_, answering, enterable, fds[1]);
    }
    // The parent has to drop its write end, or the read would never see end of file if the child
    // died without writing.
    close(fds[1]);
    char answer = 0;
    // A failed fork (-1) skips the read; a child that died gives a read of 0. Both leave mounted
    // false.
    const bool mounted = pid > 0 && read(fds[0], &answer, 1) == 1 && answer == 'm';
    close(fds[0]);
    if (pid > 0 && !mounted) {
        ::kill(pid, SIGKILL);
        // Reaps the child so that no zombie stays behind.
        waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
    mounted_ = mounted;
#else
    (void)answering;
    (void)enterable;
#endif
}

Server::~Server() { stop(); }

// Ends the server but leaves the mount, whose connection is then dead: waiting callers are
// released with an error. The guard matters because kill with 0 or -1 would signal whole groups of
// processes.
void Server::kill_server() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// The server dies first, which frees callers stuck on it; the lazy unmount then works even while
// the mount is busy. A second call does nothing, so the destructor may follow an explicit stop.
void Server::stop() {
    kill_server();
    if (mounted_) umount2(point_.c_str(), MNT_DETACH);
    mounted_ = false;
}

}  // namespace test_fuse
