// The private mount namespace of the mounting host tests.
#include "platform/host/mount_namespace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace mount_ns {

namespace {

// Re-runs a single gtest test by starting this same binary again under unshare, with this
// environment variable telling the two processes apart. It is set only in the forked child and
// survives both execs, so inside() is true in the re-run, which would otherwise fork again without
// end.
constexpr const char* MARK = "VOLTALLY_TEST_IN_NAMESPACE";

std::string unshare_path() {
    for (const char* p : {"/usr/bin/unshare", "/bin/unshare"})
        if (access(p, X_OK) == 0) return p;
    return {};
}

}  // namespace

bool inside() { return std::getenv(MARK) != nullptr; }

std::string cannot_enter() {
    if (geteuid() != 0) return "mounting a file system needs root";
    std::string unshare = unshare_path();
    if (unshare.empty()) return "unshare (util-linux) is not installed";
    // Being root is not enough, as a container may withhold the needed capability, so a trial run
    // decides.
    if (!shell(unshare + " -m --propagation private true >/dev/null 2>&1"))
        return "this machine refuses a private mount namespace (unshare -m failed)";
    return {};
}

void run_current_test_inside() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string unshare = unshare_path();
    // Puts output buffered so far ahead of what the child prints.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(MARK, "1", 1);
        execl(unshare.c_str(), "unshare", "-m", "--propagation", "private", self, filter.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails; the 127 then fails the exit status check in the parent.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the test in the namespace died (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test failed inside its mount namespace; see its output above";
}

std::string make_temp_dir(const char* tag) {
    std::string pattern = std::string("/tmp/voltally-") + tag + "-XXXXXX";
    std::string buffer = pattern;
    // mkdtemp replaces the X's in place, so buffer then holds the real name.
    if (!mkdtemp(buffer.data())) return {};
    return buffer;
}

void remove_tree(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

bool shell(const std::string& command) {
    std::fflush(nullptr);
    int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace mount_ns
