// The extended drive information window: the raw figures of one drive's queries.
#pragma once

#include "platform/platform.h"
#include "survey/drive_table.h"
#include "windows/window.h"

namespace survey {

// The window's record: kind 12 at column 43, row 14, 8 rows, colour scheme entry 1.
struct ExtendedWindowState {
    win::window_record window{.kind = 12, .left = 43, .top = 14, .rows = 8, .colour = 0x101};
};
extern ExtendedWindowState extended_window;
// Gives the window record its initial contents.
void reset_extended_window();

// The status name of a DOS error code of a failed device-parameter request; "???" for
// a code outside the table (0..15).
const char* status_name(int code);

// Shows the window for drive (1 = A) with the replies of its two queries and the table
// entries already stored for it, waits for one key and closes it. False after Esc,
// which asks for no more windows; a window that cannot be opened shows nothing.
bool show_extended_window(int drive, const DriveQuery& query);

}  // namespace survey
