// The quiet re-read of the figures while the summary waits, and F5.
#include "summary/refresh.h"

#include <algorithm>

#include "base/run_state.h"
#include "base/settings.h"
#include "input/keyboard.h"
#include "platform/platform.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace summary {

// Decides when the summary's wait for a key should end by itself, and reads the drives again when
// it does. The wait lends wake_due to the keyboard code, which ends it on a mount change or once
// the due time is reached; refresh_figures then clears both causes and reports whether a redraw is
// needed. The refresh state carries the due time and the mount flag between those calls.
RefreshState refresh;

void reset_refresh() { refresh = RefreshState{}; }

namespace {

constexpr int DRIVE_C = 3;
constexpr int LAST_DRIVE = 26;

bool wake_due() {
    if (refresh.table_changed) return true;
    if (plat::mount_table_changed()) {
        // Kept set until refresh_figures has used it to choose the range, whatever a later query
        // answers.
        refresh.table_changed = true;
        return true;
    }
    return refresh.due != 0 && plat::calendar_seconds() >= refresh.due;
}

bool same_figures(const survey::DriveTable& a, const survey::DriveTable& b) {
    // The mark counts too, because it changes the drawn row even when the byte counts are equal.
    for (int d = 1; d <= survey::DRIVE_COUNT; ++d)
        if (a.drive_capacity[d] != b.drive_capacity[d] || a.drive_free[d] != b.drive_free[d] ||
            a.drive_mark[d] != b.drive_mark[d])
            return false;
    return true;
}

}  // namespace

plat::KeyPair wait_for_summary_key() {
    const int seconds = base::settings.refresh_seconds;
    // A time already armed is left alone, so key presses do not postpone the re-read.
    if (seconds <= 0) refresh.due = 0;
    else if (refresh.due == 0) refresh.due = plat::calendar_seconds() + seconds;
    input::keys.wake_due = wake_due;
    const plat::KeyPair key = input::get_key();
    // Removed at once, so that key waits elsewhere are not ended by it.
    input::keys.wake_due = nullptr;
    return key;
}

Reaction refresh_figures(SummaryState&) {
    const survey::DriveTable before = survey::table;
    const int first = base::run.range_start, last = base::run.range_end;
    if (refresh.table_changed && !base::run.range_given) {
        base::run.range_start = DRIVE_C;
        // The clamp keeps the range from ending before C or beyond the table's 26 drives.
        base::run.range_end = std::clamp(plat::select_drive(plat::current_drive()), DRIVE_C, LAST_DRIVE);
    }
    refresh.table_changed = false;
    refresh.due = 0;
    ++refresh.quiet_surveys;
    survey::DriveHooks hooks;
    hooks.quiet = true;
    survey::read_drive_data(base::run.range_start, base::run.range_end, hooks);
    // Figures that stayed as they were leave the screen alone.
    if (first == base::run.range_start && last == base::run.range_end && same_figures(before, survey::table))
        return NOTHING;
    survey::sort_drives();
    return EVERYTHING;
}

Reaction survey_again(SummaryState&) {
    refresh.due = 0;
    survey_drives(false);
    return EVERYTHING;
}

}  // namespace summary
