// What the last survey found, per drive letter, and how it is gathered.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace survey {

constexpr int DRIVE_COUNT = 26;  // A..Z; entries 0 and 27 of drive_capacity are sentinels

extern std::uint64_t drive_capacity[DRIVE_COUNT + 2];  // bytes; 0 = not present
extern std::uint64_t drive_free[DRIVE_COUNT + 1];      // bytes
extern char          drive_mark[DRIVE_COUNT + 1];      // 0, '_' network, '.' RAM drive
extern double        total_capacity, total_utilized, total_free, largest_capacity;
extern bool          show_extended_info;

// The raw replies of the last acquire_drive, for the extended information window.
struct DriveQuery {
    plat::DiskFree free;
    plat::DeviceParams params;
};
extern DriveQuery last_query;

// Rebuilds the table and the totals for the current drive range, then sorts.
void read_drive_data();
// Fills the table entries of drive d (1 = A).
void acquire_drive(int drive);

// Drive d is present when it answered with a non-zero capacity.
inline bool drive_present(int d) { return d >= 1 && d <= DRIVE_COUNT && drive_capacity[d] != 0; }

}  // namespace survey
