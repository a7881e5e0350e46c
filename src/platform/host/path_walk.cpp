// The walk of realpath(3) one element at a time: readlink on each prefix tells at once
// whether it exists (EINVAL: it is no link) and where a link leads.
#include "platform/host/path_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/files.h"

namespace host {

namespace {

// Whether the kernel has refused openat2 (too old, or a filter forbids it): then every
// look answers unknown without asking again.
struct WalkState {
    bool no_openat2 = false;
};

WalkState walk_state;

// at with the elements of text after it (empty ones left out; a trailing "/" kept
// as a "."), as they stand.
std::string with_rest(std::string at, std::string_view text) {
    bool any = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t slash = text.find('/', pos);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > pos) {
            if (at.back() != '/') at += '/';
            at.append(text.substr(pos, slash - pos));
            any = true;
        }
        pos = slash + 1;
    }
    if (any && text.back() == '/') at += "/.";
    return at;
}

void go_up(std::string& dir) {
    const std::size_t slash = dir.rfind('/');
    dir.erase(slash == 0 ? 1 : slash);
}

// Whether dir (resolved, on no fence) is a directory, as realpath(3) asks before a "."
// or ".." after it; false with errno ENOTDIR or stat's error.
bool is_directory(PathCache& cache, const std::string& dir) {
    if (dir == "/" || cache.plain_dirs.count(dir) != 0) return true;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    cache.plain_dirs.insert(dir);
    return true;
}

}  // namespace

int fence_holding(const std::vector<std::string>& fences, const std::string& path) {
    int best = -1;
    for (std::size_t i = 0; i < fences.size(); ++i)
        if (plat::path_within(path, fences[i]) &&
            (best < 0 || fences[i].size() >= fences[static_cast<std::size_t>(best)].size()))
            best = static_cast<int>(i);
    return best;
}

bool resolve_path(PathCache& cache, const std::string& path, std::string& resolved,
                  const std::vector<std::string>& fences, int* fence) {
    if (fence != nullptr) *fence = -1;
    if (path.empty() || path[0] != '/') {
        errno = path.empty() ? ENOENT : EINVAL;
        return false;
    }
    // The text still to walk from pos on; a link's target goes in front of what is left.
    std::string rest = path;
    std::size_t pos = 0;
    std::string dir = "/", next;
    // Stops the walk at at when a fence holds it: nothing there is touched.
    const auto fenced = [&](const std::string& at) {
        if (fences.empty()) return false;
        const int found = fence_holding(fences, at);
        if (found < 0) return false;
        if (fence != nullptr) *fence = found;
        resolved = with_rest(at, std::string_view(rest).substr(pos));
        return true;
    };
    if (fenced(dir)) return true;
    int links = 0;
    char target[PATH_MAX];
    for (;;) {
        while (pos < rest.size() && rest[pos] == '/') ++pos;
        if (pos >= rest.size()) break;
        std::size_t end = rest.find('/', pos);
        if (end == std::string::npos) end = rest.size();
        const std::string_view element(rest.data() + pos, end - pos);
        // A trailing "/" asks for a directory, as a "." after it does.
        bool last_with_slash = end < rest.size();
        for (std::size_t i = end; i < rest.size() && last_with_slash; ++i) last_with_slash = rest[i] == '/';
        pos = end;
        if (element == "." || element == "..") {
            // As realpath(3): a "." or ".." after a file is ENOTDIR. dir lies on no
            // fence: the walk would have stopped there.
            if (!is_directory(cache, dir)) return false;
            if (element == "..") go_up(dir);
            continue;
        }
        next.assign(dir);
        if (next.size() > 1) next += '/';
        next.append(element);
        if (next.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (fenced(next)) return true;
        if (cache.plain.count(next) == 0) {
            const ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
            if (n >= 0) {
                if (++links > 40) {
                    errno = ELOOP;
                    return false;
                }
                target[n] = '\0';
                if (target[0] == '/') dir = "/";
                std::string joined(target, static_cast<std::size_t>(n));
                joined.append(rest, pos, std::string::npos);
                rest = std::move(joined);
                pos = 0;
                continue;
            }
            if (errno != EINVAL) return false;
            // It exists and is no link. realpath(3) lets a last element be a file;
            // one with elements after it fails on the next readlink (ENOTDIR).
            cache.plain.insert(next);
        }
        dir.swap(next);
        if (last_with_slash && !is_directory(cache, dir)) return false;
    }
    resolved = dir;
    return true;
}

KernelLook look_by_kernel(const std::string& path, KernelWalk way) {
    if (path.empty()) return KernelLook::stopped;
    if (walk_state.no_openat2) return KernelLook::unknown;
    open_how how{};
    // O_PATH: the file is not opened (a FIFO or a device does nothing), only found.
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = way == KernelWalk::no_links ? RESOLVE_NO_SYMLINKS : RESOLVE_NO_XDEV;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) {
        close(static_cast<int>(fd));
        return KernelLook::there;
    }
    switch (errno) {
    case ENOENT: return KernelLook::missing;
    case ENOTDIR:
    case EACCES:
    case ENAMETOOLONG: return KernelLook::refused;
    case ELOOP:
    case EXDEV: return KernelLook::stopped;
    case ENOSYS:
    case EPERM:
    case EINVAL:
    case E2BIG: walk_state.no_openat2 = true; return KernelLook::unknown;
    default: return KernelLook::unknown;  // EINTR, ENOMEM, ...: asked again next time
    }
}

}  // namespace host
