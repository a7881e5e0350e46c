// The live date and clock in the summary title, rewritten only where it changed.
#include "summary/clock.h"

#include "platform/platform.h"
#include "summary/format.h"
#include "windows/screen.h"

namespace summary {

namespace {

// 61 is a value no clock reading has, so the next update writes every field.
constexpr int FORCE_VALUE = 61;

int remembered_second = 0;
int remembered_minute = 0;

constexpr int CLOCK_ROW = 1;
constexpr int DATE_COLUMN = 59;
constexpr int TIME_COLUMN = 68;
constexpr int SECONDS_COLUMN = 74;

}  // namespace

void update_header_clock() {
    const plat::Time now = plat::get_time();
    if (now.second == remembered_second) return;
    remembered_second = now.second;
    char seconds[] = "00";
    overlay_number(2, seconds, now.second);
    win::put_text(SECONDS_COLUMN, CLOCK_ROW, seconds);

    if (now.minute == remembered_minute) return;
    // The date is read only with a new minute, so midnight shows at 00:00's update.
    const plat::Date today = plat::get_date();
    char date[] = "00-00-00";
    overlay_number(2, date, today.month);
    overlay_number(2, date + 3, today.day);
    overlay_number(2, date + 6, today.year - 1900);
    win::put_text(DATE_COLUMN, CLOCK_ROW, date);

    char time[] = "00:00";
    overlay_number(2, time, now.hour);
    overlay_number(2, time + 3, now.minute);
    win::put_text(TIME_COLUMN, CLOCK_ROW, time);
    remembered_minute = now.minute;
}

void force_header_clock() {
    remembered_second = FORCE_VALUE;
    remembered_minute = FORCE_VALUE;
    update_header_clock();
}

}  // namespace summary
