// The Linux backend's drive layer as its other parts use it: the drive letters, their
// directories, the critical error and what each drive answers.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace host {

// Reads VOLTALLY_DRIVES or the mount table into the drive letters; a malformed
// setting ends the program before the screen opens (message on stderr, status 2).
void init_drives();

// The current directory of drive (0 = A): the working directory while the drive is
// current and that lies inside it, else the directory the drive was left in (its
// mapped root at first); empty when unmapped.
std::string drive_directory(int drive);

// The directory a command runs in on drive (0 = A), checked to answer: its current
// directory, else its root. While neither answers the critical error is raised;
// false when the handler does not answer retry. The program's working directory
// follows when the drive is current. An unmapped drive gives "" and true.
bool enter_drive_directory(int drive, std::string& directory);

// While the critical-error handler runs: the drive (1 = A) it is about, else 0.
// Console input at the end of input then ends the program with status 1.
extern int critical_drive;

// How often the mount table has been read since the program started: once at the
// start, then only after the kernel reported a change or a drive failed.
long mount_table_reads();

// The open /proc mount table whose POLLPRI reports a change, or -1: the wait for input
// wakes on it.
int mount_watch_fd();
// The wait for input saw the change report (and so took it in): the table is read
// again before its next use, and the letters follow it.
void note_mount_change();
// After a reported change of the mount table: maps the automatic letters again (a
// VOLTALLY_DRIVES mapping keeps its letters) and true; false without a change.
bool follow_mount_table();

// The directory drive (0 = A) is mapped to; empty when unmapped.
std::string drive_mapping(int drive);

// The drive (1 = A) whose directory holds path (the longest match), else the current
// drive: the drive a failing file operation is reported for.
int drive_of_path(const char* path);

// Calls the installed critical-error handler for a disk error on drive (1 = A), with
// critical_drive set meanwhile; true when it answers retry. False without a handler.
// reason is what not_ready_message then names (none when it is not given).
bool raise_critical_error(int drive, const char* reason = nullptr);

// The line that an unattended run ends with when drive (1 = A) is not ready: the
// letter, the drive's directory (control bytes shown as escapes) and the reason.
std::string not_ready_message(int drive);

// What drive (1 = A) is mapped to and how it answers, taken now without raising the
// critical error (as_surveyed: the drive's last reading, when it has one, instead of a
// new one; with_label false: the label is left "" and not asked for); false when the
// letter is unmapped (info then says so).
bool describe(int drive, plat::DriveInfo& info, bool as_surveyed, bool with_label = true);
// What the last reading of drive (1 = A) found, asking nothing (no label).
bool last_reading(int drive, plat::DriveInfo& info);

// Where a path leads, found by the mount table and by following its elements (links
// included) only as far as they lie on file systems that answer.
struct PathPlace {
    bool          guarded = false;   // it enters a network or FUSE mount
    bool          complete = false;  // not guarded, and every element is there
    bool          absent = false;    // not guarded, and an element is not there (ENOENT)
    std::uint64_t mount_key = 0;     // when guarded: that mount (guard.h mount_key)
    std::string   resolved;          // the links followed; past a guarded point, and where
                                     // the kernel looked at the path whole, as written
};
PathPlace place_of(const std::string& path);

// A call made here, not through a helper, on a path place_of found on no guarded mount:
// between fence_looks and unfence_looks the spelling lookups (plat::set_look_fence)
// look at no other spelling that enters one. Without a guarded mount in the table
// neither does anything. unfence_looks takes what fence_looks gave: true when no look
// of the call was held back, else false with mount the guarded mount (its mount_key)
// that one would have entered; the call's result then counts for nothing, and it is to
// be asked of a helper. A call may nest in another (a prompt during an append opens
// the help): each answers for its own looks.
struct LookFenceMark {
    bool raised = false;  // this call put the fence up
};
LookFenceMark fence_looks();
bool unfence_looks(LookFenceMark mark, std::uint64_t& mount);

// Whether path (absolute, or relative to the working directory) enters a file system
// that may not answer (network, FUSE): such a path is touched only through a helper
// (guard.h). Without a guarded mount in the table nothing is looked at.
bool path_guarded(const std::string& path);

}  // namespace host
