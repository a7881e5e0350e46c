// Fuzz target: any bytes as the mount table (/proc/self/mountinfo) and as fstab. The
// automatic drive letters go to "/" first, then at most 23 more distinct mount
// points, never to a pseudo file system or an image; every mount point resolves to
// a mount at that point.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/mountinfo.h"

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// One file in memory that every input overwrites, named through /proc.
const std::string& table_file() {
    static const std::string path = [] {
        const int fd = memfd_create("mount-table", MFD_CLOEXEC);
        check(fd >= 0, "memfd_create failed");
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

void replace_contents(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(table_file().c_str(), "wb");
    check(f != nullptr, "cannot open the table file");
    if (size != 0) check(std::fwrite(data, 1, size, f) == size, "short write of the table");
    std::fclose(f);
}

void check_mapping(const std::vector<host::Mount>& mounts) {
    const std::vector<host::Mount> drives = host::automatic_drives(mounts);
    check(!drives.empty() && drives[0].target == "/", "drive C is not \"/\"");
    check(drives.size() <= 24, "more automatic drives than C..Z");
    std::set<std::string> targets;
    std::set<std::pair<dev_t, std::string>> shown;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const host::Mount& d = drives[i];
        check(targets.insert(d.target).second, "two letters for one mount point");
        if (i == 0) continue;
        check(shown.insert({d.devno, d.root}).second, "two letters for one directory of one device");
        const host::FsKind kind = host::fs_kind(d.fstype);
        check(kind != host::FsKind::pseudo && kind != host::FsKind::image, "a letter for a pseudo file system or image");
        check(i == 1 || drives[i - 1].target < d.target, "letters out of mount-point order");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    replace_contents(data, size);
    std::vector<host::Mount> mounts;
    if (host::read_mount_table(table_file().c_str(), mounts)) {
        check_mapping(mounts);
        for (const host::Mount& m : mounts) {
            const host::Mount* at = host::mount_at(mounts, m.target);
            check(at != nullptr && at->target == m.target, "a mount point without its mount");
            if (!m.target.empty() && m.target[0] == '/') {
                const host::Mount* holder = host::mount_holding(mounts, m.target);
                check(holder != nullptr && holder->target == m.target, "a mount point held by another mount");
            }
            const std::string label = host::dos_label(m.source);
            check(label.size() <= 12, "a DOS label beyond 8.3");
            for (char c : label) check(static_cast<unsigned char>(c) >= 0x20, "a control byte in a DOS label");
            static_cast<void>(host::is_network(m));
        }
    }
    static_cast<void>(host::fstab_names_mount_point(table_file().c_str(), "/"));
    return 0;
}
