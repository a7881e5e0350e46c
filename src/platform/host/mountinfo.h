// What the drive layer knows of mounted file systems: the mount table, the kinds of
// file system, the automatic drive letters, the VOLTALLY_DRIVES and VOLTALLY_HIDE
// settings, and the figures a mount gives (free space, device size, volume label).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/fs_types.h"
#include "platform/host/guard.h"
#include "platform/host/mount_table.h"
#include "platform/platform.h"

namespace host {

// The files read for the mount table and the configured mount points; tests point
// them at canned copies.
extern std::string mountinfo_path;   // "/proc/self/mountinfo"
extern std::string fstab_path;       // "/etc/fstab"

// is_network and is_guarded (fs_types.h) of the mount's type and source.
bool is_network(const Mount& m);
bool is_guarded(const Mount& m);
// The same of the mount on line of table, read in place.
bool is_guarded(const MountTable& table, std::size_t line);

// The free space of a directory as statvfs gives it, as plain bytes that cross a
// helper's pipe.
struct FreeFigures {
    bool ok;     // statvfs answered
    int  error;  // else why not
    std::uint64_t frsize, blocks, bfree, bavail, files, ffree;
    bool readonly;
};
void ask_free_space(const char* dir, FreeFigures& out);

// What the start-up's helper finds at a guarded mount point: whether it can be looked
// at, and its free space, the drive's first reading.
struct PointReply {
    bool ok;  // stat answered
    bool is_dir;
    FreeFigures free;
};

// A mount chosen for a drive letter, and for a guarded mount the helper still asking
// about its mount point (pending) with where its reply goes, else an empty helper.
struct ChosenDrive {
    Mount  mount;
    Helper pending;
    std::shared_ptr<PointReply> reply;
};

// The mounts that get drive letters without a setting: first the mount at "/", then
// one mount per file system in mount-point order, at most 24 in all (C..Z). Left out:
// RAM file systems in the system's scratch areas, images, pseudo file systems,
// overlays other than "/", what the hide patterns name, and mount points that are
// not directories (bound files), and mounts out of sight under a later mount at
// their point or above it. Of the mounts of one device the letter goes to one that
// shows the whole file system (its root "/") when there is one, and among those to
// the one nearest "/"; a mount of the root's device is C's. The mount points of guarded
// mounts are asked through helpers, all at once and not waited for: they count as
// directories, and the helpers go with the chosen drives.
std::vector<ChosenDrive> choose_drives(const MountTable& mounts,
                                       const std::vector<std::string>& hide);

// choose_drives without the late helpers (they are let go).
std::vector<Mount> automatic_drives(const MountTable& mounts,
                                    const std::vector<std::string>& hide = {});

// Parses a VOLTALLY_HIDE value ("/snap/*;/boot/efi;vfat"): shell patterns separated
// by ";", for mount points when they start with "/", else for file-system types.
// False with the bad entry and why.
bool parse_hide_setting(const char* text, std::vector<std::string>& patterns,
                        std::string& bad_entry, std::string& reason);

// Whether one of the patterns hides the mount ("*" matches "/" as well, so that
// "/snap/*" covers every snap).
bool hidden_by(const Mount& m, const std::vector<std::string>& patterns);

// Parses a VOLTALLY_DRIVES value ("C=/;D=/data"; letters in either case) into
// dirs[0..25] (0 = A, "" = unmapped). False with the bad entry and why.
bool parse_drive_setting(const char* text, std::string dirs[26], std::string& bad_entry,
                         std::string& reason);


// The device-parameter reply for a mount: its size in 512-byte sectors, or DOS error 1
// (network), 5 (RAM) or 3 (no block device). Touches only sysfs and, for a guarded
// mount, only a source under /dev.
plat::DeviceParams device_params_of(const Mount& m);
// The kind that reply tells (kind_of of it), without reading the device's size.
plat::DriveKind drive_kind_of(const Mount& m);

// How many device sizes have been read from sysfs since the program started: what the
// tests watch.
long device_size_reads();

// The file system's label as the system stores it (UTF-8): the label ioctl on dir,
// else the label libblkid finds on the mount's source device; "" for none, as for a
// RAM file system, which is not asked.
std::string read_label(const std::string& dir, const Mount& m);

// The label libblkid finds on a device node; "" when none or unreadable.
std::string label_from_device(const char* device);

// A label in DOS form: code page 437 ("?" for what it cannot show), at most 11
// characters, a dot after the eighth when longer than 8.
std::string dos_label(const std::string& utf8);

}  // namespace host
