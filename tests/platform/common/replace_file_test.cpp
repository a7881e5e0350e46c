// A file replaced whole through a temporary file and a rename: the new content with
// mode 0644 whatever the umask, and on failure the old file as it was and nothing left.
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include "support/files.h"

namespace {

using test_files::slurp;

// Names that begin with a dot are kept, apart from "." and "..", so a hidden temporary file would
// show up too. A directory that cannot be opened gives an empty set.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

class ReplaceFile : public testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/voltally-replace-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string dir;
};

// The old file is longer than the new content, so a leftover tail would show, and its mode 0600
// differs from the expected 0644.
TEST_F(ReplaceFile, NewContentWithItsModeAndNothingElseLeft) {
    const std::string path = dir + "/voltally.prom";
    {
        // The inner block closes the stream, so the old content is on disk before the replacement
        // starts.
        std::ofstream old(path);
        old << "old content that is longer than the new one\n";
    }
    chmod(path.c_str(), 0600);
    // Under this mask a file created with 0644 would end up as 0600, so the check below shows that
    // the mode does not depend on it.
    const mode_t before = umask(077);
    char reason[128] = "untouched";
    const bool done = plat::replace_file(path.c_str(), "new\n", 4, reason, sizeof reason);
    // The mask is restored before the first ASSERT, so a failure cannot pass 077 on to later
    // tests.
    umask(before);
    ASSERT_TRUE(done) << reason;
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(slurp(path), "new\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 07777 also covers the set-user-ID, set-group-ID and sticky bits, which must be clear.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"voltally.prom"});

    // A missing file is made; an empty content is a content too.
    const std::string fresh = dir + "/fresh.prom";
    ASSERT_TRUE(plat::replace_file(fresh.c_str(), "", 0, reason, sizeof reason)) << reason;
    EXPECT_EQ(slurp(fresh), "");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"fresh.prom", "voltally.prom"}));
}

// The rows fail at different points: no temporary file can be made, the rename onto a directory is
// refused, or the path has no file name.
TEST_F(ReplaceFile, FailureLeavesTheOldFileAndNoTemporaryFile) {
    struct Case { std::string path, reason; };
    ASSERT_EQ(mkdir((dir + "/taken.prom").c_str(), 0755), 0);
    // The inner directory lets the loop see that the directory in the way keeps its content.
    ASSERT_EQ(mkdir((dir + "/taken.prom/inside").c_str(), 0755), 0);
    const Case cases[] = {
        {dir + "/missing/voltally.prom", "cannot create a file in its directory: No such file or directory"},
        {dir + "/taken.prom", "cannot rename over it: Is a directory"},
        {dir + "/", "no file name: Is a directory"},
    };
    for (const Case& c : cases) {
        char reason[128] = "";
        EXPECT_FALSE(plat::replace_file(c.path.c_str(), "x\n", 2, reason, sizeof reason)) << c.path;
        EXPECT_EQ(std::string(reason), c.reason) << c.path;
        EXPECT_EQ(names_in(dir), std::set<std::string>{"taken.prom"}) << c.path;
        EXPECT_EQ(names_in(dir + "/taken.prom"), std::set<std::string>{"inside"}) << c.path;
    }
}

}  // namespace
