// --list and --json on real tmpfs drives in a private mount namespace: every letter
// the mapping gives is listed with its own directory, type, source and the figures
// its file system reports; nothing else is listed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/drives.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/test_fuse.h"
#include "platform/platform.h"
#include "shell/listing.h"
#include "base/run_state.h"

namespace {

std::string canonical(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

struct Listed {
    int status;
    std::vector<std::string> lines;
};

// The list of the range C to the last mapped letter, as the program would print it.
Listed list(bool json) {
    base::run.range_start = 3;
    base::run.range_end = plat::select_drive(plat::current_drive());
    if (base::run.range_end < 3) base::run.range_end = 3;
    testing::internal::CaptureStdout();
    const int status = shell::print_drive_list(json);
    std::istringstream out(testing::internal::GetCapturedStdout());
    Listed listed{status, {}};
    for (std::string line; std::getline(out, line);) listed.lines.push_back(line);
    return listed;
}

// What the program itself prints for option, with no terminal anywhere.
Listed run_program(const char* option) {
    const std::string command = std::string(VOLTALLY_BINARY) + " " + option + " </dev/null 2>&1";
    Listed listed{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return listed;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    listed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) listed.lines.push_back(line);
    return listed;
}

// The number after "key": in a JSON line, or -1.
long long number_after(const std::string& line, const std::string& key) {
    const std::size_t at = line.find("\"" + key + "\": ");
    if (at == std::string::npos) return -1;
    return std::atoll(line.c_str() + at + key.size() + 4);
}

// The line with the value of "time" left out: two lists may be a second apart.
std::string without_time(const std::string& line) {
    const std::size_t at = line.find("\"time\": \"");
    if (at == std::string::npos) return line;
    const std::size_t end = line.find('"', at + 9);
    return end == std::string::npos ? line : line.substr(0, at) + line.substr(end + 1);
}

class ListedDrives : public testing::Test {
protected:
    void SetUp() override {
        base = canonical(mount_ns::make_temp_dir("list"));
        ASSERT_FALSE(base.empty());
        unsetenv("VOLTALLY_DRIVES");
        unsetenv("VOLTALLY_HIDE");
        plat::set_critical_error_handler(nullptr);
    }
    void TearDown() override {
        fuse.reset();
        for (auto it = points.rbegin(); it != points.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        unsetenv("VOLTALLY_HIDE");
        unsetenv("VOLTALLY_DRIVES");
        mount_ns::remove_tree(base);
    }
    std::string tmpfs(const std::string& name, const std::string& size) {
        const std::string p = base + "/" + name;
        if (mkdir(p.c_str(), 0755) != 0) return {};
        if (mount("voltally-list", p.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return {};
        points.push_back(p);
        return p;
    }
    // A FUSE mount at base/dead whose server never answers; "" when it cannot be made.
    std::string dead_mount() {
        const std::string dead = base + "/dead";
        if (mkdir(dead.c_str(), 0755) != 0) return {};
        fuse = std::make_unique<test_fuse::Server>(dead, false);
        return fuse->running() ? dead : std::string();
    }
    std::string base;
    std::vector<std::string> points;
    std::unique_ptr<test_fuse::Server> fuse;
};

TEST_F(ListedDrives, ListShowsEveryLetterOfTheMappingAndOnlyThose) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string small = tmpfs("small", "4m"), large = tmpfs("large", "3t"), hidden = tmpfs("hidden", "1m");
    ASSERT_FALSE(small.empty() || large.empty() || hidden.empty());
    {
        std::ofstream blob(small + "/blob", std::ios::binary);
        blob << std::string(1000000, 'x');
    }
    setenv("VOLTALLY_HIDE", hidden.c_str(), 1);
    host::init_drives();

    const Listed text = list(false);
    const Listed json = list(true);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(json.status, 0);
    int letters = 0;
    for (int d = 2; d < 26; ++d) {
        const std::string dir = host::drive_mapping(d);
        if (dir.empty()) continue;
        ++letters;
        const std::string letter(1, static_cast<char>('A' + d));
        // Its text line starts with the letter and names the directory.
        bool found = false;
        for (const std::string& line : text.lines)
            if (line.compare(0, 3, letter + ": ") == 0) {
                found = true;
                EXPECT_NE(line.find("  " + dir + " "), std::string::npos) << line;
            }
        EXPECT_TRUE(found) << "no line for " << letter << ": " << dir;
        // Its JSON line carries the file system's own figures, to the byte.
        std::string entry;
        for (const std::string& line : json.lines)
            if (line.find("{\"letter\": \"" + letter + "\"") != std::string::npos) entry = line;
        ASSERT_FALSE(entry.empty()) << letter;
        EXPECT_NE(entry.find("\"directory\": \"" + dir + "\""), std::string::npos) << entry;
        // The test's own drives keep still: their figures must match to the byte.
        if (dir != small && dir != large) continue;
        struct statvfs sv {};
        ASSERT_EQ(statvfs(dir.c_str(), &sv), 0);
        const struct { const char* name; unsigned long long blocks; } figures[] = {
            {"size", sv.f_blocks},
            {"used", sv.f_blocks - sv.f_bfree},
            {"avail", sv.f_bavail},
            {"reserved", sv.f_bfree - sv.f_bavail},
            {"capacity", sv.f_blocks - sv.f_bfree + sv.f_bavail},
        };
        for (const auto& f : figures)
            EXPECT_EQ(number_after(entry, f.name), static_cast<long long>(f.blocks * sv.f_frsize))
                << f.name << " in " << entry;
    }
    // The document says which schema it follows and when, in UTC, it was made.
    ASSERT_FALSE(json.lines.empty());
    const std::string& head = json.lines[0];
    const std::string opening = "{\"version\": 1, \"time\": \"";
    ASSERT_EQ(head.rfind(opening, 0), 0u) << head;
    struct tm stamp {};
    const char* rest = strptime(head.c_str() + opening.size(), "%Y-%m-%dT%H:%M:%SZ", &stamp);
    ASSERT_NE(rest, nullptr) << head;
    EXPECT_STREQ(rest, "\", \"drives\": [") << head;
    // Now on the clock the program reads: time() lags CLOCK_REALTIME by a few milliseconds
    // and may still show the previous second.
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long age = static_cast<long long>(now.tv_sec) - static_cast<long long>(timegm(&stamp));
    EXPECT_TRUE(age >= 0 && age < 60) << head << " is " << age << " s from now";
    EXPECT_EQ(text.lines.size(), static_cast<std::size_t>(letters) + 1);  // and the heading
    EXPECT_EQ(json.lines.size(), static_cast<std::size_t>(letters) + 2);  // and the brackets

    // The program prints the same from its command line (the machine's own disks may
    // move meanwhile: the lines of the test's drives are compared).
    for (const char* option : {"--list", "--json"}) {
        const Listed program = run_program(option);
        const Listed& here = option[2] == 'l' ? text : json;
        EXPECT_EQ(program.status, 0) << option;
        ASSERT_EQ(program.lines.size(), here.lines.size()) << option;
        for (std::size_t i = 0; i < here.lines.size(); ++i) {
            if (here.lines[i].find(base) != std::string::npos || i == 0) {
                EXPECT_EQ(without_time(program.lines[i]), without_time(here.lines[i])) << option;
            }
        }
    }

    // The test's own drives, as the list describes them.
    for (const std::string& dir : {small, large}) {
        bool found = false;
        for (const std::string& line : json.lines) {
            if (line.find("\"directory\": \"" + dir + "\"") == std::string::npos) continue;
            found = true;
            EXPECT_NE(line.find("\"type\": \"tmpfs\", \"source\": \"voltally-list\""), std::string::npos) << line;
            EXPECT_NE(line.find("\"kind\": \"ram\", \"ready\": true"), std::string::npos) << line;
        }
        EXPECT_TRUE(found) << dir;
        for (const std::string& line : text.lines) {
            if (line.find("  " + dir + " ") != std::string::npos) {
                EXPECT_EQ(line.substr(line.size() - 5), "  ram") << line;
            }
        }
    }
    for (const std::string& line : text.lines) EXPECT_EQ(line.find(hidden), std::string::npos) << line;
    // The large drive in the table's units: 3 TiB is 3T of decimal bytes.
    for (const std::string& line : text.lines) {
        if (line.find("  " + large + " ") != std::string::npos) {
            EXPECT_NE(line.find(" 3T     3298.5g  ram"), std::string::npos) << line;
        }
    }
}

TEST_F(ListedDrives, DriveThatDoesNotAnswerIsListedAsNotReady) {
    const std::string no_fuse = test_fuse::cannot_serve();
    if (!no_fuse.empty()) GTEST_SKIP() << no_fuse;
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string dead = dead_mount();
    ASSERT_FALSE(dead.empty());
    const std::string ok = tmpfs("ok", "1m");
    setenv("VOLTALLY_DRIVES", ("C=" + ok + ";D=" + dead).c_str(), 1);
    host::init_drives();
    const Listed text = list(false);
    EXPECT_EQ(text.status, 1);
    ASSERT_EQ(text.lines.size(), 3u);
    EXPECT_EQ(text.lines[1].compare(0, 3, "C: "), 0);
    EXPECT_NE(text.lines[1].find("ram"), std::string::npos) << text.lines[1];
    EXPECT_EQ(text.lines[2].compare(0, 3, "D: "), 0);
    EXPECT_NE(text.lines[2].find("fuse.voltally  voltally-test  not ready: no answer within 2 seconds"),
              std::string::npos)
        << text.lines[2];
}

// A history file on a file system that does not answer is asked through the guarded
// helper and lists as no history: the figures of now, within the helper's time limit.
TEST_F(ListedDrives, HistoryOnAMountThatDoesNotAnswerListsAsNone) {
    const std::string no_fuse = test_fuse::cannot_serve();
    if (!no_fuse.empty()) GTEST_SKIP() << no_fuse;
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string dead = dead_mount();
    ASSERT_FALSE(dead.empty());
    const std::string ok = tmpfs("ok", "1m");
    setenv("VOLTALLY_DRIVES", ("C=" + ok).c_str(), 1);
    setenv("VOLTALLY_HISTORY", (dead + "/voltally.tsv").c_str(), 1);
    host::init_drives();
    const Listed text = list(false);
    const Listed json = list(true);
    unsetenv("VOLTALLY_HISTORY");
    EXPECT_EQ(text.status, 0);
    ASSERT_EQ(text.lines.size(), 2u);
    EXPECT_EQ(text.lines[0].find("Full in"), std::string::npos) << text.lines[0];
    EXPECT_EQ(text.lines[1].compare(0, 3, "C: "), 0) << text.lines[1];
    EXPECT_EQ(json.status, 0);
    bool listed = false;
    for (const std::string& line : json.lines) {
        EXPECT_EQ(line.find("\"trend\""), std::string::npos) << line;
        listed = listed || line.find("\"letter\": \"C\"") != std::string::npos;
    }
    EXPECT_TRUE(listed);
}

// A mount point holding the 8-bit control CSI (0x9B) is listed escaped, and a drive
// setting naming one reaches standard error escaped: a terminal in 8-bit mode would
// otherwise take what follows as a command.
TEST_F(ListedDrives, ControlBytesOfAMountPointReachNoTerminalRaw) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string csi = tmpfs("csi\x9b" "2J", "1m");
    ASSERT_FALSE(csi.empty());
    for (const char* option : {"--list", "--json"}) {
        const Listed listed = run_program(option);
        EXPECT_EQ(listed.status, 0) << option;
        bool named = false;
        for (const std::string& line : listed.lines) {
            EXPECT_EQ(line.find('\x9b'), std::string::npos) << option << ": " << line;
            named = named || line.find(option[2] == 'l' ? "/csi\\x9b2J" : "/csi\\ufffd2J") != std::string::npos;
        }
        EXPECT_TRUE(named) << option << ": the mount point is not listed";
    }
    setenv("VOLTALLY_DRIVES", ("C=" + csi + ";D=" + base + "/gone\x9b" "2J").c_str(), 1);
    setenv("VOLTALLY_STORE", (base + "/store.dat").c_str(), 1);
    const Listed unattended = run_program("/A");
    unsetenv("VOLTALLY_STORE");
    EXPECT_EQ(unattended.status, 1);
    ASSERT_EQ(unattended.lines.size(), 1u);
    EXPECT_EQ(unattended.lines[0], "voltally: drive D: " + base + "/gone\\x9b2J: not ready: " +
                                       std::strerror(ENOENT));
}

}  // namespace
