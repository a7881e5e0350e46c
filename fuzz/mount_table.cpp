// Fuzz target: any bytes as the mount table (/proc/self/mountinfo) and as fstab, with a
// VOLTALLY_HIDE value in front of them up to the first NUL byte. The helpers that look
// at network and FUSE mount points are stood in for: each answers in time, late or not
// at all as the input's bytes say, without a process of its own. The automatic drive
// letters go to "/" first, then in mount-point order to at most 23 more mounts, one per
// device, never to the root's device again, an overlay, an image, a pseudo file system
// or what the hide patterns name, nor to a mount that a later one at its point or above
// it hides, and to a partial view of a file system only when no mount shows all of it;
// every mount point resolves to a mount at that point; the text parsed from a file and
// from memory gives one table.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <sys/types.h>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/drives.h"
#include "platform/host/mountinfo.h"

namespace {

// What the next helpers answer: the table's bytes in turn, two bits each.
struct Answers {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::size_t next = 0;
};
Answers answers;

host::HelperAnswer next_answer() {
    if (answers.size == 0) return host::HelperAnswer::given;
    switch (answers.bytes[answers.next++ % answers.size] & 3) {
    case 0: return host::HelperAnswer::late;
    case 1: return host::HelperAnswer::lost;
    default: return host::HelperAnswer::given;
    }
}

}  // namespace

namespace host {

std::int64_t monotonic_ms() { return 0; }

// The questions asked of the stand-ins for one input; a helper's pid is its place here.
struct Question {
    void (*work)(const void* context, void* reply);
    const void* context;
};
std::vector<Question> questions;

// A helper that has not answered yet; its work runs in this process once it is awaited
// and the input says it answers in time.
Helper start_helper(void (*work)(const void* context, void* reply), const void* context,
                    void* reply, std::size_t size, std::uint64_t) {
    Helper helper;
    helper.reply = reply;
    helper.size = size;
    helper.pid = static_cast<pid_t>(questions.size());
    helper.answer = HelperAnswer::pending;
    questions.push_back({work, context});
    return helper;
}

void start_helpers_together(void (*work)(const void* context, void* reply), const void* const* contexts,
                            std::size_t size, const std::uint64_t* mounts, Helper* helpers, std::size_t count,
                            void* const* replies) {
    for (std::size_t i = 0; i < count; ++i)
        helpers[i] = start_helper(work, contexts[i], replies != nullptr ? replies[i] : nullptr, size, mounts[i]);
}

std::uint64_t mount_key(int id, std::uint64_t, const std::string&) { return static_cast<std::uint64_t>(id) + 1; }

void await_helpers(Helper* helpers, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        Helper& h = helpers[i];
        if (h.answer != HelperAnswer::pending) continue;
        h.answer = next_answer();
        if (h.answer != HelperAnswer::given) continue;
        std::vector<char> own(h.size);
        const Question& q = questions.at(static_cast<std::size_t>(h.pid));
        q.work(q.context, h.reply != nullptr ? h.reply : own.data());
        h.received = h.size;
    }
}

void release_helper(Helper& helper) { helper = Helper{}; }

long helpers_started() { return 0; }
int unreaped_helpers(pid_t*, int) { return 0; }

// The helpers send the screen first; there is none.
void flush_screen() {}

}  // namespace host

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

void check_mapping(const host::MountTable& mounts, const std::vector<std::string>& hide) {
    const std::optional<host::Mount> root = host::mount_at(mounts, "/");
    const std::vector<host::Mount> drives = host::automatic_drives(mounts, hide);
    check(!drives.empty() && drives[0].target == "/", "drive C is not \"/\"");
    check(drives.size() <= 24, "more automatic drives than C..Z");
    std::set<dev_t> devices;
    for (std::size_t i = 1; i < drives.size(); ++i) {
        const host::Mount& d = drives[i];
        check(drives[i - 1].target < d.target || i == 1, "letters out of mount-point order");
        check(d.target != "/", "a second letter for \"/\"");
        check(d.devno == 0 || devices.insert(d.devno).second, "two letters for one device");
        check(!root || d.devno == 0 || d.devno != root->devno, "a letter for the root's device");
        const host::FsKind kind = host::fs_kind(d.fstype);
        check(kind == host::FsKind::data || kind == host::FsKind::ram, "a letter for an overlay, image or pseudo file system");
        check(!host::hidden_by(d, hide), "a letter for a hidden mount");
        const std::optional<host::Mount> visible = host::mount_at(mounts, d.target);
        check(visible && visible->id == d.id, "a letter for a covered mount");
        // Nothing mounted later at a directory above it.
        const long line = host::visible_line(mounts, d.target);
        check(line >= 0 && !host::covered(mounts, static_cast<std::size_t>(line)), "a letter for a mount out of sight");
        for (std::string up = d.target; up != "/";) {
            up.erase(up.rfind('/') == 0 ? 1 : up.rfind('/'));
            check(host::visible_line(mounts, up) < line, "a letter for a mount under a later one");
        }
    }
    // Of the mounts of a lettered device, one that shows the whole file system when any does.
    for (std::size_t i = 1; i < drives.size(); ++i) {
        if (drives[i].root == "/" || drives[i].devno == 0) continue;
        for (std::size_t k = 0; k < mounts.size(); ++k) {
            const host::MountTable::Line& l = mounts.lines[k];
            if (l.devno != drives[i].devno || mounts.root(k) != "/" || host::covered(mounts, k)) continue;
            if (host::hidden_by(mounts[k], hide) || host::fs_kind(mounts.fstype(k)) != host::fs_kind(drives[i].fstype)) continue;
            bool scratch = false;
            for (const char* area : {"/dev", "/run", "/sys", "/proc"})
                scratch = scratch || plat::path_within(std::string(mounts.target(k)), area);
            if (scratch && host::fs_kind(mounts.fstype(k)) == host::FsKind::ram) continue;
            // A mount that cannot stand for the drive (no directory) passes it on.
            struct stat st;
            const std::string point(mounts.target(k));
            check(stat(point.c_str(), &st) == 0 && !S_ISDIR(st.st_mode), "a partial view chosen over the whole file system");
        }
    }
}

// The parser's fields against the text: every field unescaped, nothing that the
// kernel's format cannot hold.
void check_table(const host::MountTable& mounts) {
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        check(!mounts.target(i).empty() && mounts.target(i)[0] == '/', "a mount point that is no absolute path");
        check(!mounts.fstype(i).empty(), "a mount without a type");
        for (std::string_view f : {mounts.root(i), mounts.target(i), mounts.fstype(i), mounts.source(i)}) {
            check(f.find('\0') == std::string_view::npos, "a NUL inside a field");
            check(f.data() >= mounts.text.get() && f.data() + f.size() <= mounts.text.get() + mounts.text_size,
                  "a field outside the text");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const void* nul = std::memchr(data, 0, size);
    std::string hide_text;
    std::vector<std::string> hide;
    if (nul != nullptr) {
        const std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data);
        hide_text.assign(reinterpret_cast<const char*>(data), length);
        data += length + 1;
        size -= length + 1;
        std::string bad_entry, reason;
        if (!host::parse_hide_setting(hide_text.c_str(), hide, bad_entry, reason)) hide.clear();
    }
    replace_contents(data, size);
    answers = Answers{data, size, 0};
    host::questions.clear();

    host::MountTable mounts;
    if (host::read_mount_table(table_file().c_str(), mounts)) {
        check_table(mounts);
        check_mapping(mounts, hide);
        // The same text parsed from memory gives the same table.
        host::MountTable again;
        host::parse_mount_table(std::string_view(reinterpret_cast<const char*>(data), size), again);
        check(again.size() == mounts.size(), "the text parsed twice gives two tables");
        for (std::size_t i = 0; i < mounts.size(); ++i) {
            const host::Mount m = mounts[i];
            const host::Mount o = again[i];
            check(m.id == o.id && m.devno == o.devno && m.root == o.root && m.target == o.target &&
                  m.fstype == o.fstype && m.source == o.source, "the text parsed twice gives two mounts");
            const std::optional<host::Mount> at = host::mount_at(mounts, m.target);
            check(at && at->target == m.target, "a mount point without its mount");
            const std::optional<host::Mount> holder = host::mount_holding(mounts, m.target);
            check(holder && holder->target == m.target, "a mount point held by another mount");
            const std::string label = host::dos_label(m.source);
            check(label.size() <= 12, "a DOS label beyond 8.3");
            for (char c : label) check(static_cast<unsigned char>(c) >= 0x20, "a control byte in a DOS label");
            check(!host::is_network(m) || host::is_guarded(m), "a network mount asked without a helper");
        }
    }
    std::vector<std::string> targets;
    if (host::read_fstab_targets(table_file().c_str(), targets)) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            check(!targets[i].empty() && targets[i][0] == '/', "an fstab mount point that is not absolute");
            check(targets[i] == "/" || targets[i].back() != '/', "an fstab mount point with a trailing \"/\"");
            check(i == 0 || targets[i - 1] <= targets[i], "fstab mount points out of order");
        }
    }
    return 0;
}
