// The seconds the timed waits count and the clock the input poll sleeps on are one
// clock: just after a whole second of CLOCK_REALTIME the count has moved on too.
#include <gtest/gtest.h>

#include <time.h>

#include "platform/platform.h"

namespace {

TEST(HostClock, CalendarSecondsTurnWithTheClockThePollSleepsOn) {
    for (int round = 0; round < 5; ++round) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // 200 microseconds past the next whole second, where the poll wakes.
        const timespec wake{now.tv_sec + 1, 200000};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, nullptr) != 0) {
        }
        const std::int64_t counted = plat::calendar_seconds();
        timespec after{};
        clock_gettime(CLOCK_REALTIME, &after);
        // Read between the wake and "after": the same second unless a slow machine let
        // "after" pass into the next one.
        EXPECT_GE(counted, static_cast<std::int64_t>(wake.tv_sec)) << "round " << round;
        EXPECT_LE(counted, static_cast<std::int64_t>(after.tv_sec)) << "round " << round;
        // The header clock reads the same second.
        tm local{};
        const time_t second = static_cast<time_t>(counted);
        localtime_r(&second, &local);
        const plat::Time shown = plat::get_time();
        EXPECT_TRUE(shown.second == (local.tm_sec > 59 ? 59 : local.tm_sec) || after.tv_sec > wake.tv_sec)
            << "round " << round;
    }
}

}  // namespace
