// The DOS clock services from the local clock.
#include <time.h>

#include "platform/platform.h"

namespace plat {

namespace {

struct timespec now_local(struct tm& local) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, &local);
    return now;
}

}  // namespace

Date get_date() {
    struct tm local {};
    now_local(local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Time get_time() {
    struct tm local {};
    struct timespec now = now_local(local);
    // A leap second (tm_sec 60) reads as 59, the last second DOS knows.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return Time{local.tm_hour, local.tm_min, second, static_cast<int>(now.tv_nsec / 10000000)};
}

// The clock the input poll sleeps on and the header clock reads: time() reads a coarser
// one that still holds the last second for some milliseconds after the poll wakes.
std::int64_t calendar_seconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

std::int64_t utc_seconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

Date local_date(std::int64_t utc) {
    const time_t seconds = static_cast<time_t>(utc);
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr) return Date{1970, 1, 1};
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace plat
