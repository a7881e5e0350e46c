// The six display orders of the drives.
#pragma once

namespace survey {

extern int sort_order;          // 1..6; another value is read, and stored back, as 1
extern int drive_order[27];     // positions 1..26: a drive number or -1

// Fills drive_order from the drive table by sort_order.
void sort_drives();

}  // namespace survey
