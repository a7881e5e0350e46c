// What a file system is by its type and source, as the mount table and the drive
// mapping decide it.
#pragma once
#include <string_view>

namespace host {

// What a file system is, in the order the decision is made: RAM and overlay first
// because libmount counts them among the pseudo file systems.
enum class FsKind { data, ram, overlay, image, pseudo };
FsKind fs_kind(std::string_view fstype);

// Whether the mount is a network file system (by its type, or for a type not known to
// be local by a source that names a host as "host:" or "//host").
bool is_network(std::string_view fstype, std::string_view source);

// Whether a call on the mount may never return: network file systems and every FUSE
// type. Such a mount is asked only through a helper process (guard.h).
bool is_guarded(std::string_view fstype, std::string_view source);

}  // namespace host
