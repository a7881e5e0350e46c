// listmount(2) and statmount(2) through syscall(2): the C library of the build has no
// wrappers, and the structures are declared here as the kernel's interface fixes them
// (include/uapi/linux/mount.h).
#include "platform/host/kernel_mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/mountinfo.h"

namespace host {

namespace {

#ifndef SYS_statmount
constexpr long SYS_statmount = 457;
#endif
#ifndef SYS_listmount
constexpr long SYS_listmount = 458;
#endif

constexpr std::uint64_t LSMT_ROOT = ~std::uint64_t(0);  // every mount of the namespace
constexpr unsigned MASK_STATX_MNT_ID_UNIQUE = 0x00004000U;

constexpr std::uint64_t SM_SB_BASIC = 0x1, SM_MNT_BASIC = 0x2, SM_MNT_ROOT = 0x8,
                        SM_MNT_POINT = 0x10, SM_FS_TYPE = 0x20, SM_FS_SUBTYPE = 0x100,
                        SM_SB_SOURCE = 0x200;
constexpr std::uint64_t SM_ALL = SM_SB_BASIC | SM_MNT_BASIC | SM_MNT_ROOT | SM_MNT_POINT |
                                 SM_FS_TYPE | SM_FS_SUBTYPE | SM_SB_SOURCE;

struct MntIdReq {
    std::uint32_t size;
    std::uint32_t spare;
    std::uint64_t mnt_id;
    std::uint64_t param;
};

// The fixed part of struct statmount; its strings follow it, at the offsets given
// from the start of str (at byte 512).
struct StatMount {
    std::uint32_t size, mnt_opts;
    std::uint64_t mask;
    std::uint32_t sb_dev_major, sb_dev_minor;
    std::uint64_t sb_magic;
    std::uint32_t sb_flags, fs_type;
    std::uint64_t mnt_id, mnt_parent_id;
    std::uint32_t mnt_id_old, mnt_parent_id_old;
    std::uint64_t mnt_attr, mnt_propagation, mnt_peer_group, mnt_master, propagate_from;
    std::uint32_t mnt_root, mnt_point;
    std::uint64_t mnt_ns_id;
    std::uint32_t fs_subtype, sb_source;
};
constexpr std::size_t STRINGS_AT = 512;
static_assert(offsetof(StatMount, fs_type) == 36 && offsetof(StatMount, mnt_root) == 104 &&
              offsetof(StatMount, sb_source) == 124);

// One statmount reply, grown for long strings.
struct Reply {
    std::vector<char> bytes = std::vector<char>(4096);
    const StatMount& head() const { return *reinterpret_cast<const StatMount*>(bytes.data()); }
    const char* text(std::uint32_t offset) const { return bytes.data() + STRINGS_AT + offset; }
};

// statmount of the mount with the unique id; errno as the call leaves it on failure.
bool ask_mount(std::uint64_t id, std::uint64_t mask, Reply& reply) {
    for (;;) {
        MntIdReq req{24, 0, id, mask};
        const long rc = syscall(SYS_statmount, &req, reply.bytes.data(), reply.bytes.size(), 0);
        if (rc == 0) return true;
        if (errno != EOVERFLOW || reply.bytes.size() >= (std::size_t(1) << 24)) return false;
        reply.bytes.resize(reply.bytes.size() * 2);
    }
}

// The reply's string, "" when the kernel gave none.
std::string text_of(const Reply& r, std::uint64_t flag, std::uint32_t offset) {
    return (r.head().mask & flag) ? std::string(r.text(offset)) : std::string();
}

// The mount as the mountinfo line would show it: its type with the subtype after a dot
// ("fuse.sshfs").
Mount mount_of(const Reply& r) {
    const StatMount& h = r.head();
    Mount m;
    m.id = static_cast<int>(h.mnt_id_old);
    m.devno = makedev(h.sb_dev_major, h.sb_dev_minor);
    m.root = text_of(r, SM_MNT_ROOT, h.mnt_root);
    m.target = text_of(r, SM_MNT_POINT, h.mnt_point);
    m.fstype = text_of(r, SM_FS_TYPE, h.fs_type);
    const std::string subtype = text_of(r, SM_FS_SUBTYPE, h.fs_subtype);
    if (!subtype.empty()) m.fstype += "." + subtype;
    m.source = text_of(r, SM_SB_SOURCE, h.sb_source);
    return m;
}

bool has_all(const Reply& r) { return (r.head().mask & SM_ALL) == SM_ALL; }

// The magic numbers (linux/magic.h) of local file systems whose types is_network never
// counts as network ones: their texts need not be asked. Every other mount is asked
// its type and source, which decide as they do for the text table.
constexpr std::uint64_t LOCAL_MAGICS[] = {
    0x01021994,   // tmpfs
    0x1373,       // devfs
    0x1cd1,       // devpts
    0x27e0eb,     // cgroup
    0x42494e4d,   // binfmt_misc
    0x43415d53,   // smackfs
    0x4d44,       // msdos/vfat
    0x5346544e,   // ntfs
    0x58465342,   // xfs
    0x62656572,   // sysfs
    0x63677270,   // cgroup2
    0x64626720,   // debugfs
    0x6165676c,   // pstore
    0x73636673,   // securityfs
    0x73717368,   // squashfs
    0x74726163,   // tracefs
    0x794c7630,   // overlay
    0x858458f6,   // ramfs
    0x958458f6,   // hugetlbfs
    0x9fa0,       // proc
    0xcafe4a11,   // bpf
    0xde5e81e4,   // efivarfs
    0xef53,       // ext2, ext3, ext4
    0xe0f5e1e2,   // erofs
    0xf2f52010,   // f2fs
    0xf97cff8c,   // selinuxfs
    0x2011bab0,   // exfat
    0x6e736673,   // nsfs
    0x9123683e,   // btrfs
    0x19800202,   // mqueue
    0x62656570,   // configfs
    0x0187,       // autofs
    0x65735543,   // fusectl
    0x2fc12fc1,   // zfs
    0x9660,       // iso9660
    0x15013346,   // udf
};

bool local_magic(std::uint64_t magic) {
    for (std::uint64_t m : LOCAL_MAGICS)
        if (m == magic) return true;
    return false;
}

// The unique id of the mount holding path, without automounting or asking a server.
bool mount_id_of(const char* path, std::uint64_t& id) {
    struct statx stx {};
    if (statx(AT_FDCWD, path, AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, MASK_STATX_MNT_ID_UNIQUE, &stx) != 0)
        return false;
    if ((stx.stx_mask & MASK_STATX_MNT_ID_UNIQUE) == 0) return false;
    id = stx.stx_mnt_id;
    return true;
}

}  // namespace

long count_mounts(long limit) {
    if (limit <= 0) return 0;
    std::vector<std::uint64_t> ids(static_cast<std::size_t>(limit));
    MntIdReq req{24, 0, LSMT_ROOT, 0};
    return syscall(SYS_listmount, &req, ids.data(), ids.size(), 0);
}

bool read_guarded_mounts(MountTable& table) {
    table = MountTable{};
    // The root first: it also tells whether the kernel has what is needed.
    std::uint64_t root_id = 0;
    Reply reply;
    if (!mount_id_of("/", root_id) || !ask_mount(root_id, SM_ALL, reply)) return false;
    // A kernel before the source string (6.13) leaves it out of the mask.
    if ((reply.head().mask & SM_SB_SOURCE) == 0 || !add_mount(table, mount_of(reply))) return false;

    std::vector<std::uint64_t> ids(1024);
    std::uint64_t last = 0;
    for (;;) {
        MntIdReq req{24, 0, LSMT_ROOT, last};
        const long n = syscall(SYS_listmount, &req, ids.data(), ids.size(), 0);
        if (n < 0) return false;
        for (long i = 0; i < n; ++i) {
            const std::uint64_t id = ids[static_cast<std::size_t>(i)];
            if (id == root_id) continue;
            // The magic number alone first: asking no texts costs the kernel half.
            if (!ask_mount(id, SM_SB_BASIC, reply)) {
                if (errno == ENOENT) continue;  // unmounted since the listing
                return false;
            }
            if (local_magic(reply.head().sb_magic)) continue;
            if (!ask_mount(id, SM_ALL, reply)) {
                if (errno == ENOENT) continue;
                return false;
            }
            const std::string type = text_of(reply, SM_FS_TYPE, reply.head().fs_type);
            const std::string source = text_of(reply, SM_SB_SOURCE, reply.head().sb_source);
            if (!is_guarded(type, source)) continue;
            if (!has_all(reply) && (reply.head().mask & SM_MNT_POINT) == 0) return false;
            if (!add_mount(table, mount_of(reply))) return false;
        }
        if (static_cast<std::size_t>(n) < ids.size()) break;
        last = ids.back();
    }
    return true;
}

long add_holding_mount(MountTable& table, const std::string& dir) {
    std::string path = dir;
    std::uint64_t id = 0;
    while (!mount_id_of(path.c_str(), id)) {
        if (path == "/" || path.empty() || path[0] != '/') return -1;
        const std::size_t slash = path.rfind('/');
        path.erase(slash == 0 ? 1 : slash);
    }
    Reply reply;
    if (!ask_mount(id, SM_ALL, reply) || (reply.head().mask & SM_MNT_POINT) == 0) return -1;
    const Mount m = mount_of(reply);
    // Already in the table (two drives on one mount): that line.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table.lines[i].id == m.id && table.target(i) == m.target) return static_cast<long>(i);
    if (!add_mount(table, m)) return -1;
    return static_cast<long>(table.size() - 1);
}

}  // namespace host
