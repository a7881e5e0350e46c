// The drive layer on real file systems mounted for the test: tmpfs of chosen sizes and
// a labelled ext4 on a loop device, each in a private mount namespace.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/figures.h"
#include "platform/host/drives.h"
#include "platform/host/guard.h"
#include "platform/host/kernel_mounts.h"
#include "platform/host/test_fuse.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/mountinfo.h"
#include "platform/platform.h"

namespace {

constexpr std::uint64_t KiB = 1024, GiB = KiB * KiB * KiB, TiB = GiB * KiB;

std::uint64_t capacity_of(const plat::DiskFree& f) {
    return std::uint64_t(f.sectors_per_cluster) * f.bytes_per_sector * f.clusters_per_drive;
}
std::uint64_t free_of(const plat::DiskFree& f) {
    return std::uint64_t(f.sectors_per_cluster) * f.bytes_per_sector * f.available_clusters;
}

// The DOS free-space reply of drive (1 = A).
plat::DiskFree dos_reply(int drive) { return plat::disk_free_of(plat::get_disk_space(drive)); }

// The letter (0 = A) that the automatic mapping gives to dir, or -1.
int automatic_letter(const std::string& dir) {
    unsetenv("VOLTALLY_DRIVES");
    host::init_drives();
    for (int d = 0; d < 26; ++d)
        if (host::drive_mapping(d) == dir) return d;
    return -1;
}

// Mounts made by one test, taken down in reverse order.
class Mounted : public testing::Test {
protected:
    void SetUp() override {
        base = mount_ns::make_temp_dir("mnt");
        ASSERT_FALSE(base.empty());
        unsetenv("VOLTALLY_DRIVES");
        plat::set_critical_error_handler(nullptr);
    }
    void TearDown() override {
        for (auto it = points.rbegin(); it != points.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        for (auto it = points.rbegin(); it != points.rend(); ++it) rmdir(it->c_str());
        mount_ns::remove_tree(base);
    }
    std::string point(const std::string& name) {
        std::string p = base + "/" + name;
        for (std::size_t i = base.size() + 1; i <= p.size(); ++i)
            if (i == p.size() || p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
        points.push_back(p);
        return p;
    }
    bool tmpfs(const std::string& where, const std::string& options) {
        return mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    std::string base;
    std::vector<std::string> points;
};

TEST_F(Mounted, TmpfsOfChosenSizes) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    struct Case { const char* size; std::uint64_t bytes; std::uint64_t capacity; std::uint32_t spc; };
    const Case cases[] = {
        {"100m", 100 * KiB * KiB, 100 * KiB * KiB, 8},
        {"3t", 3 * TiB, 3 * TiB, 8},                       // far larger than memory
        {"20t", 20 * TiB, 20 * TiB, 16},                   // 5,368,709,120 pages: larger clusters
        {"17179869188k", 16 * TiB + 4 * KiB, 16 * TiB, 16},  // odd page count: one page short
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string where = point("t" + std::to_string(n++));
        ASSERT_TRUE(tmpfs(where, std::string("size=") + c.size)) << c.size << ": " << std::strerror(errno);
        setenv("VOLTALLY_DRIVES", ("C=/;D=" + where).c_str(), 1);
        host::init_drives();
        plat::DiskFree f = dos_reply(4);
        ASSERT_TRUE(f.clusters_known) << c.size;
        EXPECT_EQ(f.bytes_per_sector, 512u) << c.size;
        EXPECT_EQ(f.sectors_per_cluster, c.spc) << c.size;
        EXPECT_EQ(capacity_of(f), c.capacity) << c.size;
        EXPECT_EQ(free_of(f), c.capacity) << c.size;  // empty
        struct statvfs sv;
        ASSERT_EQ(statvfs(where.c_str(), &sv), 0);
        EXPECT_EQ(std::uint64_t(sv.f_blocks) * sv.f_frsize, c.bytes) << c.size;
        plat::DeviceParams p = plat::get_device_params(4);
        EXPECT_TRUE(p.failed);
        EXPECT_EQ(p.error, 5) << c.size;  // RAM drive
        char name[13];
        EXPECT_FALSE(plat::find_first("D:*.*", plat::ATTR_VOLUME, name));  // tmpfs has no label
    }
    // Without a setting, a tmpfs outside the system's scratch areas gets its own letter.
    EXPECT_GE(automatic_letter(base + "/t1"), 3);
}

TEST_F(Mounted, UsedSpaceShowsInFreeSpace) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string where = point("used");
    ASSERT_TRUE(tmpfs(where, "size=64m"));
    {
        std::ofstream out(where + "/blob", std::ios::binary);
        std::string mib(1 << 20, 'x');
        for (int i = 0; i < 10; ++i) out << mib;
    }
    setenv("VOLTALLY_DRIVES", ("C=/;D=" + where).c_str(), 1);
    host::init_drives();
    plat::DiskFree f = dos_reply(4);
    EXPECT_EQ(capacity_of(f), 64 * KiB * KiB);
    EXPECT_EQ(free_of(f), 54 * KiB * KiB);
}

TEST_F(Mounted, RamUnderRunGetsNoLetterAndBindMountsShareTheirFileSystemsLetter) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    // A scratch area of the system, /run: made inside this namespace only.
    // The directory itself is on the machine's /run, shared with every process: the
    // fixture's tear-down unmounts and removes it even when a check below fails.
    std::string run_area = "/run/voltally-test-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(run_area.c_str(), 0755), 0);
    points.push_back(run_area);
    ASSERT_TRUE(tmpfs(run_area, "size=1m")) << run_area << ": " << std::strerror(errno);
    std::string data = point("data");
    ASSERT_TRUE(tmpfs(data, "size=8m"));
    ASSERT_EQ(mkdir((data + "/sub").c_str(), 0755), 0);
    std::string same = point("a/b/same");   // the whole file system again, further from "/"
    std::string part = point("part");       // only its subdirectory: still the same disk
    ASSERT_EQ(mount(data.c_str(), same.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount((data + "/sub").c_str(), part.c_str(), nullptr, MS_BIND, nullptr), 0);

    EXPECT_GE(automatic_letter(data), 3);
    EXPECT_EQ(automatic_letter(same), -1);
    EXPECT_EQ(automatic_letter(part), -1);
    EXPECT_EQ(automatic_letter(run_area), -1);
}

TEST_F(Mounted, BindOfARootDirectoryAndOverlaysGetNoLetter) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string source = base + "/src";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    std::string bound = point("bound");
    ASSERT_EQ(mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    // An overlay of two directories, as container engines stack their layers.
    for (const char* d : {"lower", "upper", "work"}) ASSERT_EQ(mkdir((base + "/" + d).c_str(), 0755), 0);
    std::string merged = point("merged");
    const std::string options = "lowerdir=" + base + "/lower,upperdir=" + base + "/upper,workdir=" + base + "/work";
    ASSERT_EQ(mount("overlay", merged.c_str(), "overlay", 0, options.c_str()), 0) << std::strerror(errno);

    EXPECT_EQ(automatic_letter(merged), -1);
    // The bind shows a directory of the disk that holds base (the root's disk, unless
    // /tmp is a file system of its own): that disk's letter already counts it.
    EXPECT_EQ(automatic_letter(bound), -1);
    host::MountTable mounts;
    ASSERT_TRUE(host::read_mount_table("/proc/self/mountinfo", mounts));
    const std::optional<host::Mount> holder = host::mount_holding(mounts, base);
    ASSERT_TRUE(holder);
    EXPECT_GE(automatic_letter(holder->target), 2) << holder->target;
}

TEST_F(Mounted, AMountOutOfSightUnderAnOverMountGetsNoLetter) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string inner = point("over/inner"), over = base + "/over";
    ASSERT_TRUE(tmpfs(inner, "size=1m"));
    ASSERT_TRUE(tmpfs(over, "size=2m"));  // mounted later, above inner: inner is out of sight
    points.push_back(over);
    EXPECT_EQ(automatic_letter(inner), -1);
    const int d = automatic_letter(over);
    ASSERT_GE(d, 3);
    // Every drive the mapping gives is ready: the start meets no drive that is not.
    for (int letter = 2; letter < 26; ++letter) {
        if (host::drive_mapping(letter).empty()) continue;
        EXPECT_TRUE(plat::get_disk_space(letter + 1).valid)
            << host::drive_mapping(letter) << ": " << host::not_ready_message(letter + 1);
    }
    EXPECT_EQ(plat::get_disk_space(d + 1).figures.size, 2 * KiB * KiB);
}

// A setting directory that the table names as a mount point is taken as it stands only
// while that mount is in sight: under an over-mount the same names may hold a link, and
// a directory renamed since leaves its old names to whatever now stands there.
TEST_F(Mounted, ASetDirectoryNamedAsAMountPointLeadsWhereTheKernelsWalkLeads) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string plain = point("plain"), other = point("other");
    ASSERT_TRUE(tmpfs(plain, "size=1m"));
    ASSERT_TRUE(tmpfs(other, "size=3m"));
    // over/inner is mounted, then hidden by a mount on over that holds a link "inner".
    const std::string inner = point("over/inner"), over = base + "/over";
    ASSERT_TRUE(tmpfs(inner, "size=2m"));
    ASSERT_TRUE(tmpfs(over, "size=4m"));
    points.push_back(over);
    ASSERT_EQ(symlink(other.c_str(), (over + "/inner").c_str()), 0) << std::strerror(errno);
    // moved/point is mounted, then moved is renamed and its old name made a link to a
    // plain directory of the file system underneath.
    const std::string moved_point = point("moved/point");
    ASSERT_TRUE(tmpfs(moved_point, "size=5m"));
    ASSERT_EQ(rename((base + "/moved").c_str(), (base + "/renamed").c_str()), 0);
    points.back() = base + "/renamed/point";
    ASSERT_EQ(mkdir((base + "/elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base + "/elsewhere/point").c_str(), 0755), 0);
    ASSERT_EQ(symlink((base + "/elsewhere").c_str(), (base + "/moved").c_str()), 0);
    struct statvfs root_fs;
    ASSERT_EQ(statvfs((base + "/elsewhere/point").c_str(), &root_fs), 0);

    struct Case { std::string set; std::string leads_to; std::uint64_t size; };
    const Case cases[] = {
        {plain, plain, 1 * KiB * KiB},
        {base + "/over/inner", other, 3 * KiB * KiB},
        {base + "/renamed/point", base + "/renamed/point", 5 * KiB * KiB},
        {base + "/moved/point", base + "/elsewhere/point", std::uint64_t(root_fs.f_blocks) * root_fs.f_frsize},
    };
    // Two letters: the kernel is asked mount by mount. Every letter, as many as the
    // mounts: the whole text table is read.
    std::string more;
    for (char letter = 'E'; letter <= 'Z'; ++letter) more += std::string(";") + letter + "=" + plain;
    for (const std::string& rest : {std::string(), more}) {
        for (const Case& c : cases) {
            setenv("VOLTALLY_DRIVES", ("C=/;D=" + c.set + rest).c_str(), 1);
            host::init_drives();
            const plat::DiskSpace space = plat::get_disk_space(4);
            ASSERT_TRUE(space.valid) << c.set << ": " << host::not_ready_message(4);
            EXPECT_EQ(host::drive_mapping(3), c.leads_to) << c.set << " with " << rest.size() << " more";
            EXPECT_EQ(space.figures.size, c.size) << c.set << " with " << rest.size() << " more";
        }
    }
}

TEST_F(Mounted, ABindOfASubdirectoryNearerTheRootLeavesTheLetterToTheWholeFileSystem) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string data = point("srv/data");
    ASSERT_TRUE(tmpfs(data, "size=4m"));
    ASSERT_EQ(mkdir((data + "/sub").c_str(), 0755), 0);
    const std::string bound = point("m");  // nearer "/" than srv/data
    ASSERT_EQ(mount((data + "/sub").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    EXPECT_GE(automatic_letter(data), 3);
    EXPECT_EQ(automatic_letter(bound), -1);
}

bool same_mount(const host::Mount& a, const host::Mount& b) {
    return a.id == b.id && a.devno == b.devno && a.root == b.root && a.target == b.target &&
           a.fstype == b.fstype && a.source == b.source;
}

std::string shown(const host::Mount& m) {
    return std::to_string(m.id) + " " + m.root + " " + m.target + " " + m.fstype + " " + m.source;
}

TEST_F(Mounted, MountsAskedOfTheKernelOneByOneAgreeWithTheTextTable) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string data = point("data"), bound = point("bound"), over = point("over");
    ASSERT_TRUE(tmpfs(data, "size=2m"));
    ASSERT_EQ(mkdir((data + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mount((data + "/sub").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_TRUE(tmpfs(over, "size=1m"));
    ASSERT_TRUE(tmpfs(over, "size=3m"));  // over itself: the later one shows
    std::unique_ptr<test_fuse::Server> answering, dead;
    const std::string fuse_ok = point("fuse/ok"), fuse_dead = point("fuse/dead");
    if (test_fuse::cannot_serve().empty()) {
        answering = std::make_unique<test_fuse::Server>(fuse_ok, true);
        dead = std::make_unique<test_fuse::Server>(fuse_dead, false);
        ASSERT_TRUE(answering->running() && dead->running());
    }

    host::MountTable partial, text;
    if (!host::read_guarded_mounts(partial)) GTEST_SKIP() << "this kernel has no listmount/statmount with sources";
    ASSERT_TRUE(host::read_mount_table("/proc/self/mountinfo", text));
    // Every mount the kernel gave one by one is the text table's mount at that point.
    for (std::size_t i = 0; i < partial.size(); ++i) {
        const std::optional<host::Mount> m = host::mount_at(text, partial.target(i));
        ASSERT_TRUE(m) << partial.target(i);
        EXPECT_TRUE(same_mount(partial[i], *m)) << shown(partial[i]) << " against " << shown(*m);
    }
    // Every guarded mount of the text table is among them.
    std::size_t guarded = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!host::is_guarded(text.fstype(i), text.source(i))) continue;
        ++guarded;
        EXPECT_GE(host::visible_line(partial, text.target(i)), 0) << text.target(i);
    }
    EXPECT_EQ(partial.any_guarded, guarded > 0);
    if (answering) {
        EXPECT_GE(guarded, 2u);
    }
    // The mount holding a directory, asked of the kernel, is the text table's; a
    // missing directory is held by its nearest existing parent's mount.
    for (const std::string& dir : {data, data + "/sub", bound, over, base, std::string("/"),
                                   data + "/missing/deeper", base + "/none"}) {
        const long line = host::add_holding_mount(partial, dir);
        ASSERT_GE(line, 0) << dir;
        const std::optional<host::Mount> m = host::mount_holding(text, dir);
        ASSERT_TRUE(m) << dir;
        EXPECT_TRUE(same_mount(partial[static_cast<std::size_t>(line)], *m))
            << dir << ": " << shown(partial[static_cast<std::size_t>(line)]) << " against " << shown(*m);
    }
    // Asking again finds the same line.
    const std::size_t lines = partial.size();
    EXPECT_EQ(host::add_holding_mount(partial, data), host::add_holding_mount(partial, data + "/sub"));
    EXPECT_EQ(partial.size(), lines);

    // Drives set outright read through this table: the dead server's drive is not
    // ready within the helpers' time, the others are, and reading them never waits.
    setenv("VOLTALLY_DRIVES", ("C=/;D=" + data + ";E=" + bound + ";F=" + over +
                               (dead ? ";G=" + fuse_dead + ";H=" + fuse_ok : "")).c_str(), 1);
    host::init_drives();
    EXPECT_EQ(plat::get_disk_space(4).figures.size, 2 * KiB * KiB);
    EXPECT_EQ(plat::get_disk_space(5).figures.size, 2 * KiB * KiB);
    EXPECT_EQ(plat::get_disk_space(6).figures.size, 3 * KiB * KiB);
    if (dead) {
        plat::DriveInfo info;
        ASSERT_TRUE(plat::describe_drive(7, info));
        EXPECT_FALSE(info.ready);
        EXPECT_STREQ(info.fstype, "fuse.voltally");
        ASSERT_TRUE(plat::describe_drive(8, info));
        EXPECT_TRUE(info.ready) << info.reason;
        EXPECT_STREQ(info.fstype, "fuse.voltally");
        EXPECT_EQ(info.figures.size, test_fuse::SERVED_BLOCK_SIZE * test_fuse::SERVED_BLOCKS);
    }
    plat::DriveInfo info;
    ASSERT_TRUE(plat::describe_drive(5, info));
    EXPECT_STREQ(info.mount_point, bound.c_str());
    EXPECT_STREQ(info.fstype, "tmpfs");
    unsetenv("VOLTALLY_DRIVES");
    dead.reset();
    answering.reset();
}

TEST_F(Mounted, HideSettingLeavesMountsOut) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string keep = point("keep"), snap = point("snaps/core/17"), other = point("other");
    ASSERT_TRUE(tmpfs(keep, "size=1m"));
    ASSERT_TRUE(tmpfs(snap, "size=1m"));
    ASSERT_TRUE(tmpfs(other, "size=1m"));
    setenv("VOLTALLY_HIDE", (base + "/snaps/*;" + other).c_str(), 1);
    EXPECT_GE(automatic_letter(keep), 3);
    EXPECT_EQ(automatic_letter(snap), -1);
    EXPECT_EQ(automatic_letter(other), -1);
    setenv("VOLTALLY_HIDE", "tmpfs", 1);
    EXPECT_EQ(automatic_letter(keep), -1);
    unsetenv("VOLTALLY_HIDE");
    EXPECT_GE(automatic_letter(snap), 3);
}

TEST_F(Mounted, MountTableIsReadAgainOnlyAfterTheKernelReportsAChange) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string first = point("first");
    ASSERT_TRUE(tmpfs(first, "size=1m"));
    const int d = automatic_letter(first);
    ASSERT_GE(d, 3);
    const long reads = host::mount_table_reads();
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
        EXPECT_EQ(plat::get_device_params(d + 1).error, 5);
    }
    EXPECT_EQ(host::mount_table_reads(), reads);
    // A mount anywhere changes the table: the next query reads it once.
    std::string second = point("second");
    ASSERT_TRUE(tmpfs(second, "size=1m"));
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    EXPECT_EQ(host::mount_table_reads(), reads + 1);
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    EXPECT_EQ(host::mount_table_reads(), reads + 1);
}

TEST_F(Mounted, OneLookAnswersForEveryQuestionOfAHold) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string first = point("first");
    ASSERT_TRUE(tmpfs(first, "size=1m"));
    const int d = automatic_letter(first);
    ASSERT_GE(d, 3);
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    const long reads = host::mount_table_reads();
    // A change made before the hold is seen by its first question.
    ASSERT_TRUE(tmpfs(point("before"), "size=1m"));
    plat::hold_looks();
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    EXPECT_EQ(host::mount_table_reads(), reads + 1);
    // One made while it lasts waits for the first question after it, nested holds
    // included.
    ASSERT_TRUE(tmpfs(point("during"), "size=1m"));
    plat::hold_looks();
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    plat::release_looks();
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    EXPECT_EQ(plat::check_file((first + "/none").c_str(), false), plat::FileCheck::absent);
    EXPECT_EQ(host::mount_table_reads(), reads + 1);
    plat::release_looks();
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    EXPECT_EQ(host::mount_table_reads(), reads + 2);
}

TEST_F(Mounted, AQuestionAfterOneAskedThroughAHelperLooksAgainWithinAHold) {
    const std::string no_fuse = test_fuse::cannot_serve();
    if (!no_fuse.empty()) GTEST_SKIP() << no_fuse;
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string first = point("first"), served = point("served");
    ASSERT_TRUE(tmpfs(first, "size=1m"));
    test_fuse::Server answering(served, true);
    ASSERT_TRUE(answering.running());
    const int d = automatic_letter(first);
    ASSERT_GE(d, 3);
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    plat::hold_looks();
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    const long reads = host::mount_table_reads(), helpers = host::helpers_started();
    // Asked through a helper, which may have waited up to its time limit meanwhile.
    EXPECT_EQ(plat::check_file((served + "/none.cfg").c_str(), false), plat::FileCheck::absent);
    EXPECT_GT(host::helpers_started(), helpers);
    ASSERT_TRUE(tmpfs(point("meanwhile"), "size=1m"));
    EXPECT_TRUE(plat::get_disk_space(d + 1).valid);
    EXPECT_EQ(host::mount_table_reads(), reads + 1);
    plat::release_looks();
}

int gone_calls = 0;
int gone_drive = -1;
std::string gone_point;

int remount_and_retry(unsigned ax) {
    ++gone_calls;
    // A disk error names its drive in the low byte, as the handler's caller set it.
    gone_drive = (ax & 0x8000) == 0 && static_cast<int>(ax & 0xFF) + 1 == host::critical_drive
                     ? host::critical_drive : -1;
    mount("tmpfs", gone_point.c_str(), "tmpfs", 0, "size=2m");
    return 1;
}

TEST_F(Mounted, AutomaticLetterWhoseMountWentAwayIsNotReady) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    gone_point = point("stick");
    ASSERT_TRUE(tmpfs(gone_point, "size=1m"));
    int d = automatic_letter(gone_point);
    ASSERT_GE(d, 3);
    ASSERT_EQ(umount2(gone_point.c_str(), 0), 0);
    // statvfs would now answer for the file system beneath; the drive is not ready.
    EXPECT_FALSE(plat::get_disk_space(d + 1).valid);
    char name[13];
    EXPECT_FALSE(plat::find_first((std::string(1, char('A' + d)) + ":*.*").c_str(), plat::ATTR_VOLUME, name));

    gone_calls = 0;
    plat::set_critical_error_handler(remount_and_retry);
    plat::DiskFree f = dos_reply(d + 1);
    EXPECT_EQ(gone_calls, 1);
    EXPECT_EQ(gone_drive, d + 1);
    EXPECT_EQ(capacity_of(f), 2 * KiB * KiB);  // the medium put back
}

TEST_F(Mounted, ShortAppendOnAFullDiskLeavesTheFileAsItWas) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string where = point("full");
    ASSERT_TRUE(tmpfs(where, "size=64k"));
    std::string path = where + "/VOLTALLY.DAT";
    std::ofstream(path) << "kept\r\n";
    setenv("VOLTALLY_DRIVES", ("C=/;D=" + where).c_str(), 1);
    host::init_drives();
    std::string big(1 << 20, 'x');
    char reason[128];
    EXPECT_FALSE(plat::file_append(path.c_str(), big.data(), big.size(), reason, sizeof reason));
    EXPECT_STREQ(reason, std::strerror(ENOSPC));
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "kept\r\n");
    EXPECT_TRUE(plat::file_append(path.c_str(), "more", 4, reason, sizeof reason));
}

TEST_F(Mounted, LabelledExt4OnALoopDevice) {
    if (access("/usr/sbin/mkfs.ext4", X_OK) != 0 && access("/sbin/mkfs.ext4", X_OK) != 0)
        GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) is not installed";
    if (access("/dev/loop-control", F_OK) != 0)
        GTEST_SKIP() << "no loop devices on this machine (/dev/loop-control is missing)";
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string image = base + "/disk.img";
    {
        int fd = open(image.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 64 * 1024 * 1024), 0);  // sparse
        close(fd);
    }
    const std::string label = "M\xC3\xBCll-Daten-2026";  // 15 characters, 16 bytes
    ASSERT_TRUE(mount_ns::shell("mkfs.ext4 -q -F -L '" + label + "' " + image + " >/dev/null 2>&1"));
    std::string where = point("ext4 disk");  // a blank: \040 in mountinfo
    ASSERT_TRUE(mount_ns::shell("mount -o loop '" + image + "' '" + where + "'"));

    int d = automatic_letter(where);
    ASSERT_GE(d, 3) << "the ext4 mount got no letter";
    std::string letter(1, char('A' + d));
    char name[13];
    ASSERT_TRUE(plat::find_first((letter + ":*.*").c_str(), plat::ATTR_VOLUME, name));
    EXPECT_STREQ(name, "M\x81ll-Dat.en-");  // 11 characters in code page 437, DOS form

    plat::DeviceParams p = plat::get_device_params(d + 1);
    ASSERT_FALSE(p.failed) << "error " << p.error;
    EXPECT_EQ(p.sectors, 64u * 1024 * 1024 / 512);

    struct statvfs sv;
    ASSERT_EQ(statvfs(where.c_str(), &sv), 0);
    plat::DiskFree f = dos_reply(d + 1);
    // mkfs.ext4 keeps 5 % for root: the capacity is used + avail, as df counts it.
    ASSERT_GT(sv.f_bfree, sv.f_bavail);
    EXPECT_EQ(capacity_of(f), std::uint64_t(sv.f_blocks - sv.f_bfree + sv.f_bavail) * sv.f_frsize);
    EXPECT_EQ(free_of(f), std::uint64_t(sv.f_bavail) * sv.f_frsize);
    EXPECT_EQ(f.sectors_per_cluster, sv.f_frsize / 512);

    // libblkid reads the same label from the device, the path without the ioctl.
    host::MountTable mounts;
    ASSERT_TRUE(host::read_mount_table("/proc/self/mountinfo", mounts));
    const std::optional<host::Mount> m = host::mount_at(mounts, where);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->fstype, "ext4");
    EXPECT_EQ(host::label_from_device(m->source.c_str()), label);

    // A setting directory inside the disk reads the disk.
    ASSERT_EQ(mkdir((where + "/inner").c_str(), 0755), 0);
    setenv("VOLTALLY_DRIVES", ("C=/;E=" + where + "/inner").c_str(), 1);
    host::init_drives();
    EXPECT_EQ(plat::get_device_params(5).sectors, 64u * 1024 * 1024 / 512);
    ASSERT_TRUE(plat::find_first("E:*.*", plat::ATTR_VOLUME, name));
    EXPECT_STREQ(name, "M\x81ll-Dat.en-");

    // The description of --json has the label; the one of the text list, which shows
    // none, is the same without it.
    plat::DriveInfo labelled, unlabelled;
    ASSERT_TRUE(plat::describe_drive(5, labelled));
    ASSERT_TRUE(plat::describe_drive_unlabelled(5, unlabelled));
    ASSERT_TRUE(labelled.ready);
    ASSERT_TRUE(unlabelled.ready);
    EXPECT_STREQ(labelled.label, label.c_str());
    EXPECT_STREQ(unlabelled.label, "");
    EXPECT_STREQ(unlabelled.mount_point, labelled.mount_point);
    EXPECT_STREQ(unlabelled.source, labelled.source);
    EXPECT_EQ(unlabelled.figures.size, labelled.figures.size);
    EXPECT_EQ(unlabelled.figures.capacity, labelled.figures.capacity);
}

}  // namespace
