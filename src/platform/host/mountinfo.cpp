// Mount table reading with libmount, drive-letter choice, and the figures of a mount.
#include "platform/host/mountinfo.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <libmount/libmount.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/cp437.h"

namespace host {

std::string mountinfo_path = "/proc/self/mountinfo";
std::string fstab_path = "/etc/fstab";

namespace {

std::string text_or_empty(const char* s) { return s ? s : ""; }

// Whether path is base or lies below it, counting whole path elements only.
bool path_within(const std::string& path, const std::string& base) {
    if (base == "/") return !path.empty() && path[0] == '/';
    if (path.compare(0, base.size(), base) != 0) return false;
    return path.size() == base.size() || path[base.size()] == '/';
}

int depth(const std::string& path) {
    if (path == "/") return 0;
    return static_cast<int>(std::count(path.begin(), path.end(), '/'));
}

// The system's own scratch areas: a RAM file system there holds no user data.
bool system_scratch(const std::string& target) {
    for (const char* area : {"/dev", "/run", "/sys", "/proc"})
        if (path_within(target, area)) return true;
    return false;
}

bool read_number(const std::string& path, std::uint64_t& value) {
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    unsigned long long v = 0;
    bool ok = std::fscanf(f, "%llu", &v) == 1;
    std::fclose(f);
    if (ok) value = v;
    return ok;
}

// The device number that holds the mount's data: the source's device node when it
// is one, else the mount's own number (which for a disk file system is the same).
dev_t source_device(const Mount& m) {
    struct stat st;
    if (!m.source.empty() && m.source[0] == '/' && stat(m.source.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode))
        return st.st_rdev;
    return m.devno;
}

std::string sysfs_block(dev_t dev) {
    return "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

// UTF-8 into code points; a byte that does not start a valid sequence reads as U+FFFD.
std::vector<char32_t> decode_utf8(const std::string& s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                  : (c & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

bool read_mount_table(const char* path, std::vector<Mount>& mounts) {
    mounts.clear();
    libmnt_table* table = mnt_new_table();
    if (!table) return false;
    if (mnt_table_parse_file(table, path) != 0) {
        mnt_unref_table(table);
        return false;
    }
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (it && mnt_table_next_fs(table, it, &fs) == 0) {
        Mount m;
        m.id = mnt_fs_get_id(fs);
        m.devno = mnt_fs_get_devno(fs);
        m.root = text_or_empty(mnt_fs_get_root(fs));
        m.target = text_or_empty(mnt_fs_get_target(fs));
        m.fstype = text_or_empty(mnt_fs_get_fstype(fs));
        m.source = text_or_empty(mnt_fs_get_source(fs));
        if (!m.target.empty()) mounts.push_back(std::move(m));
    }
    mnt_free_iter(it);
    mnt_unref_table(table);
    return true;
}

FsKind fs_kind(const std::string& fstype) {
    if (fstype == "tmpfs" || fstype == "ramfs") return FsKind::ram;
    if (fstype == "overlay") return FsKind::overlay;
    // Read-only images (snaps, live media, container layers) are packaging, not storage.
    if (fstype == "squashfs" || fstype == "erofs" || fstype == "cramfs") return FsKind::image;
    if (mnt_fstype_is_pseudofs(fstype.c_str())) return FsKind::pseudo;
    return FsKind::data;
}

bool is_network(const Mount& m) {
    if (mnt_fstype_is_netfs(m.fstype.c_str())) return true;
    const std::string& s = m.source;
    if (s.compare(0, 2, "//") == 0) return true;
    // "server:/export": a host name and a colon before any slash.
    std::size_t colon = s.find(':');
    return colon != std::string::npos && colon > 0 && s.find('/') > colon;
}

std::vector<Mount> automatic_drives(const std::vector<Mount>& mounts) {
    // A mount that a later one at the same point covers is out of sight.
    std::map<std::string, std::size_t> top;
    for (std::size_t i = 0; i < mounts.size(); ++i) top[mounts[i].target] = i;

    Mount root;
    root.target = "/";
    std::vector<Mount> others;
    for (const auto& [target, index] : top) {
        const Mount& m = mounts[index];
        if (target == "/") {
            root = m;  // whatever it is (overlay, tmpfs, a disk), "/" is C
            continue;
        }
        switch (fs_kind(m.fstype)) {
        case FsKind::ram:
            if (system_scratch(target)) continue;
            break;
        case FsKind::overlay:
        case FsKind::data:
            break;
        case FsKind::image:
        case FsKind::pseudo:
            continue;
        }
        // Container engines bind single files (hostname, resolv.conf): no drive. A
        // network mount is not asked, as a dead server would hang the start.
        struct stat st;
        if (!is_network(m) && stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) continue;
        others.push_back(m);
    }

    // One letter per file system: of mounts showing the same directory of the same
    // device (bind mounts), the one nearest "/" stays; "/" itself always stays.
    std::vector<Mount> kept;
    for (const Mount& m : others) {
        if (m.devno == root.devno && m.root == root.root && root.id != 0) continue;
        bool better_exists = false;
        for (const Mount& o : others) {
            if (&o == &m || o.devno != m.devno || o.root != m.root) continue;
            int dm = depth(m.target), d_o = depth(o.target);
            if (d_o < dm || (d_o == dm && o.target < m.target)) better_exists = true;
        }
        if (!better_exists) kept.push_back(m);
    }
    // `top` iterated in target order, so kept is already in mount-point order.
    std::vector<Mount> drives;
    drives.push_back(root);
    for (const Mount& m : kept) {
        if (drives.size() == 24) break;  // C..Z
        drives.push_back(m);
    }
    return drives;
}

bool parse_drive_setting(const char* text, std::string dirs[26], std::string& bad_entry,
                         std::string& reason) {
    for (int i = 0; i < 26; ++i) dirs[i].clear();
    std::string all = text ? text : "";
    bool any = false;
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t end = all.find(';', pos);
        if (end == std::string::npos) end = all.size();
        std::string entry = all.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) continue;  // "C=/;" or ";;": nothing to map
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

const Mount* mount_holding(const std::vector<Mount>& mounts, const std::string& path) {
    const Mount* best = nullptr;
    for (const Mount& m : mounts) {
        if (!path_within(path, m.target)) continue;
        if (!best || m.target.size() >= best->target.size()) best = &m;
    }
    return best;
}

const Mount* mount_at(const std::vector<Mount>& mounts, const std::string& target) {
    const Mount* found = nullptr;
    for (const Mount& m : mounts)
        if (m.target == target) found = &m;
    return found;
}

bool fstab_names_mount_point(const char* fstab, const std::string& dir) {
    libmnt_table* table = mnt_new_table();
    if (!table) return false;
    bool named = false;
    if (mnt_table_parse_fstab(table, fstab) == 0) {
        libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
        libmnt_fs* fs = nullptr;
        while (it && mnt_table_next_fs(table, it, &fs) == 0) {
            if (mnt_fs_is_swaparea(fs)) continue;
            const char* target = mnt_fs_get_target(fs);
            if (!target) continue;
            std::string t = target;
            while (t.size() > 1 && t.back() == '/') t.pop_back();
            if (t == dir) named = true;
        }
        mnt_free_iter(it);
    }
    mnt_unref_table(table);
    return named;
}

plat::DiskFree disk_free_from_statvfs(std::uint64_t frsize, std::uint64_t blocks,
                                      std::uint64_t bavail) {
    std::uint64_t bytes_per_sector = 512, sectors_per_cluster = 1;
    if (frsize >= 512 && frsize % 512 == 0)
        sectors_per_cluster = frsize / 512;
    else if (frsize != 0)
        bytes_per_sector = frsize;
    // The reply's cluster counts are 32-bit. A file system of more than 0xFFFFFFFE
    // fragments (16 TiB at 4 KiB) is described with larger clusters, doubling until the
    // count fits; capacity stays exact when the fragment count divides evenly, and
    // otherwise drops less than one cluster.
    while (blocks > 0xFFFFFFFEu) {
        sectors_per_cluster *= 2;
        blocks /= 2;
        bavail /= 2;
    }
    if (bavail > 0xFFFFFFFEu) bavail = 0xFFFFFFFEu;
    return plat::DiskFree{static_cast<std::uint32_t>(sectors_per_cluster),
                          static_cast<std::uint32_t>(bavail),
                          static_cast<std::uint32_t>(bytes_per_sector),
                          static_cast<std::uint32_t>(blocks)};
}

plat::DeviceParams device_params_of(const Mount& m) {
    if (is_network(m)) return {true, 1, 0};
    if (fs_kind(m.fstype) == FsKind::ram) return {true, 5, 0};
    std::string sys = sysfs_block(source_device(m));
    std::uint64_t size512 = 0;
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
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        char buffer[FSLABEL_MAX + 1] = {};
        int r = ioctl(fd, FS_IOC_GETFSLABEL, buffer);
        close(fd);
        // The file system answered: an empty label is no label, not a question for blkid.
        if (r == 0) return std::string(buffer, strnlen(buffer, FSLABEL_MAX));
    }
    if (is_network(m) || fs_kind(m.fstype) == FsKind::ram) return {};
    struct stat st;
    if (!m.source.empty() && m.source[0] == '/' && stat(m.source.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode))
        return label_from_device(m.source.c_str());
    return {};
}

std::string dos_label(const std::string& utf8) {
    std::string cp;
    for (char32_t c : decode_utf8(utf8)) {
        if (cp.size() == 11) break;
        int b = plat::unicode_to_cp437(c);
        // Control bytes would draw as symbols or break a line of the store file.
        cp.push_back(b < 0x20 ? '?' : static_cast<char>(b));
    }
    // DOS pads labels with blanks; its find-first gives them back without.
    while (!cp.empty() && cp.back() == ' ') cp.pop_back();
    if (cp.size() > 8) cp.insert(8, ".");
    return cp;
}

}  // namespace host
