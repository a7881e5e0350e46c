// The kinds of file system, drive-letter choice, and the figures of a mount.
#include "platform/host/mountinfo.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/files.h"

namespace host {

std::string mountinfo_path = "/proc/self/mountinfo";
std::string fstab_path = "/etc/fstab";

namespace {

int depth(std::string_view path) {
    if (path == "/") return 0;
    return static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

// The system's own scratch areas: a RAM file system there holds no user data.
bool system_scratch(std::string_view target) {
    for (const char* area : {"/dev", "/run", "/sys", "/proc"})
        if (plat::path_within(target, area)) return true;
    return false;
}

bool read_number(const std::string& path, std::uint64_t& value) {
    // One read of a few bytes: sysfs gives the whole value at once.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[32];
    ssize_t n;
    while ((n = read(fd, text, sizeof text)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (n <= 0) return false;
    const char* begin = text;
    const char* end = text + n;
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n')) ++begin;
    std::uint64_t v = 0;
    const std::from_chars_result r = std::from_chars(begin, end, v);
    if (r.ec != std::errc{}) return false;
    value = v;
    return true;
}

// The device number that holds the mount's data: the source's device node when it
// is one, else the mount's own number (which for a disk file system is the same).
dev_t source_device(const Mount& m) {
    struct stat st;
    // A guarded mount's source outside /dev may lie on that file system itself.
    if (is_guarded(m) && m.source.compare(0, 5, "/dev/") != 0) return m.devno;
    if (!m.source.empty() && m.source[0] == '/' && stat(m.source.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode))
        return st.st_rdev;
    return m.devno;
}

long size_reads = 0;

std::string sysfs_block(dev_t dev) {
    return "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

}  // namespace

bool is_network(const Mount& m) { return is_network(m.fstype, m.source); }

bool is_guarded(const Mount& m) { return is_guarded(m.fstype, m.source); }

bool is_guarded(const MountTable& table, std::size_t line) {
    return is_guarded(table.fstype(line), table.source(line));
}

void ask_free_space(const char* dir, FreeFigures& r) {
    struct statvfs sv {};
    r.ok = statvfs(dir, &sv) == 0;
    r.error = r.ok ? 0 : errno;
    r.frsize = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    r.blocks = sv.f_blocks;
    r.bfree = sv.f_bfree;
    r.bavail = sv.f_bavail;
    r.files = sv.f_files;
    r.ffree = sv.f_ffree;
    r.readonly = (sv.f_flag & ST_RDONLY) != 0;
}

namespace {

// context: the mount point, a NUL-terminated path. Its free space is asked in the
// same helper: a drive's first reading then needs none of its own.
void look_at_point(const void* context, void* reply) {
    PointReply& r = *static_cast<PointReply*>(reply);
    const char* point = static_cast<const char*>(context);
    struct stat st;
    r.ok = stat(point, &st) == 0;
    r.is_dir = r.ok && S_ISDIR(st.st_mode);
    ask_free_space(point, r.free);
}

// Whether a mount point can stand for a drive: a directory, or one that cannot be
// looked at (the drive then says why when it is read).
bool usable_point(const PointReply& r) { return !r.ok || r.is_dir; }

// The mounts of one file system in the order they are offered the letter, and how far
// the search for the first directory among them has come.
struct Group {
    std::vector<std::size_t> members;  // lines of the table
    std::size_t next = 0;              // the next member to look at
    long leader = -1;                  // the line that stands for the group
    bool settled = false;
    Helper asked;                      // the helper asked about members[0]
    std::shared_ptr<PointReply> reply;  // where its reply goes
};

// The order of the mounts of one file system: those that show all of it (root "/")
// before those that show a directory of it, then the one nearest "/".
bool offered_first(const MountTable& t, std::size_t a, std::size_t b) {
    const bool whole_a = t.root(a) == "/", whole_b = t.root(b) == "/";
    if (whole_a != whole_b) return whole_a;
    const int da = depth(t.target(a)), db = depth(t.target(b));
    return da != db ? da < db : t.target(a) < t.target(b);
}

bool hidden_by(const char* target, const char* fstype, const std::vector<std::string>& patterns) {
    for (const std::string& p : patterns)
        if (fnmatch(p.c_str(), p[0] == '/' ? target : fstype, 0) == 0) return true;
    return false;
}

}  // namespace

std::vector<ChosenDrive> choose_drives(const MountTable& t, const std::vector<std::string>& hide) {
    // Whatever it is (overlay, tmpfs, a disk), the visible mount at "/" is C.
    const long root_line = visible_line(t, "/");
    Mount root;
    root.target = "/";
    if (root_line >= 0) root = t[static_cast<std::size_t>(root_line)];

    std::vector<std::size_t> candidates;  // lines, in mount-point order
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string_view target = t.target(i);
        if (target == "/") continue;
        switch (fs_kind(t.fstype(i))) {
        case FsKind::ram:
            if (system_scratch(target)) continue;
            break;
        case FsKind::data:
            break;
        // Container layers and the like repeat the figures of the disk beneath.
        case FsKind::overlay:
        case FsKind::image:
        case FsKind::pseudo:
            continue;
        }
        if (hidden_by(t.field(t.lines[i].target), t.field(t.lines[i].fstype), hide)) continue;
        // A mount of the root's device is part of C (a bind of a directory on "/",
        // a btrfs subvolume of the root's pool).
        const dev_t dev = t.lines[i].devno;
        if (root_line >= 0 && dev != 0 && dev == root.devno) continue;
        // Out of sight: a later mount at its point or above it hides it, as from df.
        if (covered(t, i)) continue;
        candidates.push_back(i);
    }
    std::sort(candidates.begin(), candidates.end(),
              [&t](std::size_t a, std::size_t b) { return t.target(a) < t.target(b); });

    // One letter per file system: the mounts of one device form a group.
    std::vector<Group> groups;
    std::vector<std::size_t> group_of(candidates.size());
    std::unordered_map<dev_t, std::size_t> group_by_device;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const dev_t dev = t.lines[candidates[i]].devno;
        std::size_t g;
        auto found = dev != 0 ? group_by_device.find(dev) : group_by_device.end();
        if (found != group_by_device.end()) {
            g = found->second;
        } else {
            g = groups.size();
            groups.emplace_back();
            if (dev != 0) group_by_device[dev] = g;
        }
        groups[g].members.push_back(candidates[i]);
        group_of[i] = g;
    }
    for (Group& g : groups)
        std::sort(g.members.begin(), g.members.end(),
                  [&t](std::size_t a, std::size_t b) { return offered_first(t, a, b); });

    auto point = [&t](std::size_t line) { return t.field(t.lines[line].target); };
    auto guarded = [&t](std::size_t line) { return is_guarded(t, line); };

    // The mount points of guarded mounts may hang. Their helpers are asked all at once
    // and not waited for here: such a mount point counts as a directory, and the
    // drive's first reading waits for the rest of the helper's time, under the busy
    // notice that names the drive.
    auto key = [&t](std::size_t line) {
        return mount_key(t.lines[line].id, static_cast<std::uint64_t>(t.lines[line].devno), t.field(t.lines[line].target));
    };
    // One helper process asks them all, each in a thread of its own.
    std::vector<Group*> asking;
    std::vector<const void*> points;
    std::vector<std::uint64_t> keys;
    for (Group& g : groups)
        if (guarded(g.members[0])) {
            asking.push_back(&g);
            points.push_back(point(g.members[0]));
            keys.push_back(key(g.members[0]));
        }
    std::vector<Helper> asked(asking.size());
    std::vector<void*> replies(asking.size());
    for (std::size_t i = 0; i < asking.size(); ++i) {
        asking[i]->reply = std::make_shared<PointReply>();
        replies[i] = asking[i]->reply.get();
    }
    start_helpers_together(look_at_point, points.data(), sizeof(PointReply), keys.data(), asked.data(), asked.size(),
                           replies.data());
    for (std::size_t i = 0; i < asking.size(); ++i) asking[i]->asked = asked[i];

    // The group's leader: its first member that can stand for a drive.
    auto settle = [&](Group& g) {
        while (!g.settled && g.next < g.members.size()) {
            const std::size_t line = g.members[g.next];
            const char* where = point(line);
            PointReply reply{};
            if (g.next == 0 && g.asked.answer == HelperAnswer::pending) {
                reply = PointReply{};
            } else if (guarded(line)) {
                if (ask_helper([where](PointReply& r) { look_at_point(where, &r); }, reply, key(line)) !=
                    HelperAnswer::given)
                    reply = PointReply{};
            } else {
                look_at_point(where, &reply);
            }
            ++g.next;
            if (usable_point(reply)) {
                g.leader = static_cast<long>(line);
                g.settled = true;
            }
        }
        g.settled = true;
    };

    std::vector<ChosenDrive> chosen;
    chosen.push_back({root, Helper{}, nullptr});
    for (std::size_t i = 0; i < candidates.size() && chosen.size() < 24; ++i) {
        Group& g = groups[group_of[i]];
        settle(g);
        if (g.leader != static_cast<long>(candidates[i])) continue;
        ChosenDrive drive{t[candidates[i]], Helper{}, nullptr};
        if (g.members[0] == candidates[i] && g.asked.answer == HelperAnswer::pending) {
            drive.pending = g.asked;
            drive.reply = g.reply;
            g.asked = Helper{};
        }
        chosen.push_back(drive);
    }
    for (Group& g : groups) release_helper(g.asked);
    return chosen;
}

std::vector<Mount> automatic_drives(const MountTable& mounts,
                                    const std::vector<std::string>& hide) {
    std::vector<Mount> out;
    for (ChosenDrive& d : choose_drives(mounts, hide)) {
        release_helper(d.pending);
        out.push_back(d.mount);
    }
    return out;
}

namespace {

bool type_pattern_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("._-+*?[]!^", c) != nullptr;
}

// Whether every "[" of the pattern has its "]" (fnmatch would otherwise take the
// "[" literally, and the pattern would hide less than it says).
bool brackets_closed(const std::string& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
            continue;
        }
        if (p[i] != '[') continue;
        std::size_t j = i + 1;
        if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
        if (j < p.size() && p[j] == ']') ++j;  // a "]" first is part of the set
        while (j < p.size() && p[j] != ']') ++j;
        if (j >= p.size()) return false;
        i = j;
    }
    return true;
}

// The entries of a setting separated by ";", empty ones ("C=/;" or ";;") left out.
std::vector<std::string> setting_entries(const std::string& all) {
    std::vector<std::string> entries;
    for (std::size_t pos = 0; pos <= all.size();) {
        std::size_t end = all.find(';', pos);
        if (end == std::string::npos) end = all.size();
        if (end > pos) entries.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    return entries;
}

}  // namespace

bool parse_hide_setting(const char* text, std::vector<std::string>& patterns,
                        std::string& bad_entry, std::string& reason) {
    patterns.clear();
    const std::string all = text ? text : "";
    for (std::string entry : setting_entries(all)) {
        bad_entry = entry;
        for (unsigned char c : entry) {
            if (c < 0x20 || c == 0x7F) {
                reason = "it holds a control character";
                return false;
            }
        }
        if (entry[0] == '/') {
            while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
            if (entry == "/") {
                reason = "\"/\" is always drive C";
                return false;
            }
        } else if (entry.find('/') != std::string::npos) {
            reason = "a mount point must be an absolute path";
            return false;
        } else {
            for (unsigned char c : entry) {
                if (!type_pattern_char(c)) {
                    reason = "expected a mount point (an absolute path) or a file-system type";
                    return false;
                }
            }
        }
        if (!brackets_closed(entry)) {
            reason = "a \"[\" without its \"]\"";
            return false;
        }
        patterns.push_back(entry);
    }
    if (patterns.empty()) {
        bad_entry = all;
        reason = "it hides nothing";
        return false;
    }
    bad_entry.clear();
    reason.clear();
    return true;
}

bool hidden_by(const Mount& m, const std::vector<std::string>& patterns) {
    return hidden_by(m.target.c_str(), m.fstype.c_str(), patterns);
}

bool parse_drive_setting(const char* text, std::string dirs[26], std::string& bad_entry,
                         std::string& reason) {
    for (int i = 0; i < 26; ++i) dirs[i].clear();
    std::string all = text ? text : "";
    bool any = false;
    for (const std::string& entry : setting_entries(all)) {
        bad_entry = entry;
        char letter = entry[0];
        if (entry.size() < 3 || entry[1] != '=' ||
            !((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
            reason = "expected a drive letter, \"=\" and a directory";
            return false;
        }
        std::string dir = entry.substr(2);
        if (dir[0] != '/') {
            reason = "the directory must be an absolute path";
            return false;
        }
        int index = (letter & ~0x20) - 'A';
        if (!dirs[index].empty()) {
            reason = std::string("drive ") + static_cast<char>('A' + index) + " is given twice";
            return false;
        }
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        dirs[index] = dir;
        any = true;
    }
    if (!any) {
        bad_entry = all;
        reason = "it maps no drive";
        return false;
    }
    bad_entry.clear();
    reason.clear();
    return true;
}

long device_size_reads() { return size_reads; }

plat::DriveKind drive_kind_of(const Mount& m) {
    if (is_network(m)) return plat::DriveKind::network;
    if (fs_kind(m.fstype) == FsKind::ram) return plat::DriveKind::ram;
    return plat::DriveKind::local;
}

plat::DeviceParams device_params_of(const Mount& m) {
    switch (drive_kind_of(m)) {
    case plat::DriveKind::network: return {true, plat::DOS_ERROR_NETWORK, 0};
    case plat::DriveKind::ram: return {true, plat::DOS_ERROR_RAM_DRIVE, 0};
    case plat::DriveKind::local: break;
    }
    std::string sys = sysfs_block(source_device(m));
    std::uint64_t size512 = 0;
    ++size_reads;
    // Overlay, FUSE, ZFS and the like have an anonymous device number without a disk.
    if (!read_number(sys + "/size", size512)) return {true, 3, 0};
    // In the 512-byte sectors of the free-space reply, whatever the device's logical
    // block size: sectors times bytes per sector is then the device's size in bytes.
    return {false, 0, size512};
}

std::string label_from_device(const char* device) {
    blkid_probe probe = blkid_new_probe_from_filename(device);
    if (!probe) return {};
    std::string label;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    const char* value = nullptr;
    std::size_t len = 0;
    if (blkid_do_safeprobe(probe) == 0 &&
        blkid_probe_lookup_value(probe, "LABEL", &value, &len) == 0 && value)
        label = value;
    blkid_free_probe(probe);
    return label;
}

std::string read_label(const std::string& dir, const Mount& m) {
    // A RAM file system (tmpfs, ramfs) keeps no label: there is nothing to ask it for.
    if (fs_kind(m.fstype) == FsKind::ram) return {};
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        char buffer[FSLABEL_MAX + 1] = {};
        int r = ioctl(fd, FS_IOC_GETFSLABEL, buffer);
        close(fd);
        // The file system answered: an empty label is no label, not a question for blkid.
        if (r == 0) return std::string(buffer, strnlen(buffer, FSLABEL_MAX));
    }
    if (is_network(m)) return {};
    struct stat st;
    if (!m.source.empty() && m.source[0] == '/' && stat(m.source.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode))
        return label_from_device(m.source.c_str());
    return {};
}

std::string dos_label(const std::string& utf8) {
    std::string cp;
    for (std::size_t i = 0; i < utf8.size() && cp.size() < 11;) {
        const plat::Utf8Char u = plat::decode_utf8(utf8.data() + i, utf8.size() - i);
        // A byte that starts no valid sequence reads as U+FFFD, which has no glyph.
        const char32_t c = u.length == 0 ? 0xFFFD : u.code;
        i += u.length == 0 ? 1 : u.length;
        int b = plat::unicode_to_cp437(c);
        // Control bytes would draw as symbols or break a line of the store file.
        cp.push_back(b < 0x20 ? '?' : static_cast<char>(b));
    }
    // DOS pads labels with blanks; its find-first gives them back without.
    while (!cp.empty() && cp.back() == ' ') cp.pop_back();
    if (cp.size() > 8) cp.insert(cp.begin() + 8, '.');
    return cp;
}

}  // namespace host
