// What a file system is by its type and source: data, RAM, overlay, image or pseudo,
// on the network, and whether a call on it may never return.
#include "platform/host/fs_types.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace host {

namespace {

// The kernel's pseudo file systems and the FUSE servers that show no storage of their
// own: no drive (sorted, for the binary search).
constexpr std::string_view PSEUDO_TYPES[] = {
    "anon_inodefs", "apparmorfs", "autofs", "bdev", "binder", "binfmt_misc", "bpf",
    "cgroup", "cgroup2", "configfs", "cpuset", "debugfs", "devfs", "devpts", "devtmpfs",
    "dlmfs", "dmabuf", "drm", "efivarfs", "fuse", "fuse.archivemount", "fuse.avfsd",
    "fuse.dumpfs", "fuse.encfs", "fuse.gvfs-fuse-daemon", "fuse.gvfsd-fuse", "fuse.lxcfs",
    "fuse.rofiles-fuse", "fuse.vmware-vmblock", "fuse.xwmfs", "fusectl", "hugetlbfs",
    "ipathfs", "mqueue", "nfsd", "none", "nsfs", "overlay", "pidfs", "pipefs", "proc",
    "pstore", "ramfs", "resctrl", "rootfs", "rpc_pipefs", "securityfs", "selinuxfs",
    "smackfs", "sockfs", "spufs", "sysfs", "tmpfs", "tracefs", "vboxsf",
};
static_assert(std::is_sorted(std::begin(PSEUDO_TYPES), std::end(PSEUDO_TYPES)));

// File systems that keep their data on this machine, whatever their source says
// (sorted, for the binary search).
constexpr std::string_view LOCAL_TYPES[] = {
    "autofs", "binfmt_misc", "bpf", "btrfs", "cgroup", "cgroup2", "configfs", "debugfs",
    "devpts", "devtmpfs", "efivarfs", "erofs", "exfat", "ext2", "ext3", "ext4", "f2fs",
    "fusectl", "hugetlbfs", "iso9660", "mqueue", "msdos", "nsfs", "ntfs", "ntfs3", "overlay",
    "proc", "pstore", "ramfs", "securityfs", "selinuxfs", "smackfs", "squashfs", "sysfs",
    "tmpfs", "tracefs", "udf", "vfat", "xfs", "zfs",
};
static_assert(std::is_sorted(std::begin(LOCAL_TYPES), std::end(LOCAL_TYPES)));

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

FsKind fs_kind(std::string_view fstype) {
    if (fstype == "tmpfs" || fstype == "ramfs") return FsKind::ram;
    if (fstype == "overlay") return FsKind::overlay;
    // Read-only images (snaps, live media, container layers) are packaging, not storage.
    if (fstype == "squashfs" || fstype == "erofs" || fstype == "cramfs") return FsKind::image;
    if (std::binary_search(std::begin(PSEUDO_TYPES), std::end(PSEUDO_TYPES), fstype))
        return FsKind::pseudo;
    return FsKind::data;
}

bool is_network(std::string_view fstype, std::string_view source) {
    // Most mounts are of a local type, and none of those is a network one: asked first.
    if (std::binary_search(std::begin(LOCAL_TYPES), std::end(LOCAL_TYPES), fstype)) return false;
    for (std::string_view type : {"cifs", "smb3", "smbfs", "afs", "ncpfs", "glusterfs",
                                  "fuse.curlftpfs", "fuse.sshfs",
                                  // cluster and web file systems
                                  "ceph", "lustre", "davfs", "coda", "beegfs", "gpfs", "orangefs"})
        if (fstype == type) return true;
    if (starts_with(fstype, "nfs") || starts_with(fstype, "9p")) return true;
    // The source's form decides only for types not known to be local.
    if (starts_with(source, "//")) return true;
    // "server:/export": a host name and a colon before any slash.
    const std::size_t colon = source.find(':');
    return colon != std::string_view::npos && colon > 0 && source.find('/') > colon;
}

bool is_guarded(std::string_view fstype, std::string_view source) {
    return is_network(fstype, source) || fstype == "fuse" || fstype == "fuseblk" ||
           starts_with(fstype, "fuse.");
}

}  // namespace host
