// Absolute paths resolved as realpath(3) resolves them (symbolic links, ".", "..",
// repeated "/"), with the work for shared leading directories done once: a directory
// already found to be no link is not asked again. The walk can be kept out of given
// directories (the points of mounts whose server may never answer), and a path can be
// looked at by the kernel on the condition that it follows no link on the way.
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

// What the kernel finds on a walk of a path that follows no symbolic link at all (the
// last element included): one call, openat2 with RESOLVE_NO_SYMLINKS.
enum class LinkFreeLook {
    there,    // every element is there, none is a link
    missing,  // an element is not there (ENOENT), and none before it is a link
    refused,  // the walk failed before any link (ENOTDIR, EACCES, ENAMETOOLONG)
    link,     // a link on the way (or the path is empty): nothing is known
    unknown,  // the kernel cannot walk so (no openat2, or it is not allowed)
};
// Looks at path (absolute, or relative to the working directory) so. Only the
// elements as written are visited, each after those before it: a caller that has
// made sure that none of them lies on a given mount knows that the look does not
// enter that mount.
LinkFreeLook look_without_links(const std::string& path);

}  // namespace host
