// DOS drive letters on Linux: the mapping, the current drive and directory, free
// space, device parameters, the volume label and the critical error. The mount table
// is read once and kept until the kernel reports a change (or a drive fails and is
// asked again); drives on network and FUSE file systems are asked through helpers.
#include "platform/host/drives.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/figures.h"
#include "platform/files.h"
#include "platform/host/guard.h"
#include "platform/host/kernel_mounts.h"
#include "platform/host/mountinfo.h"
#include "platform/host/path_walk.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"
#include "platform/printable.h"

namespace host {

int critical_drive = 0;

namespace {

constexpr int LETTERS = 26;
constexpr int DRIVE_C = 2;


// The mount table as last read, and how a change of it is noticed: the kernel
// reports one through poll() on an open /proc mount table; a plain file (a test's
// canned table) is compared by its identity, size and age.
struct Snapshot {
    std::string path;
    MountTable mounts;
    std::unordered_map<std::string, PathPlace> places;  // where directories lead, by name
    // The directories the walks found to be no links, on no guarded mount: a walk
    // through one of them looks at it no more (kept, as places are, until the table
    // changes).
    std::unordered_set<std::string> plain_dirs;
    // The points of the guarded mounts (every one in the table, in sight or not) and
    // their mount_keys: a walk that enters none of them needs no helper.
    std::vector<std::string> guarded_points;
    std::vector<std::uint64_t> guarded_keys;
    // The directories whose paths met a link on the kernel's look: asked the way that
    // follows links at once.
    std::unordered_set<std::string> linked_dirs;
    // Only the mount at "/", the guarded mounts and, once asked, those holding the
    // drives: a fixed mapping's table, asked of the kernel mount by mount.
    bool partial = false;
    bool readable = false;
    bool fresh = false;      // false: read it again before use
    bool has_guarded = false;
    unsigned generation = 0;
    int watch_fd = -1;
    struct stat file {};
    bool change_noticed = false;  // a change was reported that the drive letters have not followed yet
    int holds = 0;                // plat::hold_looks minus release_looks
    bool held_look = false;       // the look of the current hold has been taken
    long held_helpers = 0;        // helpers_started() at that look
};

// The mount points /etc/fstab names, read again when the file changes.
struct Fstab {
    std::string path;
    bool loaded = false;
    struct stat file {};
    std::vector<std::string> targets;
};

// The last reading of a drive: one statvfs, and the label once it is asked for.
struct Reading {
    bool taken = false;
    unsigned generation = 0;  // of the snapshot it was taken with
    bool ready = false;
    bool have_mount = false;
    Mount mount;
    std::uint64_t frsize = 0, blocks = 0, bfree = 0, bavail = 0, files = 0, ffree = 0;
    bool readonly = false;
    bool label_read = false;
    std::string label;
    // The device parameters of its mount, asked once per reading: the survey and the
    // history's line of one drive take the same.
    mutable bool params_read = false;
    mutable plat::DeviceParams params{};
};

struct Drive {
    bool mapped = false;
    bool automatic = false;  // from the mount table, not from VOLTALLY_DRIVES
    bool resolved = true;    // dir needs no further realpath
    std::string dir;         // the mapped directory
    std::string cwd;         // its current directory while another drive is current
    unsigned located = 0;    // the snapshot generation mount_index belongs to
    int mount_index = -1;    // the mount holding dir
    bool guarded = false;
    Helper pending;          // the start-up's question to a guarded mount point
    std::shared_ptr<PointReply> pending_reply;  // and where its answer goes
    Reading reading;
    std::string reason;      // why the drive was last not ready
};

struct DriveLayer {
    Drive drives[LETTERS];
    int current = DRIVE_C;
    int logical_drives = 3;
    plat::CriticalErrorHandler handler = nullptr;
    Snapshot snapshot;
    Fstab fstab;
    bool fixed_mapping = false;  // VOLTALLY_DRIVES gives the letters
    int fixed_drives = 0;        // how many it maps
    std::vector<std::string> hide;    // VOLTALLY_HIDE, for the automatic rule
};

DriveLayer layer;
long layer_reads = 0;  // mount-table reads since the program started

std::string working_directory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return {};
    return buffer;
}

// The mapped drive (0 = A) whose directory is the longest prefix of path, or -1.
int longest_match(const std::string& path) {
    int best = -1;
    for (int d = 0; d < LETTERS; ++d) {
        const Drive& drive = layer.drives[d];
        if (!drive.mapped || !plat::path_within(path, drive.dir)) continue;
        if (best < 0 || drive.dir.size() > layer.drives[best].dir.size()) best = d;
    }
    return best;
}

bool mapped(int d) { return d >= 0 && d < LETTERS && layer.drives[d].mapped; }

[[noreturn]] void bad_setting(const char* variable, const std::string& entry,
                              const std::string& reason) {
    char shown[plat::PRINTABLE_LIMIT * 4 + 8];
    plat::printable(entry.c_str(), shown, sizeof shown);
    std::fprintf(stderr, "voltally: %s: bad entry \"%s\": %s\n", variable, shown, reason.c_str());
    std::exit(2);
}

// ---- the mount table ------------------------------------------------------

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void close_watch(Snapshot& s) {
    if (s.watch_fd >= 0) close(s.watch_fd);
    s.watch_fd = -1;
}

// Whether the kernel reports a change of the table since the last look; the report
// is taken in by looking.
bool change_reported(Snapshot& s) {
    pollfd fd{s.watch_fd, POLLPRI, 0};
    const bool changed = poll(&fd, 1, 0) > 0 && (fd.revents & (POLLPRI | POLLERR)) != 0;
    if (changed) s.change_noticed = true;
    return changed;
}

// Whether the text of the whole table costs less than asking the kernel mount by mount
// for a fixed mapping: each mount is asked its kind (about 2 us) and each drive its
// mount (about 7 us), against about 4 us a line for the text and its parsing. Measured,
// the two meet near three mounts a drive.
bool text_is_cheaper() {
    const long limit = 3L * layer.fixed_drives;
    const long mounts = count_mounts(limit);
    return mounts >= 0 && mounts < limit;
}

std::uint64_t key_of(const MountTable& t, std::size_t line) {
    return mount_key(t.lines[line].id, static_cast<std::uint64_t>(t.lines[line].devno), t.field(t.lines[line].target));
}

void note_guarded_points(Snapshot& s) {
    s.guarded_points.clear();
    s.guarded_keys.clear();
    if (!s.mounts.any_guarded) return;
    for (std::size_t i = 0; i < s.mounts.size(); ++i) {
        if (!is_guarded(s.mounts.fstype(i), s.mounts.source(i))) continue;
        s.guarded_points.emplace_back(s.mounts.target(i));
        s.guarded_keys.push_back(key_of(s.mounts, i));
    }
}

void read_snapshot(Snapshot& s) {
    if (s.path != mountinfo_path) {
        close_watch(s);
        s.path = mountinfo_path;
    }
    // The watch is opened (or its pending report taken in) before the table is read,
    // so that a change while reading is reported next time.
    // The table is read through the watch itself, from its start: one open serves both.
    bool at_start = false;
    if (s.path.compare(0, 6, "/proc/") == 0) {
        if (s.watch_fd < 0) {
            s.watch_fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
            at_start = s.watch_fd >= 0;
        } else {
            change_reported(s);
        }
    }
    if (s.watch_fd < 0 && stat(s.path.c_str(), &s.file) != 0) s.file = {};
    // A fixed mapping needs no more than the guarded mounts and its drives' mounts; the
    // text of the whole table costs the kernel about 2 us a mount to make.
    s.partial = layer.fixed_mapping && s.path == "/proc/self/mountinfo" && !text_is_cheaper() &&
                read_guarded_mounts(s.mounts);
    if (s.partial) s.readable = true;
    else if (s.watch_fd >= 0 && (at_start || lseek(s.watch_fd, 0, SEEK_SET) == 0))
        s.readable = read_mount_table(s.watch_fd, s.mounts);
    else s.readable = read_mount_table(s.path.c_str(), s.mounts);
    s.places.clear();
    s.plain_dirs.clear();
    s.linked_dirs.clear();
    s.has_guarded = s.mounts.any_guarded;
    note_guarded_points(s);
    s.fresh = true;
    ++s.generation;
    ++layer_reads;
}

bool snapshot_stale(Snapshot& s) {
    // Under a hold only the first question looks, and the first after a question that
    // went to a helper: that one may have waited up to the helper's time limit, long
    // enough for a mount that a call without a helper must not meet unawares. A table
    // given up or unreadable is read again all the same.
    const long helpers = helpers_started();
    const bool looked = s.holds > 0 && s.held_look && s.held_helpers == helpers;
    if (s.holds > 0) {
        s.held_look = true;
        s.held_helpers = helpers;
    }
    if (!s.fresh || !s.readable || s.path != mountinfo_path) return true;
    if (looked) return false;
    if (s.watch_fd >= 0) return change_reported(s);
    struct stat now {};
    const bool changed = stat(s.path.c_str(), &now) != 0 || !same_file(now, s.file);
    if (changed) s.change_noticed = true;
    return changed;
}

// The current mount table: read again only when it changed or was given up.
Snapshot& snapshot() {
    Snapshot& s = layer.snapshot;
    if (snapshot_stale(s)) read_snapshot(s);
    return s;
}

// A drive failed: the table is read again before it is asked again.
void give_up_snapshot() { layer.snapshot.fresh = false; }

int visible_at(const Snapshot& s, const std::string& target) {
    return static_cast<int>(visible_line(s.mounts, target));
}

// The visible mount whose point is the longest prefix of path, found by walking up
// its elements: the cost does not grow with the number of mounts.
int holder_of(const Snapshot& s, const std::string& path) {
    return static_cast<int>(holding_line(s.mounts, path));
}

bool fstab_names(const std::string& dir) {
    Fstab& f = layer.fstab;
    struct stat now {};
    const bool exists = stat(fstab_path.c_str(), &now) == 0;
    if (!f.loaded || f.path != fstab_path || !exists || !same_file(now, f.file)) {
        f.path = fstab_path;
        f.file = now;
        f.loaded = exists;
        f.targets.clear();
        if (exists) read_fstab_targets(fstab_path.c_str(), f.targets);
    }
    return std::binary_search(f.targets.begin(), f.targets.end(), dir);
}

// Finds the drive's mount in the current snapshot and whether calls on it may hang.
void locate(Drive& drive, Snapshot& s) {
    if (drive.located == s.generation) return;
    drive.located = s.generation;
    drive.mount_index =
        !s.readable ? -1 : drive.automatic ? visible_at(s, drive.dir) : holder_of(s, drive.dir);
    // A partial table knows every guarded mount: a drive on none of them is asked
    // of the kernel, which can then answer without waiting for a server.
    if (s.partial && !drive.automatic &&
        (drive.mount_index < 0 || !is_guarded(s.mounts, static_cast<std::size_t>(drive.mount_index)))) {
        const long line = add_holding_mount(s.mounts, drive.dir);
        if (line >= 0) drive.mount_index = static_cast<int>(line);
        // Mounted since the table was read, and guarded after all: walks keep out of it.
        if (line >= 0 && is_guarded(s.mounts, static_cast<std::size_t>(line)) &&
            fence_holding(s.guarded_points, std::string(s.mounts.target(static_cast<std::size_t>(line)))) < 0) {
            s.guarded_points.emplace_back(s.mounts.target(static_cast<std::size_t>(line)));
            s.guarded_keys.push_back(key_of(s.mounts, static_cast<std::size_t>(line)));
        }
    }
    drive.guarded = drive.mount_index >= 0 && is_guarded(s.mounts, static_cast<std::size_t>(drive.mount_index));
}


// ---- questions a helper may ask ---------------------------------------------

using FreeReply = FreeFigures;

void ask_free(const std::string& dir, FreeReply& r) { ask_free_space(dir.c_str(), r); }

struct DirReply {
    bool ok;
    int error;
};

void ask_directory(const std::string& dir, DirReply& r) {
    struct stat st {};
    r.ok = stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    r.error = r.ok ? 0 : (errno != 0 ? errno : ENOTDIR);
    if (!r.ok && stat(dir.c_str(), &st) == 0) r.error = ENOTDIR;
}

struct LabelReply {
    char text[FSLABEL_MAX + 1];
};

struct FindReply {
    bool found;
    char name[13];
};

// Runs ask(reply) in a helper when guarded, else here; false when the helper gave no
// answer, with the reason.
template <class Reply, class Ask>
bool ask(bool guarded, const Ask& question, Reply& reply, std::string& reason, std::uint64_t mount = 0) {
    if (!guarded) {
        question(reply);
        return true;
    }
    const HelperAnswer answer = ask_helper(question, reply, mount);
    if (answer == HelperAnswer::given) return true;
    reason = helper_failure(answer);
    return false;
}

// The mount_key of the mount that holds the drive's directory, 0 when none is known.
std::uint64_t drive_mount(const Drive& drive) {
    const Snapshot& s = layer.snapshot;
    if (drive.mount_index < 0 || static_cast<std::size_t>(drive.mount_index) >= s.mounts.size()) return 0;
    return key_of(s.mounts, static_cast<std::size_t>(drive.mount_index));
}

// ---- setting directories ------------------------------------------------------

std::string lexical_form(const std::string& dir) {
    std::string out;
    for (std::size_t i = 0; i < dir.size(); ++i) {
        if (dir[i] == '/' && !out.empty() && out.back() == '/') continue;
        out += dir[i];
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// ---- where a path leads -------------------------------------------------------


// Follows path element by element as the kernel would, links included, and stops at
// the first element that the mount table puts on a guarded mount: nothing on such a
// mount is touched, and every element before it lies on a file system that answers.
// The directories it finds to be no links are noted in the snapshot: paths that share
// their leading directories (the drives', the search list's) look at each once.
PathPlace walk(Snapshot& s, std::string done, std::vector<std::string> todo) {
    // A guarded mount's point that holds p: the kernel's walk of p passes through it,
    // even where another mount stands on a directory below it.
    const auto guarded_at = [&s](const std::string& p) {
        return fence_holding(s.guarded_points, p.empty() ? std::string("/") : p);
    };
    const auto rest_of = [&todo](std::string p) {
        for (auto it = todo.rbegin(); it != todo.rend(); ++it) p += "/" + *it;
        return p.empty() ? std::string("/") : p;
    };
    PathPlace place;
    int links = 0;
    if (const int holder = guarded_at(done); holder >= 0) {
        place.guarded = true;
        place.mount_key = s.guarded_keys[static_cast<std::size_t>(holder)];
        place.resolved = rest_of(done);
        return place;
    }
    // todo holds the elements still to follow, the next one last.
    while (!todo.empty()) {
        const std::string element = std::move(todo.back());
        todo.pop_back();
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            const std::size_t cut = done.rfind('/');
            done.erase(cut == std::string::npos ? 0 : cut);
            continue;
        }
        const std::string next = done + "/" + element;
        if (const int holder = guarded_at(next); holder >= 0) {
            place.guarded = true;
            place.mount_key = s.guarded_keys[static_cast<std::size_t>(holder)];
            place.resolved = rest_of(next);
            return place;
        }
        if (s.plain_dirs.count(next) != 0) {
            done = next;
            continue;
        }
        struct stat st;
        const bool missing = lstat(next.c_str(), &st) != 0;
        if (missing || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !todo.empty())) {
            // Nothing there, or no directory to go on in: the rest cannot lead anywhere.
            place.absent = missing && errno == ENOENT;
            place.resolved = rest_of(next);
            return place;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) s.plain_dirs.insert(next);
            done = next;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
        if (n <= 0 || ++links > 40) {
            place.resolved = rest_of(next);
            return place;
        }
        target[n] = '\0';
        if (target[0] == '/') done.clear();
        std::vector<std::string> elements;
        for (const char* t = target; *t != '\0';) {
            const char* slash = std::strchr(t, '/');
            const std::size_t length = slash ? static_cast<std::size_t>(slash - t) : std::strlen(t);
            elements.emplace_back(t, length);
            t += length + (slash ? 1 : 0);
        }
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) todo.push_back(*it);
    }
    place.complete = true;
    place.resolved = done.empty() ? "/" : done;
    return place;
}

// The elements of path, the first one last, "\\" counting as "/".
std::vector<std::string> elements_of(const std::string& path) {
    std::vector<std::string> out;
    std::string element;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            out.push_back(std::move(element));
            element.clear();
        } else {
            element += c;
        }
    }
    out.push_back(std::move(element));
    std::reverse(out.begin(), out.end());
    return out;
}

// The lexical absolute form of path (elements split at "/" alone, as the kernel
// splits them; "." and empty ones left out), relative ones below the working
// directory; false when an element is ".." or the path is empty or holds a "\\"
// (which the file calls may take for a separator): those are left to the walk.
bool plain_form(const std::string& path, std::string& form) {
    if (path.empty() || path.find('\\') != std::string::npos) return false;
    form = path[0] == '/' ? std::string() : working_directory();
    if (form.empty() && path[0] != '/') return false;
    if (form == "/") form.clear();
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string_view element(path.data() + pos, slash - pos);
        if (element == "..") return false;
        if (!element.empty() && element != ".") {
            form += '/';
            form += element;
        }
        pos = slash + 1;
    }
    if (form.empty()) form = "/";
    return true;
}

// Where path leads beside guarded mounts, found by one look of the kernel's own walk
// where that walk keeps out of every guarded mount:
// - following no link, for a path whose elements (as written, no "..") lie on no
//   guarded mount's point: without a link the kernel visits exactly those elements;
// - following links but crossing no mount point, for an absolute path when the mount
//   at "/" is not guarded: that walk never leaves it.
// A path that lies on a guarded mount's point is guarded as it stands. False when
// neither tells (a link to another mount, "..", no openat2): the walk then follows the
// path. dir is path's directory: one whose look met a link goes the second way at once.
bool place_without_walk(Snapshot& s, const std::string& path, const std::string& dir, PathPlace& place) {
    std::string form;
    if (!plain_form(path, form)) return false;
    if (const int fence = fence_holding(s.guarded_points, form); fence >= 0) {
        place = PathPlace{};
        place.guarded = true;
        place.mount_key = s.guarded_keys[static_cast<std::size_t>(fence)];
        place.resolved = form;
        return true;
    }
    const bool linked = s.linked_dirs.count(dir) != 0;
    KernelLook look = linked ? KernelLook::stopped : look_by_kernel(path, KernelWalk::no_links);
    if (look == KernelLook::stopped && path[0] == '/' && fence_holding(s.guarded_points, "/") < 0) {
        if (!linked) s.linked_dirs.insert(dir);
        look = look_by_kernel(path, KernelWalk::one_mount);
    }
    if (look == KernelLook::stopped || look == KernelLook::unknown) return false;
    place = PathPlace{};
    place.complete = look == KernelLook::there;
    place.absent = look == KernelLook::missing;
    place.resolved = form;
    return true;
}

PathPlace place_in(Snapshot& s, const std::string& path) {
    // Without a guarded mount in the table nothing needs following: every path answers.
    if (!s.has_guarded) {
        PathPlace place;
        place.resolved = path;
        return place;
    }
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    std::string start = absolute ? std::string() : working_directory();
    if (start == "/") start.clear();
    return walk(s, start, elements_of(path));
}

// Whether path, as written, is the point of a mount that the table shows in sight: it
// then leads there without a link. The kernel names a mount's point by the directories
// that hold it, none of them a link; a mount out of sight is left to the walk, since a
// link may stand among the names of the mount over it. A point since deleted is named
// with " (deleted)" after it and is left to the walk as well.
bool names_visible_point(const Snapshot& s, const std::string& path) {
    if (!s.readable || s.partial) return false;
    std::string form;
    if (!plain_form(path, form) || form != path) return false;
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        return false;
    const long line = visible_line(s.mounts, path);
    return line >= 0 && !covered(s.mounts, static_cast<std::size_t>(line));
}

// Resolves a setting directory (links, "..") by a walk that enters no guarded mount
// and so needs no helper; cache holds what the walks of the same moment found. A
// directory that does not exist yet is resolved again when it is next read; one on a
// guarded mount keeps the rest as written. A mount's point as the table names it needs
// no walk (the usual setting: 26 letters on 26 mounts, 31 readlinks fewer).
void resolve(Drive& drive, const Snapshot& s, PathCache& cache) {
    if (drive.resolved) return;
    std::string path = drive.dir;
    if (path.empty() || path[0] != '/') {
        const std::string cwd = working_directory();
        if (cwd.empty()) return;
        path = (cwd == "/" ? "" : cwd) + "/" + path;
    }
    if (names_visible_point(s, path)) {
        drive.dir = std::move(path);
        drive.resolved = true;
        drive.located = 0;
        return;
    }
    std::string resolved;
    if (resolve_path(cache, path, resolved, s.guarded_points)) {
        drive.dir = resolved;
        drive.resolved = true;
    }
    drive.located = 0;
}

void resolve(Drive& drive, const Snapshot& s) {
    PathCache cache;
    resolve(drive, s, cache);
}

void resolve_all(const Snapshot& s) {
    // The drives' paths share their leading directories, each looked at once.
    PathCache shared;
    for (Drive& drive : layer.drives)
        if (drive.mapped) resolve(drive, s, shared);
}

// ---- readings ------------------------------------------------------------------

bool not_ready(Drive& drive, std::string reason) {
    drive.reading.ready = false;
    drive.reason = std::move(reason);
    return false;
}

// Takes a new reading of drive d (0 = A): the table's word on its medium, then one
// statvfs. True when it is ready.
bool take_reading(int d) {
    Drive& drive = layer.drives[d];
    Snapshot& s = snapshot();
    resolve(drive, s);
    locate(drive, s);
    drive.reading = Reading{};
    Reading& r = drive.reading;
    r.taken = true;
    r.generation = s.generation;
    if (drive.mount_index >= 0) {
        r.have_mount = true;
        r.mount = s.mounts[static_cast<std::size_t>(drive.mount_index)];
    }
    if (s.readable) {
        if (drive.automatic) {
            // The mount of an automatic letter is its medium: once it is gone, statvfs
            // would report the file system underneath. "/" cannot go away; in a chroot
            // the mount table may not list it at all.
            if (drive.mount_index < 0 && drive.dir != "/")
                return not_ready(drive, "nothing is mounted there");
        } else if (visible_at(s, drive.dir) < 0 && fstab_names(drive.dir)) {
            return not_ready(drive, "nothing is mounted there, though " + fstab_path + " names it");
        }
    }
    // The start-up's question to the drive: its answer is waited for until the end of
    // its own time, and a drive that stayed silent has had its time.
    // Its answer holds the drive's free space as well: then no second helper is asked.
    FreeReply reply{};
    bool answered = false;
    if (drive.pending.answer == HelperAnswer::pending) {
        flush_screen();
        await_helpers(&drive.pending, 1);
        // The wait may have been long: the next question of a hold looks again.
        layer.snapshot.held_look = false;
        const HelperAnswer answer = drive.pending.answer;
        release_helper(drive.pending);
        drive.pending = Helper{};
        const std::shared_ptr<PointReply> found = std::move(drive.pending_reply);
        if (answer == HelperAnswer::late) return not_ready(drive, helper_failure(HelperAnswer::late));
        if (answer == HelperAnswer::given && found) {
            reply = found->free;
            answered = true;
        }
    }
    drive.pending_reply.reset();
    std::string reason;
    const std::string dir = drive.dir;
    if (!answered &&
        !ask(drive.guarded, [&dir](FreeReply& out) { ask_free(dir, out); }, reply, reason, drive_mount(drive)))
        return not_ready(drive, reason);
    // Every failure of the query (missing directory, EIO, ENOMEDIUM, ESTALE, ENOTCONN,
    // EACCES, ...) means the drive cannot answer now.
    if (!reply.ok) return not_ready(drive, std::strerror(reply.error));
    r.ready = true;
    r.frsize = reply.frsize;
    r.blocks = reply.blocks;
    r.bfree = reply.bfree;
    r.bavail = reply.bavail;
    r.files = reply.files;
    r.ffree = reply.ffree;
    r.readonly = reply.readonly;
    return true;
}

// A ready reading as the free-space query answers it.
plat::DiskSpace space_of(const Reading& r) {
    plat::DiskSpace space = plat::space_from_statvfs(r.frsize, r.blocks, r.bfree, r.bavail);
    space.figures.files = r.files;
    space.figures.files_free = r.ffree;
    space.figures.readonly = r.readonly;
    return space;
}

// The device-parameter reply for a reading's mount (DOS error 3 without one).
plat::DeviceParams device_params(const Reading& r) {
    if (!r.have_mount) return {true, 3, 0};
    if (!r.params_read) {
        r.params = device_params_of(r.mount);
        r.params_read = true;
    }
    return r.params;
}

// The kind that reply tells, without asking the device for its size.
plat::DriveKind drive_kind(const Reading& r) {
    return r.have_mount ? drive_kind_of(r.mount) : plat::DriveKind::local;
}

// Takes readings of drive d until one is ready, raising the critical error between
// tries; false when the handler does not answer retry or none is installed.
bool read_ready(int d) {
    while (!take_reading(d)) {
        give_up_snapshot();
        const std::string reason = layer.drives[d].reason;
        if (!raise_critical_error(d + 1, reason.c_str())) return false;
    }
    return true;
}

// The drive's last reading when it still stands (ready, and the mount table unchanged
// since), else a new one through read_ready.
bool current_reading(int d) {
    Drive& drive = layer.drives[d];
    const Snapshot& s = snapshot();
    if (drive.reading.taken && drive.reading.ready && drive.reading.generation == s.generation)
        return true;
    return read_ready(d);
}

// The label of drive d's file system (UTF-8), from its current reading; asking it
// may find the drive not ready, which raises the critical error like any query.
bool drive_label(int d, std::string& label) {
    Drive& drive = layer.drives[d];
    for (;;) {
        if (!current_reading(d)) return false;
        Reading& r = drive.reading;
        if (!r.label_read) {
            LabelReply reply{};
            std::string reason;
            const std::string dir = drive.dir;
            const Mount m = r.mount;
            auto question = [&dir, &m](LabelReply& out) {
                std::snprintf(out.text, sizeof out.text, "%s", read_label(dir, m).c_str());
            };
            if (!ask(drive.guarded, question, reply, reason, drive_mount(drive))) {
                not_ready(drive, reason);
                give_up_snapshot();
                if (!raise_critical_error(d + 1, reason.c_str())) return false;
                continue;
            }
            r.label = reply.text;
            r.label_read = true;
        }
        label = r.label;
        return true;
    }
}

// Whether dir is a directory that can be entered, asked the drive's way.
bool directory_answers(const Drive& drive, const std::string& dir, std::string& reason) {
    DirReply reply{};
    if (!ask(drive.guarded, [&dir](DirReply& out) { ask_directory(dir, out); }, reply, reason,
             drive_mount(drive)))
        return false;
    if (!reply.ok) reason = std::strerror(reply.error);
    return reply.ok;
}

// Makes dir the working directory, asking a guarded drive first whether it answers.
bool enter(Drive& drive, const std::string& dir) {
    locate(drive, snapshot());
    std::string reason;
    if (drive.guarded && !directory_answers(drive, dir, reason)) return false;
    return chdir(dir.c_str()) == 0;
}

// The calls between fence_looks and unfence_looks: whether the fence is up, and the
// guarded mount that a look it held back would have entered.
struct LookFence {
    bool up = false;
    std::uint64_t mount = 0;
};
LookFence look_fence;

void reset_layer() {
    for (Drive& d : layer.drives) release_helper(d.pending);
    const plat::CriticalErrorHandler handler = layer.handler;
    // The whole mount table read before (to place a path the start looked at) stays
    // while it is current: the watch says when it is not. A partial one serves only
    // the fixed mapping it was read for.
    Snapshot kept = std::move(layer.snapshot);
    // Made anew in place: a temporary of the whole layer would cost its pages of stack.
    std::destroy_at(&layer);
    std::construct_at(&layer);
    layer.handler = handler;
    if (kept.partial) close_watch(kept);
    else layer.snapshot = std::move(kept);
    layer.snapshot.holds = 0;
    layer.snapshot.held_look = false;
    look_fence = LookFence{};
    plat::reset_directory_reads();
}

}  // namespace

PathPlace place_of(const std::string& path) {
    Snapshot& s = snapshot();
    if (!s.has_guarded || path.empty()) return place_in(s, path);
    // A directory's place is kept until the table changes: a search asks about many
    // names in few directories. One that the walk had to follow (a link, "..") is not
    // looked at the quick way again.
    const std::size_t cut = path.find_last_of("/\\");
    const std::string dir = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
    const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    auto found = s.places.find(dir);
    if (found == s.places.end()) {
        if (PathPlace place; place_without_walk(s, path, dir, place)) return place;
        found = s.places.emplace(dir, place_in(s, dir)).first;
    }
    const PathPlace& above = found->second;
    if (above.guarded || !above.complete) {
        PathPlace place = above;
        place.complete = false;
        // The directory's place is kept; whether it is there is not (it may be made since).
        place.absent = false;
        place.resolved = (above.resolved == "/" ? "" : above.resolved) + "/" + last;
        return place;
    }
    return walk(s, above.resolved == "/" ? std::string() : above.resolved, {last});
}

bool path_guarded(const std::string& path) { return place_of(path).guarded; }

namespace {

bool look_beside_guarded(const std::string& path) {
    const PathPlace place = place_of(path);
    if (!place.guarded) return true;
    look_fence.mount = place.mount_key;
    return false;
}

}  // namespace

LookFenceMark fence_looks() {
    LookFenceMark mark;
    // Up already for the call this one runs within (which, having met no fence before
    // it, has nothing held back), or not needed: the table as the caller's place_of just
    // saw it holds no guarded mount.
    if (look_fence.up || !layer.snapshot.has_guarded) return mark;
    mark.raised = true;
    look_fence.up = true;
    look_fence.mount = 0;
    plat::clear_look_fenced();
    plat::set_look_fence(look_beside_guarded);
    return mark;
}

bool unfence_looks(LookFenceMark mark, std::uint64_t& mount) {
    const bool held_back = look_fence.up && plat::look_fenced();
    if (held_back) mount = look_fence.mount;
    // What this call met is its own: the call around it goes on with nothing held back.
    plat::clear_look_fenced();
    if (mark.raised) {
        look_fence.up = false;
        plat::set_look_fence(nullptr);
    }
    return !held_back;
}

// The drives the automatic rule gives for the snapshot: C, D, ... in the mount-point
// order of the chosen mounts, each with the start-up's question to a guarded one.
static void map_automatic(Snapshot& s) {
    std::vector<ChosenDrive> chosen;
    if (s.readable) chosen = choose_drives(s.mounts, layer.hide);
    if (chosen.empty()) {
        chosen.push_back(ChosenDrive{});
        // Assigned by character: GCC 12 warns falsely (-Wrestrict) about = "/" here.
        chosen.back().mount.target.assign(1, '/');
    }
    // Letter by letter in place: a letter that keeps its mount keeps its current
    // directory, its reading and its question; any other drive is let go with its own.
    for (int d = 0; d < LETTERS; ++d) {
        Drive& drive = layer.drives[d];
        const std::size_t i = static_cast<std::size_t>(d - DRIVE_C);
        const bool offered = d >= DRIVE_C && i < chosen.size();
        if (offered && drive.mapped && drive.dir == chosen[i].mount.target) {
            release_helper(chosen[i].pending);
            continue;
        }
        release_helper(drive.pending);
        drive = Drive{};
        if (!offered) continue;
        drive.mapped = true;
        drive.automatic = true;
        drive.dir = chosen[i].mount.target;
        drive.cwd = drive.dir;
        drive.pending = chosen[i].pending;
        drive.pending_reply = chosen[i].reply;
    }
    for (std::size_t i = LETTERS - DRIVE_C; i < chosen.size(); ++i) release_helper(chosen[i].pending);
}

static void count_logical_drives() {
    layer.logical_drives = 0;
    for (int d = 0; d < LETTERS; ++d)
        if (layer.drives[d].mapped) layer.logical_drives = d + 1;
}

void init_drives() {
    reset_layer();
    const char* setting = std::getenv("VOLTALLY_DRIVES");
    std::string dirs[LETTERS], entry, reason;
    const bool by_setting = setting && *setting;
    if (by_setting && !parse_drive_setting(setting, dirs, entry, reason))
        bad_setting("VOLTALLY_DRIVES", entry, reason);
    std::vector<std::string> hide;
    const char* hide_setting = std::getenv("VOLTALLY_HIDE");
    if (hide_setting && *hide_setting && !parse_hide_setting(hide_setting, hide, entry, reason))
        bad_setting("VOLTALLY_HIDE", entry, reason);

    layer.fixed_mapping = by_setting;
    for (const std::string& dir : dirs) layer.fixed_drives += dir.empty() ? 0 : 1;
    Snapshot& s = snapshot();
    if (by_setting) {
        for (int d = 0; d < LETTERS; ++d) {
            if (dirs[d].empty()) continue;
            layer.drives[d].mapped = true;
            layer.drives[d].dir = lexical_form(dirs[d]);
            layer.drives[d].resolved = false;
        }
        resolve_all(s);
    } else {
        layer.hide = hide;
        map_automatic(s);
    }
    count_logical_drives();
    for (int d = 0; d < LETTERS; ++d)
        if (layer.drives[d].mapped) layer.drives[d].cwd = layer.drives[d].dir;
    s.change_noticed = false;
    const std::string cwd = working_directory();
    const int holder = longest_match(cwd);
    layer.current = holder >= 0 ? holder : DRIVE_C;
    if (holder >= 0) layer.drives[holder].cwd = cwd;
    critical_drive = 0;
}

std::string drive_directory(int drive) {
    if (!mapped(drive)) return {};
    const Drive& d = layer.drives[drive];
    // The working directory is the drive's only while it lies inside the drive.
    if (drive == layer.current) {
        const std::string cwd = working_directory();
        if (plat::path_within(cwd, d.dir)) return cwd;
    }
    return d.cwd;
}

bool enter_drive_directory(int drive, std::string& directory) {
    directory.clear();
    if (!mapped(drive)) return true;
    Drive& d = layer.drives[drive];
    for (;;) {
        directory = drive_directory(drive);
        std::string reason;
        locate(d, snapshot());
        if (directory_answers(d, directory, reason)) break;
        // Its remembered directory went away: the drive's root, as on selecting it.
        if (directory != d.dir) {
            std::string ignored;
            if (directory_answers(d, d.dir, ignored)) {
                d.cwd = d.dir;
                directory = d.dir;
                break;
            }
        }
        d.reason = reason;
        give_up_snapshot();
        if (!raise_critical_error(drive + 1, reason.c_str())) return false;
    }
    // The program follows the drive there, as selecting it would have done.
    if (drive == layer.current && chdir(directory.c_str()) != 0) {
        // Gone again this instant: the command's own change of directory says so.
    }
    return true;
}

long mount_table_reads() { return layer_reads; }

int mount_watch_fd() { return layer.snapshot.watch_fd; }

void note_mount_change() {
    layer.snapshot.fresh = false;
    layer.snapshot.change_noticed = true;
}

bool follow_mount_table() {
    Snapshot& s = snapshot();
    if (!s.change_noticed) return false;
    s.change_noticed = false;
    if (!layer.fixed_mapping) {
        map_automatic(s);
        count_logical_drives();
        if (!mapped(layer.current)) layer.current = DRIVE_C;
    }
    // Every drive is asked afresh: what it stands on may have changed.
    for (Drive& d : layer.drives) d.located = 0;
    return true;
}

std::string drive_mapping(int drive) { return mapped(drive) ? layer.drives[drive].dir : std::string(); }

int drive_of_path(const char* path) {
    std::string full = path ? path : "";
    if (full.empty() || full[0] != '/') full = working_directory() + "/" + full;
    int d = longest_match(full);
    return (d >= 0 ? d : layer.current) + 1;
}

bool raise_critical_error(int drive, const char* reason) {
    if (!layer.handler) return false;
    // A caller without a reason (a failed file operation) leaves none of an earlier
    // failure behind.
    if (mapped(drive - 1)) layer.drives[drive - 1].reason = reason ? reason : "";
    critical_drive = drive;
    // As DOS does: ax bit 15 clear for a disk, the drive (0 = A) in the low byte.
    int answer = layer.handler(static_cast<unsigned>(drive - 1) & 0xFF);
    critical_drive = 0;
    // The user may have changed anything meanwhile: the next question of a hold looks again.
    layer.snapshot.held_look = false;
    plat::forget_directory_reads();
    return answer == 1;
}

std::string not_ready_message(int drive) {
    const char letter = static_cast<char>('A' + drive - 1);
    if (!mapped(drive - 1)) return std::string("voltally: drive ") + letter + ": not ready";
    const Drive& d = layer.drives[drive - 1];
    char shown[plat::PRINTABLE_LIMIT * 4 + 8];
    plat::printable(d.dir.c_str(), shown, sizeof shown);
    std::string message = std::string("voltally: drive ") + letter + ": " + shown + ": not ready";
    if (!d.reason.empty()) message += ": " + d.reason;
    return message;
}

// Copies text into a field of size bytes, cut to fit, NUL-terminated.
template <std::size_t N>
void put_field(char (&field)[N], const std::string& text) {
    const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// The fields of info that drive d's last reading holds (all but the label); ready
// as the reading was.
static void fill_from_reading(const Drive& d, plat::DriveInfo& info) {
    const Reading& r = d.reading;
    info.ready = r.taken && r.ready;
    const Mount& m = r.mount;
    put_field(info.mount_point, r.have_mount ? m.target : d.dir);
    put_field(info.fstype, m.fstype);
    put_field(info.source, m.source);
    info.kind = drive_kind(r);
    if (!info.ready) {
        put_field(info.reason, d.reason);
        return;
    }
    info.figures = space_of(r).figures;
}

bool last_reading(int drive, plat::DriveInfo& info) {
    plat::clear_drive_info(info);
    if (!mapped(drive - 1)) return false;
    const Drive& d = layer.drives[drive - 1];
    info.mapped = true;
    put_field(info.directory, d.dir);
    fill_from_reading(d, info);
    return true;
}

bool describe(int drive, plat::DriveInfo& info, bool as_surveyed, bool with_label) {
    plat::clear_drive_info(info);
    if (!mapped(drive - 1)) return false;
    Drive& d = layer.drives[drive - 1];
    info.mapped = true;
    put_field(info.directory, d.dir);
    // The survey's reading is taken as it is, ready or not, whatever the mount table did
    // since: what is described is what the survey found.
    const bool ready = as_surveyed && d.reading.taken ? d.reading.ready : take_reading(drive - 1);
    if (!ready) give_up_snapshot();
    fill_from_reading(d, info);
    info.ready = ready;
    const Reading& r = d.reading;
    const Mount& m = r.mount;
    if (!info.ready || !with_label) return true;
    if (as_surveyed && r.label_read) {
        put_field(info.label, r.label);
        return true;
    }
    // The label is asked without the critical error: a drive that stops answering now
    // is listed as not ready.
    LabelReply reply{};
    std::string reason;
    const std::string dir = d.dir;
    auto question = [&dir, &m](LabelReply& out) {
        std::snprintf(out.text, sizeof out.text, "%s", read_label(dir, m).c_str());
    };
    if (!ask(d.guarded, question, reply, reason, drive_mount(d))) {
        info.ready = false;
        d.reason = reason;
        d.reading.ready = false;
        put_field(info.reason, reason);
        return true;
    }
    put_field(info.label, reply.text);
    d.reading.label = reply.text;
    d.reading.label_read = true;
    return true;
}

}  // namespace host

namespace plat {

int current_drive() { return host::layer.current; }

int select_drive(int drive) {
    using namespace host;
    if (mapped(drive) && drive != layer.current) {
        const std::string here = working_directory();
        Drive& target = layer.drives[drive];
        // The drive's remembered directory first; if it went away, its mapped root. A
        // guarded drive is entered only when a command is to run there.
        locate(target, snapshot());
        if (!target.guarded && !enter(target, target.cwd) && target.cwd != target.dir &&
            enter(target, target.dir))
            target.cwd = target.dir;
        Drive& left = layer.drives[layer.current];
        if (left.mapped && plat::path_within(here, left.dir)) left.cwd = here;
        // As in DOS, selecting a drive does not need its medium: a drive that cannot
        // be entered is current all the same, and says so when it is used.
        layer.current = drive;
    }
    return layer.logical_drives;
}

DiskSpace get_disk_space(int drive) {
    if (drive == 0) drive = host::layer.current + 1;  // as in DOS: 0 is the default drive
    if (!host::mapped(drive - 1) || !host::read_ready(drive - 1)) return DiskSpace{};
    return host::space_of(host::layer.drives[drive - 1].reading);
}

DiskSpace get_disk_space_quietly(int drive) {
    if (drive == 0) drive = host::layer.current + 1;
    if (!host::mapped(drive - 1)) return DiskSpace{};
    host::Drive& d = host::layer.drives[drive - 1];
    host::locate(d, host::snapshot());
    // A guarded drive costs up to the helper's time limit: asked only for its first
    // figures, so that a dead server never holds up the screen by itself.
    if (d.guarded && d.reading.taken && d.reading.ready) return host::space_of(d.reading);
    if (!host::take_reading(drive - 1)) return DiskSpace{};
    return host::space_of(d.reading);
}

void hold_looks() {
    ++host::layer.snapshot.holds;
    hold_directory_reads();
}

void release_looks() {
    host::Snapshot& s = host::layer.snapshot;
    if (s.holds > 0 && --s.holds == 0) s.held_look = false;
    release_directory_reads();
}

bool mount_table_changed() { return host::follow_mount_table(); }

DriveKind get_drive_kind(int drive) {
    if (drive == 0) drive = host::layer.current + 1;
    // What the request's refusals (an unknown drive, one not ready) tell: a local drive.
    if (!host::mapped(drive - 1) || !host::current_reading(drive - 1)) return DriveKind::local;
    return host::drive_kind(host::layer.drives[drive - 1].reading);
}

DeviceParams get_device_params(int drive) {
    if (drive == 0) drive = host::layer.current + 1;
    // DOS answers an unknown drive with error 0Fh.
    if (!host::mapped(drive - 1)) return {true, 15, 0};
    // Error 2 is the critical-error code that the extended window calls DriveNotReady.
    if (!host::current_reading(drive - 1)) return {true, 2, 0};
    return host::device_params(host::layer.drives[drive - 1].reading);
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
        int d = drive >= 0 ? drive : host::layer.current;
        if (!host::mapped(d)) return false;
        std::string utf8;
        if (!host::drive_label(d, utf8)) return false;
        std::string label = host::dos_label(utf8);
        if (label.empty()) return false;
        std::snprintf(name, 13, "%s", label.c_str());
        return true;
    }
    std::string path = pattern;
    bool guarded;
    std::uint64_t mount = 0;
    if (drive >= 0) {
        // "X:NAME" is NAME in drive X's current directory, "X:/NAME" is below its root.
        host::Drive& d = host::layer.drives[drive];
        path = ((*rest == '/' || *rest == '\\') ? d.dir : host::drive_directory(drive) + "/") + rest;
        host::locate(d, host::snapshot());
        guarded = d.guarded;
        mount = host::drive_mount(d);
        // Below the drive's directory the path may still reach a guarded mount.
        if (!guarded && host::layer.snapshot.has_guarded) {
            const host::PathPlace place = host::place_of(path);
            guarded = place.guarded;
            mount = place.mount_key;
        }
    } else {
        const host::PathPlace place = host::place_of(path);
        guarded = place.guarded;
        mount = place.mount_key;
    }
    host::FindReply reply{};
    std::string reason;
    auto question = [&path, attributes](host::FindReply& out) {
        out.found = find_first_file(path.c_str(), attributes, out.name);
    };
    // Here first, unless another spelling it finds may lead into a guarded mount.
    if (!guarded) {
        const host::LookFenceMark fenced = host::fence_looks();
        question(reply);
        guarded = !host::unfence_looks(fenced, mount);
    }
    // A file search on a drive that does not answer finds nothing.
    if (guarded && !host::ask(guarded, question, reply, reason, mount)) return false;
    if (!reply.found) return false;
    std::memcpy(name, reply.name, 13);
    name[12] = '\0';
    return true;
}

bool get_current_dir(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return false;
    return getcwd(buffer, size) != nullptr;
}

void set_critical_error_handler(CriticalErrorHandler installed) { host::layer.handler = installed; }

bool describe_drive(int drive, DriveInfo& info) { return host::describe(drive, info, false, true); }

bool describe_drive_unlabelled(int drive, DriveInfo& info) { return host::describe(drive, info, false, false); }

bool describe_surveyed_drive(int drive, DriveInfo& info) { return host::describe(drive, info, true, true); }

bool last_reading(int drive, DriveInfo& info) { return host::last_reading(drive, info); }

bool drive_directory(int drive, char* out, std::size_t size) {
    if (size == 0 || drive < 1 || drive > 26 || !host::mapped(drive - 1)) return false;
    std::snprintf(out, size, "%s", host::drive_mapping(drive - 1).c_str());
    return true;
}

}  // namespace plat
