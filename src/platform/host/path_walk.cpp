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
#include <deque>

#include "platform/files.h"

namespace host {

namespace {

// Whether the kernel has refused openat2 (too old, or a filter forbids it): then every
// look answers unknown without asking again.
struct WalkState {
    bool no_openat2 = false;
};

WalkState walk_state;

// The elements of a path in order (empty ones left out).
void push_elements(const std::string& path, std::deque<std::string>& into, bool front) {
    std::deque<std::string> elements;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) elements.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    // A trailing "/" asks for a directory, as a "." after it does.
    if (!elements.empty() && path.back() == '/') elements.push_back(".");
    if (front)
        into.insert(into.begin(), elements.begin(), elements.end());
    else
        into.insert(into.end(), elements.begin(), elements.end());
}

void go_up(std::string& dir) {
    const std::size_t slash = dir.rfind('/');
    dir.erase(slash == 0 ? 1 : slash);
}

// at with the elements still to walk after it, as they stand.
std::string with_rest(std::string at, const std::deque<std::string>& rest) {
    for (const std::string& element : rest) {
        if (at.back() != '/') at += '/';
        at += element;
    }
    return at;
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
    std::deque<std::string> rest;
    push_elements(path, rest, false);
    std::string dir = "/";
    // Stops the walk at at when a fence holds it: nothing there is touched.
    const auto fenced = [&](const std::string& at) {
        if (fences.empty()) return false;
        const int found = fence_holding(fences, at);
        if (found < 0) return false;
        if (fence != nullptr) *fence = found;
        resolved = with_rest(at, rest);
        return true;
    };
    if (fenced(dir)) return true;
    int links = 0;
    char target[PATH_MAX];
    while (!rest.empty()) {
        const std::string element = std::move(rest.front());
        rest.pop_front();
        if (element == "." || element == "..") {
            // As realpath(3): a "." or ".." after a file is ENOTDIR. dir lies on no
            // fence: the walk would have stopped there.
            struct stat st;
            if (dir != "/" && cache.plain_dirs.count(dir) == 0) {
                if (stat(dir.c_str(), &st) != 0) return false;
                if (!S_ISDIR(st.st_mode)) {
                    errno = ENOTDIR;
                    return false;
                }
                cache.plain_dirs.insert(dir);
            }
            if (element == "..") go_up(dir);
            continue;
        }
        std::string next = dir == "/" ? "/" + element : dir + "/" + element;
        if (next.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (fenced(next)) return true;
        if (cache.plain.count(next) != 0) {
            dir = std::move(next);
            continue;
        }
        const ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
        if (n < 0) {
            if (errno != EINVAL) return false;
            // It exists and is no link. realpath(3) lets a last element be a file;
            // one with elements after it fails on the next readlink (ENOTDIR).
            cache.plain.insert(next);
            dir = std::move(next);
            continue;
        }
        if (++links > 40) {
            errno = ELOOP;
            return false;
        }
        target[n] = '\0';
        if (target[0] == '/') dir = "/";
        push_elements(target, rest, true);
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
