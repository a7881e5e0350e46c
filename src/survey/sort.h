// The six display orders of the drives.
#pragma once

namespace survey {

struct SortState {
    int sort_order = 1;          // 1..6; another value is read, and stored back, as 1
    int drive_order[27] = {};    // positions 1..26: a drive number or -1
};
extern SortState order;

// The order as at program entry.
void reset_sort();

// Fills drive_order from the drive table by sort_order.
void sort_drives();

}  // namespace survey
