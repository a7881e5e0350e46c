// The append that gives a new file its head line from its first moment.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix_files.h"
#include "support/files.h"

namespace {

using test_files::slurp;

// Each test gets an empty directory, and path names a file in it that does not exist yet, so the
// first append has to create it.
class HeadedAppend : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/voltally-headed-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = dir + "/history.tsv";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // The names in dir: what the append left behind.
    std::string names() const {
        // Each name is followed by a space, so a lone file reads "history.tsv ". Directory order
        // is not fixed, so the text suits comparisons with one name or none.
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) all += entry.path().filename().string() + " ";
        return all;
    }
    // The reason is emptied before each call, so a text found afterwards belongs to that call.
    // Passing another write function lets a test step in at the moment of writing.
    bool append(const std::string& data, plat::posix::WriteFunction write = plat::posix::system_write) {
        reason[0] = '\0';
        return plat::posix::append_record_headed(path.c_str(), "head\n", data.data(), data.size(), write, nullptr,
                                                 reason, sizeof reason);
    }
    std::string dir, path;
    char reason[128] = "";
};

// Another process makes the file while this one writes its own aside.
std::string racing_path;
// The rival's file appears before the first byte of this process is written. Clearing racing_path
// makes that happen once; later writes go straight through.
long write_after_a_rival(int fd, const void* data, std::size_t size) {
    if (!racing_path.empty()) {
        std::ofstream(racing_path, std::ios::binary) << "rival head\nrival line\n";
        racing_path.clear();
    }
    return static_cast<long>(::write(fd, data, size));
}

// errno is set because the caller's reason is compared with the text for ENOSPC.
long failing_write(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

}  // namespace

TEST_F(HeadedAppend, NewFileGetsTheHeadOnceThenRecordsFollow) {
    // Not the usual 022: a mode set by hand would not match it.
    const mode_t mask = umask(027);
    ASSERT_TRUE(append("one\n")) << reason;
    ASSERT_TRUE(append("two\nthree\n")) << reason;
    umask(mask);
    EXPECT_EQ(slurp(path), "head\none\ntwo\nthree\n");
    EXPECT_EQ(names(), "history.tsv ");  // nothing left aside
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A new file's usual 0666 less the mask 027 leaves 0640; the mask 022 would have given 0644.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(HeadedAppend, FileMadeMeanwhileByAnotherGetsTheRecordAlone) {
    racing_path = path;
    ASSERT_TRUE(append("mine\n", write_after_a_rival)) << reason;
    // The rival's head stays the only one: "head" is dropped and "mine" lands after the rival's
    // line.
    EXPECT_EQ(slurp(path), "rival head\nrival line\nmine\n");
    EXPECT_EQ(names(), "history.tsv ");
}

TEST_F(HeadedAppend, FailedWriteLeavesNothingBehind) {
    // The file does not exist yet, so neither it nor anything written aside may remain after the
    // failure.
    EXPECT_FALSE(append("lost\n", failing_write));
    EXPECT_STREQ(reason, std::strerror(ENOSPC));
    EXPECT_EQ(names(), "");
    // The same on a file that exists: the plain append's rules, the file as it was.
    ASSERT_TRUE(append("kept\n")) << reason;
    EXPECT_FALSE(append("lost\n", failing_write));
    EXPECT_EQ(slurp(path), "head\nkept\n");
}

// A null reason means that any text will do, as long as there is one.
TEST_F(HeadedAppend, RefusesWhatTheStoreAppendRefuses) {
    struct Case { const char* what; void (*make)(const std::string& path); const char* reason; };
    const Case cases[] = {
        {"a link", [](const std::string& p) { ASSERT_EQ(symlink("elsewhere", p.c_str()), 0); },
         "a symbolic link, not followed"},
        {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, nullptr},
        {"a missing directory", [](const std::string&) {}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string kept = path;
        // The missing directory is made by moving path, not by the row's own function, so path is
        // put back at the end of the round.
        if (std::string(c.what) == "a missing directory") path = dir + "/missing/history.tsv";
        c.make(path);
        EXPECT_FALSE(append("x\n")) << c.what;
        if (c.reason != nullptr) {
            EXPECT_STREQ(reason, c.reason) << c.what;
        }
        EXPECT_STRNE(reason, "") << c.what;
        std::error_code ignored;
        // This removes the link itself or the empty directory, leaving the next row a free name.
        std::filesystem::remove(path, ignored);
        path = kept;
    }
    // The link's target is relative to dir, so an append that followed it would have left
    // "elsewhere" here.
    EXPECT_EQ(names(), "");
}
