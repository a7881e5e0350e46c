// DOS file names on a POSIX file system: wildcards, case-blind lookup, find-first.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/constant_init.h"
#include "platform/platform.h"

namespace plat {

namespace {

// DOS names are ASCII upper case; Linux names are bytes. Only ASCII letters fold, so
// UTF-8 names compare byte for byte.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// "*" takes any run of characters, dots included, so "*.TXT" finds "notes.v2.txt".
// "?" takes one character other than a dot, or none where the name's part ends
// there, as in DOS, where "A?.TXT" finds "A.TXT".
bool match_from(const char* p, const char* n) {
    for (;;) {
        if (*p == '\0') return *n == '\0';
        if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == '\0') return true;
            for (const char* k = n;; ++k) {
                if (match_from(p, k)) return true;
                if (*k == '\0') return false;
            }
        }
        if (*p == '?') {
            if (*n == '\0' || *n == '.') {
                ++p;
                continue;
            }
            ++p;
            ++n;
            continue;
        }
        if (*n == '\0' || fold(*p) != fold(*n)) return false;
        ++p;
        ++n;
    }
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The directory read kept while looks are held.
struct HeldReads {
    int holds = 0;
    bool kept = false;
    std::string dir;                 // as the lookup named it
    std::vector<std::string> names;  // every entry it held, and those made since
};
CONSTANT_INIT HeldReads held;
constexpr std::size_t KEPT_ENTRIES = 4096;

// The fence the lookups keep behind, and whether a lookup met it.
struct FencedLooks {
    LookFence fence = nullptr;
    bool met = false;
};
FencedLooks fenced_looks;

// Whether a lookup may look at path, a spelling other than the one written; a refusal
// is noted.
bool may_look(const std::string& path) {
    if (fenced_looks.fence == nullptr || fenced_looks.fence(path.empty() ? std::string(".") : path)) return true;
    fenced_looks.met = true;
    return false;
}

// Takes name as a candidate for best: the exact spelling wins, and among other
// spellings the lowest in byte order. True when it was the exact one.
bool take_spelling(const char* candidate, const std::string& name, std::string& best) {
    if (!same_name(candidate, name.c_str())) return false;
    const bool exact = name == candidate;
    if (exact || best.empty() || std::strcmp(candidate, best.c_str()) < 0) best = candidate;
    return exact;
}

// The entry of directory dir whose name equals name ignoring case; the exact spelling
// wins, and among several spellings the lowest in byte order, so a lookup always
// lands on the same file. opened, when given, tells whether dir could be read. dir is
// the caller's to have cleared (written, or let through the fence).
std::string find_entry(const std::string& dir, const std::string& name, bool* opened = nullptr) {
    std::string best;
    if (held.holds > 0 && held.kept && held.dir == dir) {
        if (opened != nullptr) *opened = true;
        for (const std::string& entry : held.names)
            if (take_spelling(entry.c_str(), name, best)) break;
        return best;
    }
    // Read with getdents64 itself: opendir would also ask the directory's block size and
    // take a buffer of 32 KiB for what is mostly a handful of entries.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened != nullptr) *opened = fd >= 0;
    if (fd < 0) return {};
    // Under a hold the whole directory is kept, and so read to its end; not one so
    // large that keeping it costs more than reading it again.
    bool keep = held.holds > 0;
    forget_directory_reads();
    alignas(dirent64) char buffer[4096];
    bool exact = false;
    long n = -1;
    while ((keep || !exact) && (n = static_cast<long>(getdents64(fd, buffer, sizeof buffer))) > 0) {
        for (long at = 0; at < n && (keep || !exact);) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            if (keep && held.names.size() == KEPT_ENTRIES) {
                keep = false;
                forget_directory_reads();
            }
            if (keep) held.names.emplace_back(e->d_name);
            if (!exact) exact = take_spelling(e->d_name, name, best);
        }
    }
    if (keep && n == 0) {
        held.kept = true;
        held.dir = dir;
    } else if (keep) {
        forget_directory_reads();
    }
    ::close(fd);
    return best;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Splits path into its directory part (with the root kept as "/") and last element.
void split_last(const char* path, std::string& dir, std::string& last) {
    const char* cut = nullptr;
    for (const char* s = path; *s; ++s)
        if (is_separator(*s)) cut = s;
    if (!cut) {
        dir.clear();
        last = path;
        return;
    }
    dir.assign(path, cut == path ? 1 : static_cast<std::size_t>(cut - path));
    last = cut + 1;
}

}  // namespace

void hold_directory_reads() { ++held.holds; }

void release_directory_reads() {
    if (held.holds > 0 && --held.holds == 0) forget_directory_reads();
}

void forget_directory_reads() {
    held.kept = false;
    held.dir.clear();
    held.names.clear();
}

void reset_directory_reads() {
    forget_directory_reads();
    held.holds = 0;
    fenced_looks = FencedLooks{};
}

void set_look_fence(LookFence fence) { fenced_looks.fence = fence; }

bool look_fenced() { return fenced_looks.met; }

void clear_look_fenced() { fenced_looks.met = false; }

void note_new_entry(const std::string& path) {
    if (held.holds == 0 || !held.kept) return;
    std::string dir, last;
    split_last(path.c_str(), dir, last);
    if (dir == held.dir && !last.empty()) held.names.push_back(last);
}

const char* file_check_text(FileCheck check) {
    switch (check) {
    case FileCheck::usable: return "";
    case FileCheck::absent: return "is not there";
    case FileCheck::not_regular: return "is not a regular file";
    case FileCheck::others_can_write: return "can be written to by others";
    case FileCheck::other_owner: return "belongs to another user";
    case FileCheck::directory_others_can_write: return "lies in a directory others can write to";
    case FileCheck::directory_other_owner: return "lies in a directory of another user";
    case FileCheck::no_answer: return "did not answer within 2 seconds";
    }
    return "";
}

bool dos_wildcard_match(const char* pattern, const char* name) {
    if (match_from(pattern, name)) return true;
    if (std::strchr(name, '.')) return false;
    // NAME.*, NAME.??? and NAME. also find NAME without an extension: DOS pads a
    // missing extension with blanks, which such an extension pattern accepts.
    const char* dot = std::strrchr(pattern, '.');
    if (!dot || dot[std::strspn(dot + 1, "*?") + 1] != '\0') return false;
    std::string bare(pattern, static_cast<std::size_t>(dot - pattern));
    return match_from(bare.c_str(), name);
}

namespace {

// The elements of path in order, "/" and "\\" both separating them.
std::vector<std::string> elements_of(const char* path) {
    std::vector<std::string> elements;
    const char* s = path;
    while (*s) {
        while (is_separator(*s)) ++s;
        const char* start = s;
        while (*s && !is_separator(*s)) ++s;
        if (s == start) break;
        elements.emplace_back(start, static_cast<std::size_t>(s - start));
    }
    return elements;
}

// path with each element as it stands: what resolve_dos_path gives when every element
// exists in that spelling.
std::string as_written(const char* path) {
    std::string result = is_separator(path[0]) ? "/" : "";
    for (const std::string& element : elements_of(path)) result = join(result, element);
    return result;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A path as a lookup found it: empty when missing (or when the fence stopped the
// lookup), and whether each element is spelled as written, so that every look at it
// or below it is one the caller cleared.
struct Spelled {
    std::string path;
    bool as_written = true;
};

// The lookup of resolve_dos_path. Each path it looks at is a leading part of the one
// written until an element is found in another spelling; from there on each passes
// the fence first, the found element itself too, so that whatever it gives can be
// looked at.
Spelled resolve_spelling(const char* path) {
    Spelled out;
    if (!path || !*path) return out;
    // When the path is there as written, each of its leading parts is too: one lstat
    // answers for them all. Else element by element.
    std::string written = as_written(path);
    if (!written.empty() && exists(written)) {
        out.path = std::move(written);
        return out;
    }
    std::string result = is_separator(path[0]) ? "/" : "";
    for (const std::string& element : elements_of(path)) {
        struct stat st;
        std::string exact = join(result, element);
        if (element == "." || element == "..") {
            result = std::move(exact);
            continue;
        }
        if (!out.as_written && !may_look(exact)) return {};
        if (lstat(exact.c_str(), &st) == 0) {
            result = std::move(exact);
            continue;
        }
        std::string found = find_entry(result, element);
        if (found.empty()) return {};
        result = join(result, found);
        if (found != element) {
            out.as_written = false;
            if (!may_look(result)) return {};
        }
    }
    out.path = std::move(result);
    return out;
}

// dir/found for the entry found in dir (cleared), a spelling of name: as it stands when
// spelled as name, else when the fence lets it through; empty when it does not.
std::string entry_path(const std::string& dir, const std::string& name, const std::string& found) {
    std::string path = join(dir, found.empty() ? name : found);
    return found.empty() || found == name || may_look(path) ? path : std::string();
}

}  // namespace

std::string resolve_dos_path(const char* path) { return resolve_spelling(path).path; }

std::string written_path(const char* path) { return path && *path ? as_written(path) : std::string(); }

std::string written_new_path(const char* path) {
    if (!path || !*path) return {};
    std::string dir, last;
    split_last(path, dir, last);
    if (last.empty()) return {};
    return join(dir.empty() ? std::string() : as_written(dir.c_str()), last);
}

std::string resolve_dos_new_path(const char* path, bool written_missing) {
    if (!path || !*path) return {};
    std::string dir, last;
    split_last(path, dir, last);
    if (last.empty()) return {};
    const std::string written_dir = dir.empty() ? std::string() : as_written(dir.c_str());
    std::string written = join(written_dir, last);
    if (!written_missing && exists(written)) return written;
    if (last == "." || last == "..") {
        if (dir.empty()) return written;
        dir = resolve_dos_path(dir.c_str());
        return dir.empty() ? std::string() : join(dir, last);
    }
    // Most often the directory is there as written: reading it tells that as well as
    // which spelling of the last element it holds.
    bool opened = false;
    std::string found = find_entry(written_dir, last, &opened);
    if (opened) return entry_path(written_dir, last, found);
    if (!dir.empty()) {
        dir = resolve_dos_path(dir.c_str());
        if (dir.empty()) return {};
    }
    // Asked already when the directory is spelled as written.
    if (dir != written_dir) {
        const std::string there = join(dir, last);
        if (!may_look(there)) return {};
        if (exists(there)) return there;
    }
    return entry_path(dir, last, find_entry(dir, last));
}

bool find_first_file(const char* pattern, unsigned attributes, char name[13]) {
    if (!pattern || !*pattern) return false;
    std::string dir, last;
    split_last(pattern, dir, last);
    if (last.empty()) return false;
    bool dir_as_written = true;
    if (!dir.empty()) {
        Spelled spelled = resolve_spelling(dir.c_str());
        if (spelled.path.empty()) return false;
        dir = std::move(spelled.path);
        dir_as_written = spelled.as_written;
    }
    const bool wild = has_wildcards(last);
    // The exact spelling wins whatever else the directory holds: one stat answers it,
    // and the directory is read only for the other spellings.
    if (!wild && (last[0] != '.' || (attributes & ATTR_HIDDEN))) {
        struct stat st;
        const std::string exact = join(dir, last);
        if (!dir_as_written && !may_look(exact)) return false;
        if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::size_t len = last.size() < 12 ? last.size() : 12;
            std::memcpy(name, last.data(), len);
            name[len] = '\0';
            return true;
        }
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    // Directory order on Linux is arbitrary: the exact spelling wins, then the lowest
    // name in byte order, so the same directory always gives the same answer.
    std::string best;
    bool best_exact = false;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        if (n[0] == '.' && !(attributes & ATTR_HIDDEN)) continue;
        if (!dos_wildcard_match(last.c_str(), n)) continue;
        bool exact = !wild && last == n;
        if (best_exact && !exact) continue;
        if (!best.empty() && exact == best_exact && std::strcmp(n, best.c_str()) >= 0) continue;
        // Whatever the fence holds back leaves the search unanswered here.
        const std::string entry = join(dir, n);
        if (!(exact && dir_as_written) && !may_look(entry)) {
            best.clear();
            break;
        }
        struct stat st;
        if (stat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        best = n;
        best_exact = exact;
    }
    closedir(d);
    if (best.empty()) return false;
    std::size_t len = best.size() < 12 ? best.size() : 12;
    std::memcpy(name, best.data(), len);
    name[len] = '\0';
    return true;
}

bool directory_id(const char* path, DirectoryId& id) {
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

bool path_within(std::string_view path, std::string_view base) {
    if (base == "/") return !path.empty() && path[0] == '/';
    if (path.substr(0, base.size()) != base) return false;
    return path.size() == base.size() || path[base.size()] == '/';
}

bool store_file_beside(const char* program, char* path, std::size_t size) {
    if (size == 0) return false;
    path[0] = '\0';
    if (program == nullptr || program[0] == '\0') return false;
    const std::size_t length = std::strlen(program);
    // The extension is what follows the last dot of the file name itself; a name
    // that starts with its only dot, or has none, has no extension.
    std::size_t name = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (is_separator(program[i])) name = i + 1;
    std::size_t stem = length;
    for (std::size_t i = length; i > name + 1; --i)
        if (program[i - 1] == '.') {
            stem = i - 1;
            break;
        }
    const int written = std::snprintf(path, size, "%.*s.dat", static_cast<int>(stem), program);
    return written >= 0 && static_cast<std::size_t>(written) < size;
}

}  // namespace plat
