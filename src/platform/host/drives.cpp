// DOS drive letters on Linux: the mapping, the current drive and directory, free
// space, device parameters, the volume label and the critical error.
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/host.h"
#include "platform/host/mountinfo.h"
#include "platform/platform.h"

namespace host {

int critical_drive = 0;

namespace {

constexpr int LETTERS = 26;
constexpr int DRIVE_C = 2;

struct Drive {
    bool        mapped = false;
    bool        automatic = false;  // from the mount table, not from VOLTALLY_DRIVES
    std::string dir;                // the mapped directory
    std::string cwd;                // its current directory while another drive is current
};

Drive drives[LETTERS];
int current = DRIVE_C;
int logical_drives = 3;
plat::CriticalErrorHandler handler = nullptr;

std::string working_directory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return {};
    return buffer;
}

std::string canonical(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return path;
    return buffer;
}

bool path_within(const std::string& path, const std::string& base) {
    if (base == "/") return !path.empty() && path[0] == '/';
    if (path.compare(0, base.size(), base) != 0) return false;
    return path.size() == base.size() || path[base.size()] == '/';
}

// The mapped drive (0 = A) whose directory is the longest prefix of path, or -1.
int longest_match(const std::string& path) {
    int best = -1;
    for (int d = 0; d < LETTERS; ++d) {
        if (!drives[d].mapped || !path_within(path, drives[d].dir)) continue;
        if (best < 0 || drives[d].dir.size() > drives[best].dir.size()) best = d;
    }
    return best;
}

[[noreturn]] void bad_setting(const std::string& entry, const std::string& reason) {
    std::fprintf(stderr, "voltally: VOLTALLY_DRIVES: bad entry \"%s\": %s\n", entry.c_str(),
                 reason.c_str());
    std::exit(2);
}

// Asks whether drive d (0 = A) can be used now, and if so gives its statvfs figures
// and the mount that holds it (m stays empty when the table cannot be read).
bool probe(int d, struct statvfs& sv, Mount& m) {
    const Drive& drive = drives[d];
    std::vector<Mount> mounts;
    bool have_table = read_mount_table(mountinfo_path.c_str(), mounts);
    m = Mount{};
    if (have_table) {
        if (drive.automatic) {
            // The mount of an automatic letter is its medium: once it is gone, statvfs
            // would report the file system underneath.
            // "/" cannot go away; in a chroot the mount table may not list it at all.
            const Mount* at = mount_at(mounts, drive.dir);
            if (!at && drive.dir != "/") return false;
            if (at) m = *at;
        } else {
            std::string path = canonical(drive.dir);
            if (!mount_at(mounts, path) && fstab_names_mount_point(fstab_path.c_str(), path))
                return false;
            if (const Mount* holder = mount_holding(mounts, path)) m = *holder;
        }
    }
    // Every failure of the query (missing directory, EIO, ENOMEDIUM, ESTALE, ENOTCONN,
    // EACCES, ...) means the drive cannot answer now.
    return statvfs(drive.dir.c_str(), &sv) == 0;
}

// Probes drive d (0 = A) until it answers, raising the critical error between tries;
// false when the handler does not answer retry or none is installed.
bool probe_ready(int d, struct statvfs& sv, Mount& m) {
    while (!probe(d, sv, m))
        if (!raise_critical_error(d + 1)) return false;
    return true;
}

bool mapped(int d) { return d >= 0 && d < LETTERS && drives[d].mapped; }

}  // namespace

void init_drives() {
    for (Drive& d : drives) d = Drive{};
    const char* setting = std::getenv("VOLTALLY_DRIVES");
    if (setting && *setting) {
        std::string dirs[LETTERS], entry, reason;
        if (!parse_drive_setting(setting, dirs, entry, reason)) bad_setting(entry, reason);
        for (int d = 0; d < LETTERS; ++d) {
            if (dirs[d].empty()) continue;
            drives[d].mapped = true;
            drives[d].dir = canonical(dirs[d]);
        }
    } else {
        std::vector<Mount> mounts;
        std::vector<Mount> chosen;
        if (read_mount_table(mountinfo_path.c_str(), mounts)) chosen = automatic_drives(mounts);
        if (chosen.empty()) {
            chosen.push_back(Mount{});
            chosen.back().target = "/";
        }
        for (std::size_t i = 0; i < chosen.size() && DRIVE_C + i < LETTERS; ++i) {
            Drive& d = drives[DRIVE_C + i];
            d.mapped = true;
            d.automatic = true;
            d.dir = chosen[i].target;
        }
    }
    logical_drives = 0;
    for (int d = 0; d < LETTERS; ++d) {
        if (!drives[d].mapped) continue;
        logical_drives = d + 1;
        drives[d].cwd = drives[d].dir;
    }
    std::string cwd = working_directory();
    int holder = longest_match(cwd);
    current = holder >= 0 ? holder : DRIVE_C;
    if (holder >= 0) drives[holder].cwd = cwd;
    critical_drive = 0;
}

std::string drive_directory(int drive) {
    if (!mapped(drive)) return {};
    if (drive == current) {
        std::string cwd = working_directory();
        if (!cwd.empty()) return cwd;
    }
    return drives[drive].cwd;
}

std::string drive_mapping(int drive) { return mapped(drive) ? drives[drive].dir : std::string(); }

int drive_of_path(const char* path) {
    std::string full = path ? path : "";
    if (full.empty() || full[0] != '/') full = working_directory() + "/" + full;
    int d = longest_match(full);
    return (d >= 0 ? d : current) + 1;
}

bool raise_critical_error(int drive) {
    if (!handler) return false;
    critical_drive = drive;
    int answer = handler(0);  // ax bit 15 clear: a disk
    critical_drive = 0;
    return answer == 1;
}

}  // namespace host

namespace plat {

int current_drive() { return host::current; }

int select_drive(int drive) {
    using namespace host;
    if (mapped(drive) && drive != current) {
        std::string here = working_directory();
        Drive& target = drives[drive];
        // The drive's remembered directory first; if it went away, its mapped root.
        bool entered = chdir(target.cwd.c_str()) == 0;
        if (!entered && chdir(target.dir.c_str()) == 0) {
            target.cwd = target.dir;
            entered = true;
        }
        if (entered) {
            if (!here.empty()) drives[current].cwd = here;
            current = drive;
        }
    }
    return logical_drives;
}

DiskFree get_disk_free(int drive) {
    const DiskFree invalid{INVALID_DRIVE, 0, 0, 0};
    if (drive == 0) drive = host::current + 1;  // as in DOS: 0 is the default drive
    if (!host::mapped(drive - 1)) return invalid;
    struct statvfs sv;
    host::Mount m;
    if (!host::probe_ready(drive - 1, sv, m)) return invalid;
    return host::disk_free_from_statvfs(sv.f_frsize ? sv.f_frsize : sv.f_bsize, sv.f_blocks,
                                        sv.f_bavail);
}

DeviceParams get_device_params(int drive) {
    if (drive == 0) drive = host::current + 1;
    // DOS answers an unknown drive with error 0Fh.
    if (!host::mapped(drive - 1)) return {true, 15, 0};
    struct statvfs sv;
    host::Mount m;
    // Error 2 is the critical-error code that the extended window calls DriveNotReady.
    if (!host::probe_ready(drive - 1, sv, m)) return {true, 2, 0};
    if (m.target.empty()) return {true, 3, 0};
    return host::device_params_of(m);
}

bool find_first(const char* pattern, unsigned attributes, char name[13]) {
    if (!pattern) return false;
    int drive = -1;
    const char* rest = pattern;
    char letter = pattern[0];
    if (((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
        pattern[1] == ':') {
        drive = (letter & ~0x20) - 'A';
        rest = pattern + 2;
        if (!host::mapped(drive)) return false;
    }
    if (attributes & ATTR_VOLUME) {
        // The label belongs to the drive, whatever the rest of the pattern says.
        int d = drive >= 0 ? drive : host::current;
        if (!host::mapped(d)) return false;
        struct statvfs sv;
        host::Mount m;
        if (!host::probe_ready(d, sv, m)) return false;
        std::string label = host::dos_label(host::read_label(host::drives[d].dir, m));
        if (label.empty()) return false;
        std::snprintf(name, 13, "%s", label.c_str());
        return true;
    }
    if (drive < 0) return find_first_file(pattern, attributes, name);
    // "X:NAME" is NAME in drive X's current directory, "X:/NAME" is below its root.
    std::string base = (*rest == '/' || *rest == '\\') ? host::drives[drive].dir
                                                       : host::drive_directory(drive) + "/";
    return find_first_file((base + rest).c_str(), attributes, name);
}

bool get_current_dir(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    return getcwd(buffer, size) != nullptr;
}

void set_critical_error_handler(CriticalErrorHandler installed) { host::handler = installed; }

}  // namespace plat
