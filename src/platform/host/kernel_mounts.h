// Mounts asked of the kernel one by one (listmount(2) and statmount(2), statx(2) with
// the unique mount id; Linux 6.8 and later, the source string from 6.13): for a fixed
// drive mapping the program needs the mounts that hold its drives and every mount that
// must be guarded, not the text of the whole table, which the kernel takes about 2 µs a
// mount to make.
#pragma once
#include <string>

#include "platform/host/mount_table.h"

namespace host {

// How many mounts the namespace has, counted up to limit (limit when there are more);
// -1 when the kernel cannot list them.
long count_mounts(long limit);

// A table of the mount at "/" and of every network and FUSE mount, each with all its
// fields; false when the kernel cannot answer so (too old, or the mounts are not all
// visible from here): the caller reads the text table then.
bool read_guarded_mounts(MountTable& table);

// Adds to the table the mount that holds dir, found by statx on dir (without following
// automount points, without asking a remote server) or, when dir cannot be looked at,
// on its nearest existing parent; its line, or -1. Only for a path that lies on no
// guarded mount of the table: statx would wait for such a mount's server.
long add_holding_mount(MountTable& table, const std::string& dir);

}  // namespace host
