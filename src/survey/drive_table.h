// What the last survey found, per drive letter, and how it is gathered.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace survey {

constexpr int DRIVE_COUNT = 26;  // A..Z; entries 0 and 27 of drive_capacity are sentinels

// What one drive's two queries answered: whether the drive exists, its free-space
// reply in clusters, its device parameters (when the whole reply was asked for; else
// "not asked", all zero).
struct DriveQuery {
    bool valid = false;
    plat::DiskFree free{};
    plat::DeviceParams params{};
};

struct DriveTable {
    std::uint64_t drive_capacity[DRIVE_COUNT + 2] = {};  // bytes; 0 = not present
    std::uint64_t drive_free[DRIVE_COUNT + 1] = {};      // bytes
    char          drive_mark[DRIVE_COUNT + 1] = {};      // 0, '_' network, '.' RAM drive
    double        total_capacity = 0, total_utilized = 0, total_free = 0, largest_capacity = 0;
};
extern DriveTable table;

// What the user sees while the survey runs, installed by the caller; each may be
// nullptr. The survey itself only gathers.
struct DriveHooks {
    // Before the queries of drive (1 = A): a slow or not-ready drive is asked now.
    void (*asking)(int drive) = nullptr;
    // After them, with the table entries of drive already stored and what the queries
    // answered; false: not called again in this survey.
    bool (*answered)(int drive, const DriveQuery& query) = nullptr;
    // A look the user did not ask for: no drive raises the critical error, a drive that
    // does not answer keeps the figures it had, and one whose calls may hang is not
    // asked again (plat::get_disk_space_quietly).
    bool quiet = false;
};

// Rebuilds the table and the totals for drives first..last (1 = A), calling the hooks
// for each drive. The display order is the caller's to make afterwards (sort_drives).
void read_drive_data(int first, int last, const DriveHooks& hooks = {});
// The table as at program entry.
void reset_drive_table();
// Fills the table entries of drive d (1 = A); returns what its queries answered. Without
// whole_reply the device-parameter request tells only the drive's kind, which is all the
// table keeps, and a disk is not asked for its size.
DriveQuery acquire_drive(int drive, bool quiet = false, bool whole_reply = true);

// Drive d is present when it answered with a non-zero capacity.
inline bool drive_present(int d) { return d >= 1 && d <= DRIVE_COUNT && table.drive_capacity[d] != 0; }

}  // namespace survey
