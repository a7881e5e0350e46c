// Absolute paths resolved as realpath(3) resolves them (symbolic links, ".", "..",
// repeated "/"), with the work for shared leading directories done once: a directory
// already found to be no link is not asked again. The walk can be kept out of given
// directories (the points of mounts whose server may never answer), and a path can be
// looked at by the kernel on conditions that keep its walk out of such mounts.
#pragma once
#include <string>
#include <unordered_set>
#include <vector>

namespace host {

// The directories found to exist and to be no links, as their resolved paths; one
// cache serves the paths of one moment (a start-up's drives), not a changing tree.
struct PathCache {
    std::unordered_set<std::string> plain;       // no links (files or directories)
    std::unordered_set<std::string> plain_dirs;  // of those, the directories known
};

// The deepest of fences (absolute, canonical directories) that holds path (absolute,
// canonical: no links, no "." or ".."), or -1 for none.
int fence_holding(const std::vector<std::string>& fences, const std::string& path);

// Resolves path (absolute) into resolved; false with errno set as realpath sets it
// (ENOENT, ENOTDIR, ELOOP, EACCES, ENAMETOOLONG, ...). The walk enters none of the
// fences: at the first element (links followed so far) that lies on one of them it
// stops without touching it; resolved is then that element's path with the rest as
// written, and *fence (when given) the fence's index. *fence is -1 otherwise.
bool resolve_path(PathCache& cache, const std::string& path, std::string& resolved,
                  const std::vector<std::string>& fences = {}, int* fence = nullptr);

// How the kernel may walk a path for a look at it in one call (openat2).
enum class KernelWalk {
    no_links,   // following no symbolic link at all, the last element included
                // (RESOLVE_NO_SYMLINKS): it visits only the elements as written, each
                // after those before it
    one_mount,  // following links, but crossing no mount point (RESOLVE_NO_XDEV): it
                // never leaves the mount it starts on ("/" for an absolute path, the
                // working directory's otherwise), and triggers no automount
};

// What the look found.
enum class KernelLook {
    there,    // every element is there
    missing,  // an element is not there (ENOENT), found on the way allowed
    refused,  // the walk failed on the way allowed (ENOTDIR, EACCES, ENAMETOOLONG)
    stopped,  // the way is not allowed: a link (no_links), a mount point (one_mount),
              // too many links, or an empty path; nothing is known
    unknown,  // the kernel cannot walk so (no openat2, or it is not allowed)
};

// Looks at path (absolute, or relative to the working directory) the way given. A
// caller that has made sure that the way allowed cannot enter a given mount knows
// that the look does not enter it either.
KernelLook look_by_kernel(const std::string& path, KernelWalk way);

}  // namespace host
