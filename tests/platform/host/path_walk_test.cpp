// The drive layer's own path resolution against realpath(3) on a tree of links.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/mount_namespace.h"
#include "platform/host/path_walk.h"

namespace {

// A new temporary directory by its real path ("" when none could be made): the
// directory itself may lie under a link (/tmp on some systems).
std::string real_temp_dir(const char* name) {
    const std::string made = mount_ns::make_temp_dir(name);
    if (made.empty()) return made;
    char buffer[PATH_MAX];
    return realpath(made.c_str(), buffer) ? buffer : made;
}

TEST(PathWalk, ResolvesAsRealpathDoes) {
    const std::string base = real_temp_dir("walk");
    ASSERT_FALSE(base.empty());
    for (const char* d : {"/a", "/a/b", "/a/b/c", "/d"}) ASSERT_EQ(mkdir((base + d).c_str(), 0755), 0);
    ASSERT_EQ(close(creat((base + "/a/file").c_str(), 0644)), 0);
    struct Link { const char* at; std::string to; };
    const Link links[] = {
        {"/rel", "a/b"},                    // relative
        {"/abs", base + "/a/b/c"},          // absolute
        {"/chain", "rel/c"},                // through another link
        {"/up", "a/b/../.."},               // ".." inside a link
        {"/dangling", "nowhere"},
        {"/loop1", "loop2"}, {"/loop2", "loop1"},
        {"/a/b/back", "../../d"},
        {"/tofile", "a/file"},
    };
    for (const Link& l : links) ASSERT_EQ(symlink(l.to.c_str(), (base + l.at).c_str()), 0) << l.at;

    const char* const paths[] = {
        "", "/", "/a", "/a/", "//a//b///c", "/a/./b/.", "/a/b/..", "/a/b/../../d", "/..", "/../a",
        "/rel", "/rel/c", "/abs", "/abs/..", "/chain", "/chain/..", "/up", "/up/a", "/a/b/back",
        "/a/b/back/..", "/dangling", "/dangling/x", "/loop1", "/loop1/x", "/a/file", "/a/file/",
        "/a/file/x", "/a/file/.", "/a/file/..", "/tofile", "/tofile/..", "/missing", "/missing/..",
        "/a/missing/../b",
    };
    host::PathCache cache;  // one cache for every path, as the start-up uses it
    char buffer[PATH_MAX];
    for (int pass = 0; pass < 2; ++pass) {
        for (const char* p : paths) {
            const std::string path = base + p;
            errno = 0;
            char* expected = realpath(path.c_str(), buffer);
            const int expected_errno = errno;
            std::string got;
            errno = 0;
            const bool ok = host::resolve_path(cache, path, got);
            ASSERT_EQ(ok, expected != nullptr) << p << " (pass " << pass << ")";
            if (ok)
                EXPECT_EQ(got, expected) << p;
            else
                EXPECT_EQ(errno, expected_errno) << p;
        }
    }
    std::string got;
    EXPECT_FALSE(host::resolve_path(cache, "relative/path", got));
    EXPECT_TRUE(host::resolve_path(cache, "/", got));
    EXPECT_EQ(got, "/");
    mount_ns::remove_tree(base);
}

// A walk kept out of fences stops at the first element a fence holds, links followed
// so far, with the rest as written; what lies in a fence is never looked at, so a
// path into a fence that does not exist is still resolved.
TEST(PathWalk, StopsAtAFenceWithoutLookingInside) {
    const std::string base = real_temp_dir("fence");
    ASSERT_FALSE(base.empty());
    for (const char* d : {"/a", "/a/b", "/ab", "/c"}) ASSERT_EQ(mkdir((base + d).c_str(), 0755), 0);
    ASSERT_EQ(symlink("a/b", (base + "/rel").c_str()), 0);
    ASSERT_EQ(symlink((base + "/a").c_str(), (base + "/abs").c_str()), 0);
    ASSERT_EQ(symlink("../a/b/x", (base + "/c/into").c_str()), 0);
    const std::vector<std::string> fences = {base + "/x", base + "/a/b", base + "/a/b/deeper"};
    struct Case {
        const char* path;
        std::string resolved;
        int fence;  // -1: not fenced, resolved as realpath would
    };
    const Case cases[] = {
        {"/a", base + "/a", -1},
        {"/ab", base + "/ab", -1},  // starts like a fence's point, is not below it
        {"/a/b", base + "/a/b", 1},
        {"/a/b/missing/../y", base + "/a/b/missing/../y", 1},
        {"/a/b/deeper/z", base + "/a/b/deeper/z", 1},  // the first fence on the way
        {"/rel/q", base + "/a/b/q", 1},
        {"/abs/b/q", base + "/a/b/q", 1},
        {"/c/into/r", base + "/a/b/x/r", 1},
        {"/c/../a/./b", base + "/a/b", 1},
        {"/x", base + "/x", 0},  // missing, but never looked at
    };
    host::PathCache cache;
    for (const Case& c : cases) {
        std::string got;
        int fence = 7;
        ASSERT_TRUE(host::resolve_path(cache, base + c.path, got, fences, &fence)) << c.path;
        EXPECT_EQ(got, c.resolved) << c.path;
        EXPECT_EQ(fence, c.fence) << c.path;
    }
    // Of a whole path, the deepest fence that holds it.
    EXPECT_EQ(host::fence_holding(fences, base + "/a/b/deeper/z"), 2);
    EXPECT_EQ(host::fence_holding(fences, base + "/a/bc"), -1);
    // A fence at "/" holds everything.
    std::string got;
    int fence = -1;
    ASSERT_TRUE(host::resolve_path(cache, base + "/a", got, {"/"}, &fence));
    EXPECT_EQ(fence, 0);
    EXPECT_EQ(got, base + "/a");
    mount_ns::remove_tree(base);
}

// The kernel's look at a path, each way: what it tells for each kind of path. The
// paths are relative to the tree, so that the walk that crosses no mount point starts
// on the tree's own mount.
TEST(PathWalk, KernelLookTellsWhatItMetOnTheWayAllowed) {
    const std::string base = real_temp_dir("look");
    ASSERT_FALSE(base.empty());
    ASSERT_EQ(mkdir((base + "/d").c_str(), 0755), 0);
    ASSERT_EQ(close(creat((base + "/d/file").c_str(), 0644)), 0);
    ASSERT_EQ(symlink("d", (base + "/link").c_str()), 0);
    ASSERT_EQ(symlink("file", (base + "/d/to-file").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (base + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (base + "/loop").c_str()), 0);
    ASSERT_EQ(mkfifo((base + "/d/fifo").c_str(), 0644), 0);
    using host::KernelLook;
    using host::KernelWalk;
    if (host::look_by_kernel(base + "/d", KernelWalk::no_links) == KernelLook::unknown)
        GTEST_SKIP() << "no openat2 here";
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);
    struct Case {
        const char* path;
        KernelLook no_links, one_mount;
    };
    const Case cases[] = {
        {"d", KernelLook::there, KernelLook::there},
        {"d/file", KernelLook::there, KernelLook::there},
        {"d/fifo", KernelLook::there, KernelLook::there},  // found, not opened: no writer needed
        {"d/missing", KernelLook::missing, KernelLook::missing},
        {"missing/file", KernelLook::missing, KernelLook::missing},
        {"d/file/x", KernelLook::refused, KernelLook::refused},
        {"link", KernelLook::stopped, KernelLook::there},
        {"link/file", KernelLook::stopped, KernelLook::there},
        {"link/missing", KernelLook::stopped, KernelLook::missing},  // the link comes first
        {"d/to-file", KernelLook::stopped, KernelLook::there},
        {"dangling", KernelLook::stopped, KernelLook::missing},
        {"loop", KernelLook::stopped, KernelLook::stopped},
        {"d/../link/file", KernelLook::stopped, KernelLook::there},
        {"", KernelLook::stopped, KernelLook::stopped},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::look_by_kernel(c.path, KernelWalk::no_links), c.no_links) << c.path;
        EXPECT_EQ(host::look_by_kernel(c.path, KernelWalk::one_mount), c.one_mount) << c.path;
    }
    ASSERT_EQ(chdir(cwd), 0);
    mount_ns::remove_tree(base);
}

}  // namespace
