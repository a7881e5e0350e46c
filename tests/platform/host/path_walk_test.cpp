// The drive layer's own path resolution against realpath(3) on a tree of links.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/host/mount_namespace.h"
#include "platform/host/path_walk.h"

namespace {

TEST(PathWalk, ResolvesAsRealpathDoes) {
    const std::string made = mount_ns::make_temp_dir("walk");
    ASSERT_FALSE(made.empty());
    char buffer[PATH_MAX];
    // The temporary directory itself may lie under a link (/tmp on some systems).
    const std::string base = realpath(made.c_str(), buffer) ? buffer : made;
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

}  // namespace
