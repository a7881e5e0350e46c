// Absolute paths resolved as realpath(3) resolves them (symbolic links, ".", "..",
// repeated "/"), with the work for shared leading directories done once: a directory
// already found to be no link is not asked again.
#pragma once
#include <string>
#include <unordered_set>

namespace host {

// The directories found to exist and to be no links, as their resolved paths; one
// cache serves the paths of one moment (a start-up's drives), not a changing tree.
struct PathCache {
    std::unordered_set<std::string> plain;       // no links (files or directories)
    std::unordered_set<std::string> plain_dirs;  // of those, the directories known
};

// Resolves path (absolute) into resolved; false with errno set as realpath sets it
// (ENOENT, ENOTDIR, ELOOP, EACCES, ENAMETOOLONG, ...).
bool resolve_path(PathCache& cache, const std::string& path, std::string& resolved);

}  // namespace host
