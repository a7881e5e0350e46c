// The range dialog and the extended drive windows in a real terminal, on file systems
// mounted for the test in a private mount namespace: F2 narrows the range and the
// summary follows it; F10 shows each drive's figures as statvfs and sysfs give them.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/host/mount_namespace.h"

namespace {

const std::string TERM = "xterm-256color";

std::string key(const std::string& capability) {
    return e2e::shell_output("tput -T " + TERM + " " + capability);
}

// Columns first .. first + count - 1 of a row; what is not ASCII reads as '?'.
std::string cells(const e2e::Terminal& t, int row, int first, int count) {
    std::string s;
    for (int c = first; c < first + count; ++c) {
        const char32_t ch = t.cell(c, row).ch;
        s += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ch == 0 ? ' ' : '?';
    }
    return s;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A count with "," between groups of three digits.
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// A figure in the 15 cells of the extended window: exact while it fits, else rounded
// to the first unit of 1,000 in which it does.
std::string window_figure(std::uint64_t value) {
    std::string text = grouped(value);
    const char* const units[] = {" KB", " MB", " GB", " TB"};
    std::uint64_t divisor = 1;
    for (const char* unit : units) {
        if (text.size() <= 15) return text;
        divisor *= 1000;
        text = grouped(value / divisor + (value % divisor >= divisor / 2 ? 1 : 0)) + unit;
    }
    return text;
}

struct Figures {
    std::uint64_t fragment = 0, blocks = 0, available = 0, free_blocks = 0;
    // As df counts it: used + avail, without the blocks kept for root.
    std::uint64_t clusters() const { return blocks - free_blocks + available; }
    std::uint64_t capacity() const { return clusters() * fragment; }
    std::uint64_t free() const { return available * fragment; }
};

Figures statvfs_of(const std::string& dir) {
    struct statvfs sv {};
    if (statvfs(dir.c_str(), &sv) != 0) return {};
    return {sv.f_frsize ? sv.f_frsize : sv.f_bsize, sv.f_blocks, sv.f_bavail, sv.f_bfree};
}

std::uint64_t sysfs_number(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    in >> value;
    return value;
}

// Mounts of one test under a new directory, taken down in reverse order.
class Mounts {
public:
    Mounts() {
        const std::string made = mount_ns::make_temp_dir("dialogs");
        char buffer[PATH_MAX];
        // Canonical, since /tmp may be a link and the drive layer resolves its drives.
        base = !made.empty() && realpath(made.c_str(), buffer) ? buffer : made;
    }
    ~Mounts() {
        for (auto it = points.rbegin(); it != points.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        for (const std::string& device : loops) mount_ns::shell("losetup -d " + device + " 2>/dev/null");
        mount_ns::remove_tree(base);
    }
    Mounts(const Mounts&) = delete;
    Mounts& operator=(const Mounts&) = delete;

    // A tmpfs of the given size (mount's notation) at base/name; "" on failure.
    std::string tmpfs(const std::string& name, const std::string& size) {
        const std::string path = dir(name);
        const std::string options = "size=" + size + ",mode=0755";
        if (path.empty() || mount("voltally-test", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return {};
        points.push_back(path);
        return path;
    }

    // An ext4 of size bytes in an image on a loop device of the given logical sector
    // size, mounted at base/name; "" on failure. device receives the loop device.
    std::string ext4(const std::string& name, std::uint64_t size, int sector_size, std::string& device) {
        const std::string image = base + "/" + name + ".img";
        if (truncate_to(image, size) != 0) return {};
        device = e2e::shell_output("losetup --find --show --sector-size " + std::to_string(sector_size) + " " +
                                   image + " 2>/dev/null");
        while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
        if (device.empty()) return {};
        loops.push_back(device);
        // Everything initialised at once, so that no background work changes the figures.
        if (!mount_ns::shell("mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 " + device +
                             " >/dev/null 2>&1"))
            return {};
        const std::string path = dir(name);
        if (path.empty() || mount(device.c_str(), path.c_str(), "ext4", 0, nullptr) != 0) return {};
        points.push_back(path);
        return path;
    }

    std::string base;

private:
    std::string dir(const std::string& name) {
        const std::string path = base + "/" + name;
        return mkdir(path.c_str(), 0755) == 0 ? path : std::string();
    }
    static int truncate_to(const std::string& path, std::uint64_t size) {
        std::ofstream(path, std::ios::binary).close();
        return ::truncate(path.c_str(), static_cast<off_t>(size));
    }
    std::vector<std::string> points;
    std::vector<std::string> loops;
};

struct Drive {
    char letter;
    std::string dir;
};

e2e::Options options_for(const std::vector<Drive>& drives, const std::string& work) {
    e2e::Options options;
    options.term = TERM;
    for (const Drive& d : drives) {
        if (!options.drives.empty()) options.drives += ";";
        options.drives += std::string(1, d.letter) + "=" + d.dir;
    }
    options.directory = work;
    options.program = e2e::link_program(work);
    return options;
}

bool summary_ready(e2e::Terminal& t) { return t.wait_row(25, "Range") && t.wait_row(25, "Exit"); }

// The drive's row in the table: C on row 6, one row further per letter.
int table_row(char letter) { return 3 + (letter - 'A' + 1); }

// The summary shows exactly the drives of the range, and totals of their figures.
void expect_summary_of(e2e::Terminal& t, const std::vector<Drive>& all, char first, char last) {
    const std::string range = std::string("(") + first + "-" + last + ")";
    EXPECT_TRUE(t.wait_row(1, range)) << t.row(1);
    std::uint64_t capacity = 0, free = 0;
    for (const Drive& d : all) {
        const bool inside = d.letter >= first && d.letter <= last;
        // A row without a drive holds the table's background pattern.
        EXPECT_EQ(cells(t, table_row(d.letter), 34, 1) == std::string(1, d.letter), inside)
            << "drive " << d.letter << ": " << t.row(table_row(d.letter));
        if (!inside) continue;
        const Figures f = statvfs_of(d.dir);
        capacity += f.capacity();
        free += f.free();
    }
    EXPECT_NE(t.row(17).find("CAPACITY = " + grouped(capacity)), std::string::npos) << t.row(17);
    EXPECT_NE(t.row(18).find("UTILIZED = " + grouped(capacity - free)), std::string::npos) << t.row(18);
    EXPECT_NE(t.row(19).find("FREE = " + grouped(free)), std::string::npos) << t.row(19);
}

TEST(RangeDialog, F2NarrowsTheRangeOnTmpfsDrives) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    Mounts mounts;
    std::vector<Drive> drives;
    const char* const sizes[] = {"100m", "200m", "300m", "400m"};
    for (int i = 0; i < 4; ++i) {
        const char letter = static_cast<char>('C' + i);
        const std::string dir = mounts.tmpfs(std::string(1, letter), sizes[i]);
        ASSERT_FALSE(dir.empty()) << "tmpfs for " << letter;
        drives.push_back({letter, dir});
    }
    e2e::Terminal t(options_for(drives, e2e::temp_dir()));
    ASSERT_TRUE(summary_ready(t)) << t.screen();
    expect_summary_of(t, drives, 'C', 'F');

    t.send(key("kf2"));
    ASSERT_TRUE(t.wait_row(10, "Edit the selected DRIVE RANGE")) << t.screen();
    EXPECT_TRUE(t.wait_for([&] { return cells(t, 12, 41, 3) == "C-F"; })) << t.screen();
    EXPECT_TRUE(t.wait_row(25, "Accept")) << t.row(25);
    // Overtype shows an underline cursor, insert a block.
    EXPECT_TRUE(t.wait_for([&] { return t.cursor_visible && t.cursor_shape == 2; })) << t.cursor_shape;
    t.send(key("kich1"));
    EXPECT_TRUE(t.wait_for([&] { return t.cursor_shape == 1; })) << t.cursor_shape;
    t.send(key("kich1"));
    EXPECT_TRUE(t.wait_for([&] { return t.cursor_shape == 2; })) << t.cursor_shape;

    t.send("D-E");
    EXPECT_TRUE(t.wait_for([&] { return cells(t, 12, 41, 3) == "D-E"; })) << t.row(12);
    t.send("\r");
    ASSERT_TRUE(t.wait_row(1, "(D-E)")) << t.screen();
    ASSERT_TRUE(summary_ready(t)) << t.screen();
    t.settle(200);
    expect_summary_of(t, drives, 'D', 'E');
    EXPECT_NE(t.row(22).find("DRIVE D"), std::string::npos) << t.row(22);
    EXPECT_EQ(t.screen().find("Edit the selected"), std::string::npos);

    // Esc leaves the range as it was, and the main key-help line comes back.
    t.send(key("kf2"));
    ASSERT_TRUE(t.wait_row(10, "Edit the selected DRIVE RANGE")) << t.screen();
    EXPECT_TRUE(t.wait_for([&] { return cells(t, 12, 41, 3) == "D-E"; })) << t.screen();
    // Backspace after End takes out the "-"; the free position shows a filler dot.
    t.send(key("kend") + "\x7f");
    EXPECT_TRUE(t.wait_for([&] { return cells(t, 12, 41, 3) == "DE?"; })) << t.row(12);
    EXPECT_EQ(t.cell(43, 12).ch, U'\u00B7');
    t.send("\033");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("Edit the selected") == std::string::npos; })) << t.screen();
    ASSERT_TRUE(summary_ready(t)) << t.row(25);
    expect_summary_of(t, drives, 'D', 'E');

    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

// The values of the open extended window, rows 15-22, columns 62-76.
std::vector<std::string> window_values(const e2e::Terminal& t) {
    std::vector<std::string> values;
    for (int row = 15; row <= 22; ++row) values.push_back(trimmed(cells(t, row, 62, 15)));
    return values;
}

bool window_of(e2e::Terminal& t, char letter) {
    return t.wait_for([&] { return cells(t, 14, 47, 16) == std::string("Drive ") + letter + " Extended"; });
}

// What the window must show for a drive of the free-space figures f: sectors of 512
// bytes per fragment, 512 bytes per sector, the capacity's fragments as clusters.
std::vector<std::string> expected_values(const Figures& f, const std::string& sectors_row,
                                         const std::string& capacity_row) {
    return {grouped(f.fragment / 512), grouped(f.available), "512", grouped(f.clusters()),
            window_figure(f.capacity()), window_figure(f.free()), sectors_row, capacity_row};
}

TEST(ExtendedWindow, F10OnATmpfsAndAnExt4OnALoopDevice) {
    if (access("/usr/sbin/mkfs.ext4", X_OK) != 0 && access("/sbin/mkfs.ext4", X_OK) != 0)
        GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) is not installed";
    if (access("/dev/loop-control", F_OK) != 0)
        GTEST_SKIP() << "no loop devices on this machine (/dev/loop-control is missing)";
    if (!e2e::installed("losetup")) GTEST_SKIP() << "losetup (util-linux) is not installed";
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    Mounts mounts;
    // 3 TiB of tmpfs: its capacity is wider than the window's 15 cells.
    const std::string ram = mounts.tmpfs("ram", "3t");
    ASSERT_FALSE(ram.empty());
    // A 4,096-byte logical sector size: the window still counts 512-byte sectors.
    std::string device;
    const std::string disk = mounts.ext4("disk", 96ull << 20, 4096, device);
    if (disk.empty() && device.empty()) GTEST_SKIP() << "no free loop device could be set up";
    ASSERT_FALSE(disk.empty()) << "ext4 on " << device;
    const std::string sys = "/sys/class/block/" + device.substr(device.rfind('/') + 1);
    ASSERT_EQ(sysfs_number(sys + "/queue/logical_block_size"), 4096u);
    const std::uint64_t sectors = sysfs_number(sys + "/size");
    ASSERT_EQ(sectors, (96ull << 20) / 512);

    const std::vector<Drive> drives = {{'C', ram}, {'D', disk}};
    e2e::Terminal t(options_for(drives, e2e::temp_dir()));
    ASSERT_TRUE(summary_ready(t)) << t.screen();

    t.send(key("kf10"));
    ASSERT_TRUE(window_of(t, 'C')) << t.screen();
    t.settle(100);
    const Figures c = statvfs_of(ram);
    ASSERT_GT(c.capacity(), 999999999999ull);
    EXPECT_EQ(window_values(t), expected_values(c, "RAM Drive", "")) << t.screen();
    EXPECT_TRUE(t.wait_row(25, "Read/Display")) << t.row(25);

    t.send(" ");
    ASSERT_TRUE(window_of(t, 'D')) << t.screen();
    t.settle(100);
    const Figures d = statvfs_of(disk);
    EXPECT_EQ(window_values(t), expected_values(d, grouped(sectors), window_figure(sectors * 512))) << t.screen();

    // After the last window the summary is drawn again.
    t.send(" ");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("Extended Information") == std::string::npos; }))
        << t.screen();
    EXPECT_TRUE(summary_ready(t)) << t.row(25);
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

TEST(ExtendedWindow, EscAtTheFirstWindow) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    Mounts mounts;
    std::vector<Drive> drives;
    for (char letter : {'C', 'D', 'E'}) {
        const std::string dir = mounts.tmpfs(std::string(1, letter), "64m");
        ASSERT_FALSE(dir.empty());
        drives.push_back({letter, dir});
    }
    e2e::Terminal t(options_for(drives, e2e::temp_dir()));
    ASSERT_TRUE(summary_ready(t)) << t.screen();
    t.send(key("kf10"));
    ASSERT_TRUE(window_of(t, 'C')) << t.screen();
    t.send("\033");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("Extended Information") == std::string::npos; }))
        << t.screen();
    EXPECT_TRUE(summary_ready(t)) << t.row(25);
    t.settle(300);
    EXPECT_EQ(t.screen().find("Extended Information"), std::string::npos) << "a window for a later drive";
    expect_summary_of(t, drives, 'C', 'E');
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

}  // namespace
