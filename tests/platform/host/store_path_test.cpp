// Where the store file goes on Linux: beside the program when its directory takes it,
// else in the user's state directory (made private), or where VOLTALLY_STORE says;
// asked directly and through `voltally /A`.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/child_process.h"
#include "platform/host/drives.h"
#include "platform/host/files_host.h"
#include "platform/host/mount_namespace.h"
#include "platform/platform.h"

namespace {

using child_test::Outcome;
using child_test::slurp;
using child_test::TempDir;

using child_test::exists;
using child_test::RECORD;

// The permission bits of path, or -1.
int mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Makes a directory unwritable for this process until destroyed: for root (whom modes
// do not stop) a read-only bind mount, in the test's private mount namespace.
class Unwritable {
public:
    explicit Unwritable(const std::string& dir) : dir_(dir) {
        if (geteuid() != 0) {
            done = chmod(dir.c_str(), 0555) == 0;
            return;
        }
        mounted_ = mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
        done = mounted_ && mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                                 nullptr) == 0;
    }
    ~Unwritable() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        else chmod(dir_.c_str(), 0755);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    bool done = false;

private:
    std::string dir_;
    bool mounted_ = false;
};

// Root needs a mount to make a directory unwritable; anyone else needs none.
#define RUN_WHERE_A_DIRECTORY_CAN_BE_MADE_UNWRITABLE()  \
    do {                                                \
        if (geteuid() == 0) RUN_IN_PRIVATE_MOUNT_NAMESPACE(); \
    } while (0)

// A program directory bin/ and a home/ in a temporary directory; the variables that
// place the store file set for the case and put back afterwards.
class StorePlace : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        bin = dir.path + "/bin";
        home = dir.path + "/home";
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        for (const char* name : {"HOME", "XDG_STATE_HOME", "VOLTALLY_STORE"}) {
            const char* value = std::getenv(name);
            saved.push_back({name, value != nullptr, value ? value : ""});
            unsetenv(name);
        }
        setenv("HOME", home.c_str(), 1);
        host::init_program_path((bin + "/voltally").c_str());
        old_mask = umask(022);
    }
    void TearDown() override {
        umask(old_mask);
        for (const Saved& s : saved) {
            if (s.set) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }
    // plat::store_path's answer; reason gets its reason.
    std::string store_path(bool expect_success = true) {
        char path[4200] = "";
        reason[0] = '\0';
        const bool placed = plat::store_path(path, sizeof path, reason, sizeof reason);
        EXPECT_EQ(placed, expect_success) << reason;
        return path;
    }
    struct Saved { const char* name; bool set; std::string value; };
    std::vector<Saved> saved;
    TempDir dir{"store-place"};
    std::string bin, home;
    char reason[256] = "";
    mode_t old_mask = 022;
};

TEST_F(StorePlace, BesideTheProgramWhenItsDirectoryIsWritable) {
    setenv("XDG_STATE_HOME", (dir.path + "/state").c_str(), 1);
    EXPECT_EQ(store_path(), bin + "/voltally.dat");
    EXPECT_FALSE(exists(dir.path + "/state"));
    EXPECT_FALSE(exists(home + "/.local"));
}

TEST_F(StorePlace, VariableNamesTheFileOutright) {
    const std::string named = dir.path + "/elsewhere/mine.log";
    setenv("VOLTALLY_STORE", named.c_str(), 1);
    EXPECT_EQ(store_path(), named);
    EXPECT_FALSE(exists(dir.path + "/elsewhere")) << "a named file gets no directories made";
    setenv("VOLTALLY_STORE", "", 1);  // empty is unset
    EXPECT_EQ(store_path(), bin + "/voltally.dat");
}

TEST_F(StorePlace, UnwritableProgramDirectorySendsItToTheStateDirectory) {
    RUN_WHERE_A_DIRECTORY_CAN_BE_MADE_UNWRITABLE();
    Unwritable locked(bin);
    ASSERT_TRUE(locked.done) << std::strerror(errno);

    // The default: ~/.local/state/voltally, each directory made private.
    EXPECT_EQ(store_path(), home + "/.local/state/voltally/voltally.dat");
    for (const char* made : {"/.local", "/.local/state", "/.local/state/voltally"})
        EXPECT_EQ(mode_of(home + made), 0700) << made;
    EXPECT_EQ(mode_of(home), 0755) << "an existing directory keeps its mode";

    // A relative XDG_STATE_HOME is to be ignored; an absolute one is the place.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(store_path(), home + "/.local/state/voltally/voltally.dat");
    const std::string xdg = dir.path + "/xdg/state";
    setenv("XDG_STATE_HOME", xdg.c_str(), 1);
    EXPECT_EQ(store_path(), xdg + "/voltally/voltally.dat");
    EXPECT_EQ(mode_of(dir.path + "/xdg"), 0700);
    EXPECT_EQ(mode_of(xdg + "/voltally"), 0700);

    // The variable still wins.
    setenv("VOLTALLY_STORE", (dir.path + "/named.dat").c_str(), 1);
    EXPECT_EQ(store_path(), dir.path + "/named.dat");
}

TEST_F(StorePlace, StateDirectoryThatCannotBeMadeGivesTheReason) {
    RUN_WHERE_A_DIRECTORY_CAN_BE_MADE_UNWRITABLE();
    Unwritable locked(bin);
    ASSERT_TRUE(locked.done) << std::strerror(errno);
    const std::string plain = dir.path + "/plain";
    ASSERT_TRUE(child_test::write_file(plain, "a file, not a home"));
    setenv("HOME", plain.c_str(), 1);
    EXPECT_EQ(store_path(false), plain + "/.local/state/voltally/voltally.dat");
    EXPECT_STREQ(reason, std::strerror(ENOTDIR));
}

// ---- through the program ----

Outcome store_once(const std::string& bin, const std::string& home,
                   const std::vector<std::string>& more = {}) {
    return child_test::run(child_test::unattended(bin + "/voltally", home, more));
}

bool install_program(const std::string& bin) { return !child_test::install_program(bin).empty(); }

// An installed copy in a directory the user cannot write (/usr/bin run by a user).
TEST_F(StorePlace, InstalledProgramStoresIntoTheUsersStateDirectory) {
    RUN_WHERE_A_DIRECTORY_CAN_BE_MADE_UNWRITABLE();
    ASSERT_TRUE(install_program(bin));
    Unwritable locked(bin);
    ASSERT_TRUE(locked.done) << std::strerror(errno);

    Outcome run = store_once(bin, home);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(slurp(home + "/.local/state/voltally/voltally.dat").size(), RECORD);
    EXPECT_EQ(mode_of(home + "/.local/state/voltally"), 0700);

    const std::string xdg = dir.path + "/xdg";
    run = store_once(bin, home, {"XDG_STATE_HOME=" + xdg});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(xdg + "/voltally/voltally.dat").size(), RECORD);
    EXPECT_EQ(slurp(home + "/.local/state/voltally/voltally.dat").size(), RECORD) << "only one store there";
    EXPECT_FALSE(exists(bin + "/voltally.dat"));
}

TEST_F(StorePlace, ProgramStoresWhereTheVariableSays) {
    ASSERT_TRUE(install_program(bin));
    const std::string named = dir.path + "/records.txt";
    const Outcome run = store_once(bin, home, {"VOLTALLY_STORE=" + named});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(named).size(), RECORD);
    EXPECT_FALSE(exists(bin + "/voltally.dat"));
}

// The failure message echoes the path with its control bytes made visible.
TEST_F(StorePlace, FailureMessageShowsControlBytesVisibly) {
    ASSERT_TRUE(install_program(bin));
    const std::string named = dir.path + "/\x1b[?1049h\x07/records.txt";
    const Outcome run = store_once(bin, home, {"VOLTALLY_STORE=" + named});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "voltally: cannot append to " + dir.path +
                           "/\\033[?1049h\\x07/records.txt: " + std::strerror(ENOENT) + "\n");
}

}  // namespace
