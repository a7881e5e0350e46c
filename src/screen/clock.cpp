// The live date and clock in the summary title, rewritten only where it changed.
#include "screen/clock.h"

#include "base/format.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace screen {

namespace {

// 61 is a value no clock reading has, so the next update writes every field.
constexpr int FORCE_VALUE = 61;


constexpr int CLOCK_ROW = 1;
constexpr int DATE_COLUMN = 59;
constexpr int TIME_COLUMN = 68;
constexpr int SECONDS_COLUMN = 74;

}  // namespace

Clock clock_state;

void reset_clock() { clock_state = Clock{}; }

void update_header_clock() {
    const plat::Time now = plat::get_time();
    if (now.second == clock_state.remembered_second) return;
    clock_state.remembered_second = now.second;
    char seconds[] = "00";
    base::overlay_number(2, seconds, now.second);
    put_text(SECONDS_COLUMN, CLOCK_ROW, seconds);

    if (now.minute == clock_state.remembered_minute) return;
    // The date is read only with a new minute, so midnight shows at 00:00's update.
    const plat::Date today = plat::get_date();
    char date[] = "00-00-00";
    base::overlay_number(2, date, today.month);
    base::overlay_number(2, date + 3, today.day);
    base::overlay_number(2, date + 6, today.year - 1900);
    put_text(DATE_COLUMN, CLOCK_ROW, date);

    char time[] = "00:00";
    base::overlay_number(2, time, now.hour);
    base::overlay_number(2, time + 3, now.minute);
    put_text(TIME_COLUMN, CLOCK_ROW, time);
    clock_state.remembered_minute = now.minute;
}

void force_header_clock() {
    clock_state.remembered_second = FORCE_VALUE;
    clock_state.remembered_minute = FORCE_VALUE;
    update_header_clock();
}

}  // namespace screen
