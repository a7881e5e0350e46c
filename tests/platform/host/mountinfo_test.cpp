// The drive layer's mount-table rules on canned mountinfo files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/drives.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/mountinfo.h"
#include "platform/platform.h"

namespace {

// A desktop-like machine: disks, bind mounts, network shares, RAM file systems in
// and out of the system's scratch areas, a snap image and escaped blanks.
const char* const DESKTOP =
    "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
    "22 21 0:21 / /proc rw,nosuid - proc proc rw\n"
    "23 21 0:22 / /sys rw,nosuid - sysfs sysfs rw\n"
    "24 21 0:6 / /dev rw,nosuid - devtmpfs devtmpfs rw,size=4096k\n"
    "25 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
    "26 21 0:25 / /run rw - tmpfs tmpfs rw,size=1600k\n"
    "27 26 0:26 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "28 23 0:27 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "29 22 0:28 / /proc/sys/fs/binfmt_misc rw - autofs systemd-1 rw\n"
    "30 21 254:17 / /home rw - ext4 /dev/vdb1 rw\n"
    "31 21 254:17 / /mnt/home\\040copy rw - ext4 /dev/vdb1 rw\n"
    "32 21 254:17 /srv/data /srv rw - ext4 /dev/vdb1 rw\n"
    "33 21 0:40 / /mnt/nfs rw - nfs4 server:/export rw\n"
    "34 21 0:41 / /mnt/smb rw - cifs //nas/share rw\n"
    "35 21 0:42 / /scratch rw - tmpfs tmpfs rw,size=3t\n"
    "36 21 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "37 21 8:17 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
    "38 21 0:45 / /mnt/over rw - overlay overlay rw,lowerdir=/a,upperdir=/b,workdir=/c\n"
    "39 21 0:46 / /mnt/fuse rw - fuse.sshfs me@host:/ rw\n"
    "40 21 0:47 / /boot/efi rw - vfat /dev/vda15 rw\n"
    "41 40 0:48 / /boot/efi rw - ramfs ramfs rw\n";

// A container: overlay root, the host's disk bound in, scratch tmpfs areas.
const char* const CONTAINER =
    "600 500 0:50 / / rw - overlay overlay rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
    "601 600 0:51 / /proc rw - proc proc rw\n"
    "602 600 0:52 / /dev rw - tmpfs tmpfs rw,size=65536k\n"
    "603 600 254:0 /var/lib/volumes/x/_data /data rw - ext4 /dev/vda rw\n"
    "604 600 254:0 /var/lib/volumes/x/_data /data/again rw - ext4 /dev/vda rw\n"
    "605 600 0:53 / /run/secrets rw - tmpfs tmpfs rw\n"
    "606 600 0:54 / /tmp rw - tmpfs tmpfs rw\n"
    "607 600 0:55 / /zfs rw - zfs tank/home rw\n";

class CannedTable : public testing::Test {
protected:
    void SetUp() override {
        dir = mount_ns::make_temp_dir("canned");
        ASSERT_FALSE(dir.empty());
        unsetenv("VOLTALLY_DRIVES");
    }
    void TearDown() override {
        host::mountinfo_path = "/proc/self/mountinfo";
        mount_ns::remove_tree(dir);
    }
    host::MountTable table(const char* text) {
        std::string path = dir + "/mountinfo";
        std::ofstream(path) << text;
        host::MountTable mounts;
        EXPECT_TRUE(host::read_mount_table(path.c_str(), mounts));
        host::mountinfo_path = path;
        return mounts;
    }
    std::vector<std::string> targets(const char* text) {
        std::vector<std::string> out;
        for (const host::Mount& m : host::automatic_drives(table(text))) out.push_back(m.target);
        return out;
    }
    std::string dir;
};

TEST_F(CannedTable, ReadsFieldsAndUnescapesBlanks) {
    const host::MountTable mounts = table(DESKTOP);
    ASSERT_EQ(mounts.size(), 21u);
    const host::Mount& disk = mounts[16];
    EXPECT_EQ(disk.id, 37);
    EXPECT_EQ(disk.target, "/media/My Disk");
    EXPECT_EQ(disk.source, "/dev/sdb1");
    EXPECT_EQ(disk.fstype, "vfat");
    EXPECT_EQ(disk.devno, makedev(8, 17));
    EXPECT_EQ(mounts[11].root, "/srv/data");
}

TEST_F(CannedTable, DesktopLettersInMountPointOrder) {
    // Left out: /proc, /sys and /dev contents, /run tmpfs areas, the squashfs snap, the
    // autofs trigger, the overlay at /mnt/over, "/mnt/home copy" and /srv (the device
    // of /home, further from "/"), and the vfat at /boot/efi that a ramfs covers (the
    // ramfs shows).
    std::vector<std::string> expected = {"/",        "/boot/efi", "/home",    "/media/My Disk",
                                          "/mnt/fuse", "/mnt/nfs", "/mnt/smb", "/scratch"};
    EXPECT_EQ(targets(DESKTOP), expected);
}

TEST_F(CannedTable, ContainerOverlayRootIsC) {
    // Container engines bind single files (hostname, resolv.conf) from the host's
    // disk: a file is no drive.
    std::string file = dir + "/hostname";
    std::ofstream(file) << "box\n";
    std::string text = std::string(CONTAINER) + "608 600 254:0 /var/lib/c/x/hostname " + file +
                       " rw - ext4 /dev/vda rw\n";
    std::vector<host::Mount> drives = host::automatic_drives(table(text.c_str()));
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0].target, "/");
    EXPECT_EQ(drives[0].fstype, "overlay");
    EXPECT_EQ(drives[1].target, "/data");  // /data/again is the same directory of vda
    EXPECT_EQ(drives[2].target, "/tmp");   // a RAM drive outside the scratch areas
    EXPECT_EQ(drives[3].target, "/zfs");
}

// btrfs subvolumes of the root's pool and of a second pool, a bind of a directory on
// "/", a disk mounted twice, and a container layer.
const char* const ONE_DEVICE_MANY_MOUNTS =
    "21 1 0:33 /@ / rw - btrfs /dev/sda2 rw,subvol=/@\n"
    "22 21 0:33 /@home /home rw - btrfs /dev/sda2 rw,subvol=/@home\n"
    "23 21 0:33 /@/var/lib/x /srv/bound rw - btrfs /dev/sda2 rw,subvol=/@\n"
    "24 21 0:40 /@data /mnt/a/b/deep rw - btrfs /dev/sdb1 rw,subvol=/@data\n"
    "25 21 0:40 /@snap /zz rw - btrfs /dev/sdb1 rw,subvol=/@snap\n"
    "26 21 8:33 / /media/usb rw - ext4 /dev/sdc1 rw\n"
    "27 21 8:33 /photos /media/usb/photos-again rw - ext4 /dev/sdc1 rw\n"
    "28 21 0:50 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw,lowerdir=/l\n"
    "29 21 0:51 / /mnt/over rw - overlay overlay rw,lowerdir=/m\n";

TEST_F(CannedTable, OneLetterPerFileSystemAtTheMountNearestRoot) {
    // The root's pool and the bind of one of its directories are C; of the second
    // pool /zz stays, nearer "/" than /mnt/a/b/deep though later in order; the disk
    // mounted twice keeps its first mount; no overlay but "/" gets a letter.
    EXPECT_EQ(targets(ONE_DEVICE_MANY_MOUNTS), (std::vector<std::string>{"/", "/media/usb", "/zz"}));
}

TEST_F(CannedTable, MountPointsThatAreNoAbsolutePathsAreLeftOut) {
    // " /srv" of the root's device sorts before "/"; "relative" is looked up nowhere.
    const char* const text =
        "21 1 0:33 / / rw - ext4 /dev/sda2 rw\n"
        "22 21 0:33 /srv \\040/srv rw - ext4 /dev/sda2 rw\n"
        "23 21 8:33 / relative rw - ext4 /dev/sdc1 rw\n"
        "24 21 8:49 / /media/usb rw - ext4 /dev/sdd1 rw\n";
    const host::MountTable mounts = table(text);
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[1].target, "/media/usb");
    EXPECT_EQ(targets(text), (std::vector<std::string>{"/", "/media/usb"}));
}

TEST_F(CannedTable, AMountOfTheDeviceThatIsNoDirectoryPassesTheLetterOn) {
    // A bound file nearer "/" than the device's directory mount: the directory is
    // the drive (a letter on the file would be no drive at all).
    const std::string file = dir + "/hostname";
    std::ofstream(file) << "box\n";
    const std::string text = std::string("21 1 254:0 / / rw - ext4 /dev/vda1 rw\n") +
                             "22 21 8:17 /etc/hostname " + file + " rw - ext4 /dev/sdb1 rw\n" +
                             "23 21 8:17 / " + dir + "/a/data rw - ext4 /dev/sdb1 rw\n";
    EXPECT_EQ(targets(text.c_str()), (std::vector<std::string>{"/", dir + "/a/data"}));
}

TEST_F(CannedTable, HiddenMountsGetNoLetter) {
    struct Case { std::vector<std::string> hide; std::vector<std::string> letters; };
    const Case cases[] = {
        // Mount points and types, with patterns; the ramfs over /boot/efi is hidden by
        // its point, the vfat disk by its type.
        {{"/snap/*", "/boot/efi", "vfat", "fuse.*", "/mnt/n?s"}, {"/", "/home", "/mnt/smb", "/scratch"}},
        // "*" spans "/": every mount below /mnt.
        {{"/mnt/*"}, {"/", "/boot/efi", "/home", "/media/My Disk", "/scratch"}},
        // /home hidden: the device's other mount of the whole file system stands for
        // it, not /srv, nearer "/" but showing only /srv/data of it.
        {{"/home"}, {"/", "/boot/efi", "/media/My Disk", "/mnt/fuse", "/mnt/home copy", "/mnt/nfs",
                     "/mnt/smb", "/scratch"}},
        // Types ending in "fs": ramfs, fuse.sshfs, cifs, tmpfs, not nfs4.
        {{"*fs"}, {"/", "/home", "/media/My Disk", "/mnt/nfs"}},
    };
    const host::MountTable mounts = table(DESKTOP);
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const host::Mount& m : host::automatic_drives(mounts, c.hide)) got.push_back(m.target);
        EXPECT_EQ(got, c.letters) << c.hide.front();
    }
}

TEST_F(CannedTable, MountsOutOfSightUnderALaterMountGetNoLetter) {
    struct Case { const char* name; const char* lines; std::vector<std::string> letters; };
    const Case cases[] = {
        {"a later mount over a directory above",
         "22 21 8:17 / /mnt/a/b rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:33 / /mnt/a rw - ext4 /dev/sdc1 rw\n",
         {"/", "/mnt/a"}},
        {"a later mount at the same point",
         "22 21 8:17 / /mnt/a rw - ext4 /dev/sdb1 rw\n"
         "23 22 8:33 / /mnt/a rw - ext4 /dev/sdc1 rw\n",
         {"/", "/mnt/a"}},
        {"an earlier mount above is the ordinary nesting",
         "22 21 8:33 / /mnt/a rw - ext4 /dev/sdc1 rw\n"
         "23 22 8:17 / /mnt/a/b rw - ext4 /dev/sdb1 rw\n",
         {"/", "/mnt/a", "/mnt/a/b"}},
        {"a later mount at a sibling with a common prefix hides nothing",
         "22 21 8:17 / /mnt/ab/c rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:33 / /mnt/a rw - ext4 /dev/sdc1 rw\n",
         {"/", "/mnt/a", "/mnt/ab/c"}},
        {"the covered mount's device keeps its letter at a visible mount",
         "22 21 8:17 / /mnt/a/b rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:17 / /srv/b rw - ext4 /dev/sdb1 rw\n"
         "24 21 8:33 / /mnt/a rw - ext4 /dev/sdc1 rw\n",
         {"/", "/mnt/a", "/srv/b"}},
        {"a second root over everything",
         "22 21 8:17 / /mnt/a rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:33 / / rw - ext4 /dev/sdc1 rw\n",
         {"/"}},
    };
    // Forty pseudo mounts elsewhere after them: a mount far from the table's end is
    // asked about what stands above it by its directories, not mount by mount.
    std::string filler;
    for (int k = 0; k < 40; ++k)
        filler += std::to_string(100 + k) + " 21 0:" + std::to_string(50 + k) + " / /fill/" + std::to_string(k) +
                  " rw - proc proc rw\n";
    for (const Case& c : cases) {
        const std::string text = std::string("21 1 254:0 / / rw - ext4 /dev/vda1 rw\n") + c.lines;
        EXPECT_EQ(targets(text.c_str()), c.letters) << c.name;
        EXPECT_EQ(targets((text + filler).c_str()), c.letters) << c.name << ", forty mounts after";
    }
}

TEST_F(CannedTable, TheLetterGoesToAMountOfTheWholeFileSystemThenTheNearest) {
    struct Case { const char* name; const char* lines; std::vector<std::string> letters; };
    const Case cases[] = {
        {"a bind of a subdirectory nearer \"/\" than the file system",
         "22 21 8:17 / /srv/data rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:17 /sub /mnt rw - ext4 /dev/sdb1 rw\n",
         {"/", "/srv/data"}},
        {"the same, the bind mounted first",
         "22 21 8:17 /sub /mnt rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:17 / /srv/data rw - ext4 /dev/sdb1 rw\n",
         {"/", "/srv/data"}},
        {"of two whole mounts the nearer",
         "22 21 8:17 / /srv/a/b rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:17 / /zz rw - ext4 /dev/sdb1 rw\n"
         "24 21 8:17 /x /a rw - ext4 /dev/sdb1 rw\n",
         {"/", "/zz"}},
        {"only parts shown: the nearest",
         "22 21 0:40 /@data /mnt/a/b rw - btrfs /dev/sdb1 rw\n"
         "23 21 0:40 /@snap /zz rw - btrfs /dev/sdb1 rw\n",
         {"/", "/zz"}},
        {"the whole mount out of sight: the visible part",
         "22 21 8:17 / /srv/data rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:17 /sub /mnt rw - ext4 /dev/sdb1 rw\n"
         "24 21 8:33 / /srv rw - ext4 /dev/sdc1 rw\n",
         {"/", "/mnt", "/srv"}},
        {"the whole mount hidden by the setting: the part",
         "22 21 8:17 / /hideme rw - ext4 /dev/sdb1 rw\n"
         "23 21 8:17 /sub /mnt rw - ext4 /dev/sdb1 rw\n",
         {"/", "/mnt"}},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("21 1 254:0 / / rw - ext4 /dev/vda1 rw\n") + c.lines;
        std::vector<std::string> got;
        for (const host::Mount& m : host::automatic_drives(table(text.c_str()), {"/hideme"}))
            got.push_back(m.target);
        EXPECT_EQ(got, c.letters) << c.name;
    }
}

TEST_F(CannedTable, ParserTakesTheKernelsFormatAndLeavesOtherLinesOut) {
    // Fields as proc(5) gives them: optional fields before "-", escapes in every text
    // field, an empty source; lines that are not in the format are left out.
    const char* const text =
        "21 1 254:0 / / rw,relatime shared:1 master:2 propagate_from:3 - ext4 /dev/vda1 rw\n"
        "22 21 0:50 /a\\040b /mnt/tab\\011and\\012nl\\134x rw - fuse.my\\040fs src\\040x rw\n"
        "23 21 0:51 / /mnt/empty\\040source rw - tmpfs  rw\n"
        "24 21 0:52 / /mnt/not\\escaped\\04\\0400\\000 rw - tmpfs t rw\n"
        "25 21 0:53 / /mnt/no\\040super\\040options rw - tmpfs t\n"
        "26 21 0:54 / /mnt/type\\040only rw - tmpfs\n"
        "27 21 0:55 / /mnt/no-separator rw tmpfs t rw\n"
        "28 21 0:55 / /mnt/no-type rw -\n"
        "x 21 0:56 / /mnt/bad-id rw - tmpfs t rw\n"
        "29 21 0:57 / /mnt/bad-device rw - tmpfs t rw\n"
        "30 21 057 / /mnt/no-colon rw - tmpfs t rw\n"
        "31 21 4294967296:1 / /mnt/major-too-large rw - tmpfs t rw\n"
        "\n"
        "32 21 0:58 / /mnt/last-line-without-newline rw - tmpfs t rw";
    const host::MountTable mounts = table(text);
    struct Case { const char* target; const char* root; const char* fstype; const char* source; };
    const Case expected[] = {
        {"/", "/", "ext4", "/dev/vda1"},
        {"/mnt/tab\tand\nnl\\x", "/a b", "fuse.my fs", "src x"},
        {"/mnt/empty source", "/", "tmpfs", ""},
        {"/mnt/not\\escaped\\04 0\\000", "/", "tmpfs", "t"},
        {"/mnt/no super options", "/", "tmpfs", "t"},
        {"/mnt/type only", "/", "tmpfs", ""},
        {"/mnt/bad-device", "/", "tmpfs", "t"},
        {"/mnt/last-line-without-newline", "/", "tmpfs", "t"},
    };
    ASSERT_EQ(mounts.size(), std::size(expected));
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const host::Mount m = mounts[i];
        EXPECT_EQ(m.target, expected[i].target) << i;
        EXPECT_EQ(m.root, expected[i].root) << i;
        EXPECT_EQ(m.fstype, expected[i].fstype) << i;
        EXPECT_EQ(m.source, expected[i].source) << i;
    }
    EXPECT_EQ(mounts[1].id, 22);
    EXPECT_EQ(mounts[1].devno, makedev(0, 50));
    EXPECT_TRUE(mounts.any_guarded);  // the FUSE mount
    // Parsed from memory, the same table.
    host::MountTable again;
    host::parse_mount_table(text, again);
    ASSERT_EQ(again.size(), mounts.size());
    for (std::size_t i = 0; i < mounts.size(); ++i) EXPECT_EQ(again[i].target, mounts[i].target);
    // A NUL byte anywhere in a line (the kernel writes none) leaves that line out.
    const std::string with_nul("21 1 254:0 / / rw - ext4 /dev/vda1 rw\n"
                               "22 21 0:50 / /mnt/a rw - \0ext4 /dev/x rw\n"
                               "23 21 0:51 / /mnt/b\0c rw - tmpfs t rw\n"
                               "24 21 0:52 / /mnt/d rw - tmpfs t rw\0\n",
                               std::string::size_type(154));
    ASSERT_EQ(with_nul.size(), 154u);
    host::parse_mount_table(with_nul, again);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].target, "/");
}

TEST_F(CannedTable, FileSystemKinds) {
    struct Case { const char* fstype; host::FsKind kind; bool guarded; };
    const Case cases[] = {
        {"ext4", host::FsKind::data, false},      {"btrfs", host::FsKind::data, false},
        {"tmpfs", host::FsKind::ram, false},      {"ramfs", host::FsKind::ram, false},
        {"overlay", host::FsKind::overlay, false}, {"squashfs", host::FsKind::image, false},
        {"erofs", host::FsKind::image, false},    {"proc", host::FsKind::pseudo, false},
        {"cgroup2", host::FsKind::pseudo, false}, {"autofs", host::FsKind::pseudo, false},
        {"vboxsf", host::FsKind::pseudo, false},  {"anon_inodefs", host::FsKind::pseudo, false},
        {"fuse.lxcfs", host::FsKind::pseudo, true}, {"fuse", host::FsKind::pseudo, true},
        {"fuse.sshfs", host::FsKind::data, true}, {"fuseblk", host::FsKind::data, true},
        {"nfs4", host::FsKind::data, true},       {"cifs", host::FsKind::data, true},
        {"9p", host::FsKind::data, true},         {"ceph", host::FsKind::data, true},
        {"zfs", host::FsKind::data, false},       {"", host::FsKind::data, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::fs_kind(c.fstype), c.kind) << c.fstype;
        EXPECT_EQ(host::is_guarded(c.fstype, "/dev/x"), c.guarded) << c.fstype;
    }
}

TEST_F(CannedTable, FstabMountPoints) {
    const std::string path = dir + "/fstab";
    std::ofstream(path) << "# comment\n"
                           "UUID=1 / ext4 defaults 0 1\n"
                           "  \t# an indented comment\n"
                           "/dev/sdb1\t/srv/my\\040data/  ext4 defaults\n"
                           "/dev/sdc1 none swap sw 0 0\n"
                           "/swapfile /swap swap sw\n"
                           "server:/x /mnt/nfs nfs\n"
                           "only-one-field\n"
                           "tmpfs relative tmpfs\n"
                           "\n"
                           "/dev/sdd1 /a ext4";
    std::vector<std::string> targets;
    ASSERT_TRUE(host::read_fstab_targets(path.c_str(), targets));
    EXPECT_EQ(targets, (std::vector<std::string>{"/", "/a", "/mnt/nfs", "/srv/my data"}));
    EXPECT_FALSE(host::read_fstab_targets((dir + "/none").c_str(), targets));
    EXPECT_TRUE(targets.empty());
}

TEST(HideSetting, GoodAndBadValues) {
    std::vector<std::string> patterns;
    std::string entry, reason;
    ASSERT_TRUE(host::parse_hide_setting("/snap/*;/boot/efi/;vfat;;fuse.*;[!x]fs", patterns, entry, reason));
    EXPECT_EQ(patterns, (std::vector<std::string>{"/snap/*", "/boot/efi", "vfat", "fuse.*", "[!x]fs"}));

    struct Case { const char* value; const char* entry; };
    const Case bad[] = {
        {"snap/*", "snap/*"},        // a relative mount point
        {"/ok;ext 4", "ext 4"},      // a blank in a type
        {"/", "/"},                  // the root is always C
        {"//", "//"},
        {"/mnt/[ab", "/mnt/[ab"},    // an unclosed set
        {"vfat;\x1b[2J", "\x1b[2J"},  // a control character
        {";;", ";;"},                // hides nothing
        {"type=vfat", "type=vfat"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(host::parse_hide_setting(c.value, patterns, entry, reason)) << c.value;
        EXPECT_EQ(entry, c.entry) << c.value;
        EXPECT_FALSE(reason.empty()) << c.value;
    }
}

TEST_F(CannedTable, ChangedTableIsReadAgainAndAnUnchangedOneNever) {
    // Three drives on this machine's own directories, their mounts in a canned table.
    const std::string a = dir + "/a", b = dir + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    const std::string both = "21 1 254:0 / / rw - ext4 /dev/vda1 rw\n"
                             "22 21 0:70 / " + a + " rw - tmpfs tmpfs rw\n"
                             "23 21 0:71 / " + b + " rw - tmpfs tmpfs rw\n";
    table(both.c_str());
    host::init_drives();
    ASSERT_EQ(host::drive_mapping(3), a);
    ASSERT_EQ(host::drive_mapping(4), b);
    const long reads = host::mount_table_reads();
    // Passes over the drives, with their device figures and labels: no new read.
    char name[13];
    for (int pass = 0; pass < 3; ++pass) {
        for (int d = 3; d <= 5; ++d) {
            EXPECT_TRUE(plat::get_disk_space(d).valid) << d;
            plat::get_device_params(d);
            plat::find_first((std::string(1, char('A' + d - 1)) + ":*.*").c_str(), plat::ATTR_VOLUME, name);
        }
    }
    EXPECT_EQ(host::mount_table_reads(), reads);

    // b unmounted: the next query reads the table again and finds its medium gone.
    const std::string path = dir + "/mountinfo";
    {
        std::ofstream out(path, std::ios::trunc);
        out << "21 1 254:0 / / rw - ext4 /dev/vda1 rw\n22 21 0:70 / " << a << " rw - tmpfs tmpfs rw\n";
    }
    EXPECT_FALSE(plat::get_disk_space(5).valid);
    EXPECT_GT(host::mount_table_reads(), reads);
    EXPECT_TRUE(plat::get_disk_space(4).valid);
    EXPECT_EQ(host::not_ready_message(5), "voltally: drive E: " + b + ": not ready: nothing is mounted there");
}

// The size is a question to sysfs of its own: asked once per reading, and only by the
// whole device-parameter request (the extended window's); a survey and a description
// need the drive's kind alone.
TEST_F(CannedTable, OneReadingAsksTheDeviceSizeOnce) {
    // The root's own file system, named by its device number alone (no source node),
    // so that its size is the one sysfs gives for that number.
    struct stat root {};
    ASSERT_EQ(stat("/", &root), 0);
    const std::string number = std::to_string(major(root.st_dev)) + ":" + std::to_string(minor(root.st_dev));
    std::ifstream size_file("/sys/dev/block/" + number + "/size");
    unsigned long long sectors = 0;
    if (!(size_file >> sectors)) GTEST_SKIP() << "the root file system is on no block device";
    table(("21 1 " + number + " / / rw - ext4 none rw\n").c_str());
    setenv("VOLTALLY_DRIVES", "C=/;D=/", 1);
    host::init_drives();
    unsetenv("VOLTALLY_DRIVES");
    const long before = host::device_size_reads();
    // A survey's question and the history's description of the reading ask no size.
    EXPECT_EQ(plat::get_drive_kind(3), plat::DriveKind::local);
    plat::DriveInfo info{};
    ASSERT_TRUE(host::describe(3, info, true));
    EXPECT_EQ(info.kind, plat::DriveKind::local);
    EXPECT_EQ(host::device_size_reads(), before);
    // The whole request, asked again and again of the same reading.
    for (int pass = 0; pass < 3; ++pass) {
        const plat::DeviceParams params = plat::get_device_params(3);
        EXPECT_FALSE(params.failed);
        EXPECT_EQ(params.sectors, sectors);
    }
    EXPECT_EQ(host::device_size_reads(), before + 1);
    // A new reading asks again, and another drive has a reading of its own.
    ASSERT_TRUE(host::describe(3, info, false));
    EXPECT_EQ(plat::get_device_params(3).sectors, sectors);
    EXPECT_EQ(plat::get_device_params(4).sectors, sectors);
    EXPECT_EQ(host::device_size_reads(), before + 3);
}

TEST_F(CannedTable, InitDrivesAssignsLettersFromC) {
    table(DESKTOP);
    host::init_drives();
    EXPECT_EQ(host::drive_mapping(0), "");  // A and B stay floppy letters
    EXPECT_EQ(host::drive_mapping(1), "");
    EXPECT_EQ(host::drive_mapping(2), "/");
    EXPECT_EQ(host::drive_mapping(3), "/boot/efi");
    EXPECT_EQ(host::drive_mapping(5), "/media/My Disk");
    EXPECT_EQ(host::drive_mapping(9), "/scratch");
    EXPECT_EQ(host::drive_mapping(10), "");
    // The number of logical drives is the highest letter: J.
    EXPECT_EQ(plat::select_drive(plat::current_drive()), 10);
}

TEST_F(CannedTable, KindsGiveTheDeviceErrors) {
    const host::MountTable mounts = table(DESKTOP);
    struct Case { const char* target; int error; };
    const Case cases[] = {
        {"/mnt/nfs", 1}, {"/mnt/smb", 1}, {"/mnt/fuse", 1},  // network
        {"/scratch", 5}, {"/dev/shm", 5},                    // RAM
        {"/mnt/over", 3},                                    // no block device
    };
    for (const Case& c : cases) {
        const std::optional<host::Mount> m = host::mount_at(mounts, c.target);
        ASSERT_TRUE(m) << c.target;
        plat::DeviceParams p = host::device_params_of(*m);
        EXPECT_TRUE(p.failed) << c.target;
        EXPECT_EQ(p.error, c.error) << c.target;
    }
    const host::MountTable container = table(CONTAINER);
    const std::optional<host::Mount> zfs_mount = host::mount_at(container, "/zfs");
    ASSERT_TRUE(zfs_mount);
    plat::DeviceParams zfs = host::device_params_of(*zfs_mount);
    EXPECT_TRUE(zfs.failed);
    EXPECT_EQ(zfs.error, 3);
}

TEST_F(CannedTable, NetworkSourcesWithoutNetworkType) {
    struct Case { const char* fstype; const char* source; bool network; };
    const Case cases[] = {
        {"fuse.rclone", "remote:bucket", true},  {"fuse.x", "//host/share", true},
        {"ext4", "/dev/sda1", false},            {"zfs", "tank/home", false},
        {"fuse.x", "/dev/disk/by-id/a:b", false}, {"nfs", "anything", true},
        // A local type is local whatever its source's form.
        {"tmpfs", "host:share", false},          {"ext4", "//odd", false},
        {"myfs", "host:share", true},
    };
    for (const Case& c : cases) {
        host::Mount m;
        m.fstype = c.fstype;
        m.source = c.source;
        EXPECT_EQ(host::is_network(m), c.network) << c.fstype << " " << c.source;
    }
}

TEST_F(CannedTable, HoldingMountIsTheLongestVisibleOne) {
    const host::MountTable mounts = table(DESKTOP);
    struct Case { const char* path; const char* target; };
    const Case cases[] = {
        {"/", "/"}, {"/home/me/x", "/home"}, {"/homework", "/"},
        {"/media/My Disk/photos", "/media/My Disk"}, {"/boot/efi/EFI", "/boot/efi"},
    };
    for (const Case& c : cases) {
        const std::optional<host::Mount> m = host::mount_holding(mounts, c.path);
        ASSERT_TRUE(m) << c.path;
        EXPECT_EQ(m->target, c.target) << c.path;
    }
    const std::optional<host::Mount> efi = host::mount_holding(mounts, "/boot/efi");
    ASSERT_TRUE(efi);
    EXPECT_EQ(efi->fstype, "ramfs");
}

TEST(DriveSetting, GoodSettings) {
    std::string dirs[26], entry, reason;
    ASSERT_TRUE(host::parse_drive_setting("C=/;d=/home/me/data/;A=/media/floppy", dirs, entry, reason));
    EXPECT_EQ(dirs[0], "/media/floppy");
    EXPECT_EQ(dirs[2], "/");
    EXPECT_EQ(dirs[3], "/home/me/data");
    EXPECT_EQ(dirs[1], "");
    ASSERT_TRUE(host::parse_drive_setting("Z=/with blanks/and=sign;", dirs, entry, reason));
    EXPECT_EQ(dirs[25], "/with blanks/and=sign");
}

TEST(DriveSetting, BadSettingsNameTheEntry) {
    struct Case { const char* setting; const char* entry; };
    const Case cases[] = {
        {"C", "C"},           {"C=", "C="},           {"C=/;1=/x", "1=/x"},
        {"CD=/x", "CD=/x"},   {"C=rel/dir", "C=rel/dir"}, {"C=/;c=/tmp", "c=/tmp"},
        {" C=/x", " C=/x"},   {"=/x", "=/x"},          {";;", ";;"},
        {"C:/", "C:/"},
    };
    for (const Case& c : cases) {
        std::string dirs[26], entry, reason;
        EXPECT_FALSE(host::parse_drive_setting(c.setting, dirs, entry, reason)) << c.setting;
        EXPECT_EQ(entry, c.entry) << c.setting;
        EXPECT_FALSE(reason.empty()) << c.setting;
    }
}

TEST(VolumeLabel, DosForm) {
    struct Case { const char* label; const char* dos; };
    const Case cases[] = {
        {"", ""},
        {"DATA", "DATA"},
        {"12345678", "12345678"},
        {"123456789", "12345678.9"},
        {"BACKUP2024", "BACKUP20.24"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGH.IJK"},       // at most 11 characters
        {"M\xC3\xBCll-Daten-2026", "M\x81ll-Dat.en-"},  // ü is 81h in code page 437
        {"\xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB", "???"},  // katakana has no glyph
        {"NO NAME    ", "NO NAME"},                  // DOS pads with blanks
        {"\xFF\xFE" "AB", "??AB"},                   // bytes that are no UTF-8
        {"tab\there", "tab?here"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::dos_label(c.label), c.dos) << c.label;
}

}  // namespace
