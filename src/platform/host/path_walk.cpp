// The walk of realpath(3) one element at a time: readlink on each prefix tells at once
// whether it exists (EINVAL: it is no link) and where a link leads.
#include "platform/host/path_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

namespace host {

namespace {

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

}  // namespace

bool resolve_path(PathCache& cache, const std::string& path, std::string& resolved) {
    if (path.empty() || path[0] != '/') {
        errno = path.empty() ? ENOENT : EINVAL;
        return false;
    }
    std::deque<std::string> rest;
    push_elements(path, rest, false);
    std::string dir = "/";
    int links = 0;
    char target[PATH_MAX];
    while (!rest.empty()) {
        const std::string element = std::move(rest.front());
        rest.pop_front();
        if (element == "." || element == "..") {
            // As realpath(3): a "." or ".." after a file is ENOTDIR.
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

}  // namespace host
