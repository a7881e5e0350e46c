// The fit of a drive's history: its window, the Theil-Sen growth, days until full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "survey/trend.h"

namespace {

constexpr std::uint64_t GB = 1000000000ull;
constexpr std::uint64_t TB = 1000 * GB;
constexpr std::int64_t HOUR = 3600;
constexpr std::int64_t DAY = 86400;
constexpr std::int64_t START = 1796083200;  // 2026-12-01T00:00:00Z

// count samples every step seconds from START on a drive of size bytes whose used space
// at t seconds after START is used(t); avail is what is left of size.
std::vector<survey::HistorySample> series(std::size_t count, std::int64_t step, std::uint64_t size,
                                          const std::function<double(std::int64_t)>& used) {
    std::vector<survey::HistorySample> samples;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t t = static_cast<std::int64_t>(i) * step;
        const auto u = static_cast<std::uint64_t>(used(t));
        samples.push_back({START + t, size, u, size - u});
    }
    return samples;
}

std::string full_in(const survey::Trend& trend) {
    char text[survey::TREND_TEXT_SIZE];
    survey::full_in_text(trend, text, sizeof text);
    return text;
}

std::string growth(const survey::Trend& trend) {
    char text[survey::TREND_TEXT_SIZE];
    survey::growth_text(trend, text, sizeof text);
    return text;
}

TEST(Trend, ExactLinearGrowthGivesExactDays) {
    struct Case { std::uint64_t per_day; std::int64_t step; std::size_t count; std::uint64_t avail; const char* text; };
    const Case cases[] = {
        {GB, DAY, 10, 40 * GB, "Full in 40 days (40 to 40)"},
        {GB, 6 * HOUR, 41, 40 * GB, "Full in 40 days (40 to 40)"},
        {1440000000, 600, 3000, 28800000000, "Full in 20 days (20 to 20)"},   // thinned to hours
        {5 * GB, DAY, 4, 4 * GB, "Full in 0 days (0 to 0)"},
        {GB, DAY, 5, GB, "Full in 1 day (1 to 1)"},
        {GB, DAY, 5, 0, "Full in 0 days (0 to 0)"},
    };
    for (const Case& c : cases) {
        // Whole bytes at every sample: the steps divide a day's growth exactly.
        auto used = [&](std::int64_t t) { return static_cast<double>(100 * GB + c.per_day * t / DAY); };
        const std::uint64_t size = static_cast<std::uint64_t>(used((c.count - 1) * c.step)) + c.avail;
        const survey::Trend trend = survey::fit_trend(series(c.count, c.step, size, used));
        ASSERT_EQ(trend.answer, survey::TrendAnswer::filling) << c.text;
        EXPECT_EQ(trend.bytes_per_day, static_cast<double>(c.per_day)) << c.text;
        EXPECT_EQ(trend.low, static_cast<double>(c.per_day)) << c.text;
        EXPECT_EQ(trend.high, static_cast<double>(c.per_day)) << c.text;
        EXPECT_EQ(full_in(trend), c.text);
        EXPECT_EQ(trend.samples, c.count) << c.text;
        EXPECT_EQ(trend.since, START) << c.text;
        EXPECT_EQ(trend.newest, START + static_cast<std::int64_t>(c.count - 1) * c.step) << c.text;
    }
}

TEST(Trend, MedianAndQuartilesOfThePairwiseSlopes) {
    // Slopes between the pairs, GB/day: 1, 1.5, 4/3, 2, 1.5, 1. Median 17/12, quartiles
    // 13/12 and 1.5. With 10 GB free: 7.06 days, 10 / 1.5 = 6.67, 10 / (13/12) = 9.23.
    const std::uint64_t used[] = {0, 1 * GB, 3 * GB, 4 * GB};
    std::vector<survey::HistorySample> samples;
    for (int i = 0; i < 4; ++i) samples.push_back({START + i * DAY, 14 * GB, used[i], 14 * GB - used[i] - 0});
    samples.back().avail = 10 * GB;
    const survey::Trend trend = survey::fit_trend(samples);
    ASSERT_EQ(trend.answer, survey::TrendAnswer::filling);
    EXPECT_NEAR(trend.bytes_per_day, 17.0 / 12 * GB, 1);
    EXPECT_NEAR(trend.low, 13.0 / 12 * GB, 1);
    EXPECT_NEAR(trend.high, 1.5 * GB, 1);
    EXPECT_EQ(growth(trend), "Growth +1.42 GB/day (1.08 to 1.50)");
    EXPECT_EQ(full_in(trend), "Full in 7 days (6 to 9)");
}

// The percentile of the slopes sorted whole, linear between neighbours.
double sorted_percentile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const double fraction = position - static_cast<double>(below);
    if (fraction == 0 || below + 1 == sorted.size()) return sorted[below];
    return sorted[below] + fraction * (sorted[below + 1] - sorted[below]);
}

TEST(Trend, GrowthAndRangeAreThePercentilesOfAllSlopesSortedWhole) {
    // Series of every length from 4 to 60 samples, with repeated times and used space
    // that rises, falls a little and repeats: many equal slopes, every quartile place.
    std::uint64_t state = 12345;
    const auto next = [&state] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
    for (std::size_t count = 4; count <= 60; ++count) {
        std::vector<survey::HistorySample> samples;
        std::int64_t t = START;
        std::uint64_t used = 500 * GB;
        for (std::size_t i = 0; i < count; ++i) {
            t += static_cast<std::int64_t>(next() >> 61) * 2 * HOUR;  // 0 to 14 hours: some equal
            used += (next() >> 60) * GB / 100;
            if (next() % 5 == 0) used -= GB / 200;                     // small falls, no cleanup
            samples.push_back({t, TB, used, TB - used});
        }
        samples.back().time = std::max(samples.back().time, START + 2 * DAY);
        std::vector<double> slopes;
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = i + 1; j < count; ++j)
                if (samples[j].time > samples[i].time)
                    slopes.push_back((static_cast<double>(samples[j].used) - static_cast<double>(samples[i].used)) *
                                     86400.0 / static_cast<double>(samples[j].time - samples[i].time));
        std::sort(slopes.begin(), slopes.end());
        const survey::Trend trend = survey::fit_trend(samples);
        ASSERT_NE(trend.answer, survey::TrendAnswer::not_enough_history) << count;
        EXPECT_EQ(trend.bytes_per_day, sorted_percentile(slopes, 0.5)) << count;
        EXPECT_EQ(trend.low, sorted_percentile(slopes, 0.25)) << count;
        EXPECT_EQ(trend.high, sorted_percentile(slopes, 0.75)) << count;
    }
}

TEST(Trend, TooLittleHistory) {
    struct Case { std::size_t count; std::int64_t step; };
    const Case cases[] = {{0, DAY}, {1, DAY}, {3, DAY}, {3, 10 * DAY}, {4, 7 * HOUR + 59}, {100, 10 * 60}};
    for (const Case& c : cases) {
        const survey::Trend trend =
            survey::fit_trend(series(c.count, c.step, TB, [](std::int64_t t) { return 1.0 * GB * t; }));
        EXPECT_EQ(trend.answer, survey::TrendAnswer::not_enough_history) << c.count << " every " << c.step;
        EXPECT_EQ(full_in(trend), "Not enough history");
        EXPECT_EQ(growth(trend), "Growth unknown");
        EXPECT_EQ(trend.samples, c.count);
    }
    // Four samples over exactly 24 hours are enough.
    EXPECT_EQ(survey::fit_trend(series(4, 8 * HOUR, TB, [](std::int64_t t) { return 1.0 * GB * t; })).answer,
              survey::TrendAnswer::filling);
}

TEST(Trend, FlatOrShrinkingIsNotFilling) {
    struct Case { const char* what; std::function<double(std::int64_t)> used; const char* growth; };
    const Case cases[] = {
        {"flat", [](std::int64_t) { return 500.0 * GB; }, "Growth +0.00 B/day (0.00 to 0.00)"},
        {"shrinking", [](std::int64_t t) { return 500.0 * GB - 250.0 * GB * t / DAY / 1000; },
         "Growth -250.00 MB/day (-250.00 to -250.00)"},
        // Mostly flat with a few bumps: the median of the slopes stays 0.
        {"bumps", [](std::int64_t t) { return 500.0 * GB + (t % (5 * DAY) == 0 ? 3.0 * GB : 0); }, nullptr},
    };
    for (const Case& c : cases) {
        const survey::Trend trend = survey::fit_trend(series(20, DAY, TB, c.used));
        EXPECT_EQ(trend.answer, survey::TrendAnswer::not_filling) << c.what;
        EXPECT_LE(trend.bytes_per_day, 0) << c.what;
        EXPECT_EQ(full_in(trend), "Not filling") << c.what;
        if (c.growth != nullptr) {
            EXPECT_EQ(growth(trend), c.growth) << c.what;
        }
    }
}

TEST(Trend, CleanupRestartsTheFit) {
    // 20 days at 1 GB/day, a fall, then 5 days at 2 GB/day every 6 hours. The fall
    // between the two samples around it is 1 GB less than the case's figure.
    struct Case { double fall_of_size; bool restarts; };
    const Case cases[] = {{0.30, true}, {0.022, true}, {0.019, false}, {0.0, false}};
    for (const Case& c : cases) {
        const double fall = c.fall_of_size * TB;
        const std::int64_t cleanup = 20 * DAY;
        auto used = [&](std::int64_t t) {
            if (t < cleanup) return 400.0 * GB + 1.0 * GB * t / DAY;
            return 420.0 * GB - fall + 2.0 * GB * (t - cleanup) / DAY;
        };
        std::vector<survey::HistorySample> samples = series(20, DAY, TB, used);
        const std::vector<survey::HistorySample> after = series(25 * 4 + 1, 6 * HOUR, TB, used);
        for (const survey::HistorySample& s : after)
            if (s.time >= START + cleanup) samples.push_back(s);
        const survey::Trend trend = survey::fit_trend(samples);
        ASSERT_EQ(trend.answer, survey::TrendAnswer::filling) << c.fall_of_size;
        if (c.restarts) {
            EXPECT_EQ(trend.since, START + cleanup) << c.fall_of_size;
            EXPECT_EQ(trend.samples, 21u) << c.fall_of_size;
            EXPECT_NEAR(trend.bytes_per_day, 2.0 * GB, 1) << c.fall_of_size;
        } else {
            EXPECT_EQ(trend.since, START) << c.fall_of_size;
            EXPECT_EQ(trend.samples, 41u) << c.fall_of_size;
        }
    }
}

TEST(Trend, WindowIsTheLastThirtyDays) {
    const auto samples = series(61, DAY, 10 * TB, [](std::int64_t t) {
        return t < 30 * DAY ? 5.0 * GB * t / DAY : 150.0 * GB + 1.0 * GB * (t - 30 * DAY) / DAY;
    });
    EXPECT_EQ(survey::trend_window_start(samples), 30u);
    const survey::Trend trend = survey::fit_trend(samples);
    EXPECT_EQ(trend.samples, 31u);
    EXPECT_EQ(trend.since, START + 30 * DAY);
    EXPECT_EQ(trend.bytes_per_day, 1.0 * GB);
    EXPECT_EQ(survey::trend_window_start({}), 0u);
}

TEST(Trend, DailySawToothKeepsTheGrowthClose) {
    // Hourly for 30 days on a 4 TB drive: 1 GB/day with a daily swing of +-5 % of the
    // used space, rising and falling gently, or rising all day and falling at once
    // (30 GB, under the cleanup's 2 % of size).
    struct Case { const char* shape; std::function<double(double)> wave; };  // wave over a day's fraction, -1..1
    const Case cases[] = {
        {"triangle", [](double f) { return f < 0.5 ? 4 * f - 1 : 3 - 4 * f; }},
        {"saw-tooth", [](double f) { return 2 * f - 1; }},
        {"sine", [](double f) { return std::sin(2 * M_PI * f); }},
    };
    for (const Case& c : cases) {
        const auto samples = series(30 * 24, HOUR, 4 * TB, [&](std::int64_t t) {
            const double base = 300.0 * GB + 1.0 * GB * t / DAY;
            return base + 0.05 * base * c.wave(static_cast<double>(t % DAY) / DAY);
        });
        const survey::Trend trend = survey::fit_trend(samples);
        ASSERT_EQ(trend.answer, survey::TrendAnswer::filling) << c.shape;
        EXPECT_EQ(trend.samples, samples.size()) << c.shape;
        EXPECT_NEAR(trend.bytes_per_day, 1.0 * GB, 0.1 * GB) << c.shape;
        EXPECT_LE(trend.low, trend.bytes_per_day) << c.shape;
        EXPECT_GE(trend.high, trend.bytes_per_day) << c.shape;
    }
}

TEST(Trend, ManySamplesAreThinnedToTheHoursLast) {
    // Three samples an hour; only the hour's last lies on the line, the others far off
    // it. Thinned (more than 2,000 samples) the fit is exact; not thinned it is not.
    for (const std::size_t count : {std::size_t{1998}, std::size_t{2001}}) {
        std::vector<survey::HistorySample> samples;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t t = static_cast<std::int64_t>(i / 3) * HOUR + static_cast<std::int64_t>(i % 3) * 1200;
            const double line = 100.0 * GB + 24.0 * GB * t / DAY;  // whole bytes a step
            const double off = i % 3 == 2 ? 0 : (i % 2 == 0 ? 50.0 : 20.0) * GB;
            // A size so large that the falls back to the line are no cleanups.
            samples.push_back({START + t, 100 * TB, static_cast<std::uint64_t>(line + off), 0});
        }
        const survey::Trend trend = survey::fit_trend(samples);
        ASSERT_EQ(trend.answer, survey::TrendAnswer::filling) << count;
        EXPECT_EQ(trend.samples, count);
        if (count > survey::TREND_THIN_ABOVE) {
            EXPECT_EQ(trend.low, 24.0 * GB) << count;
            EXPECT_EQ(trend.high, 24.0 * GB) << count;
        } else {
            EXPECT_GT(trend.high - trend.low, 1.0 * GB) << count;
        }
    }
}

TEST(Trend, OpenEndedRangeAndWholeDays) {
    // Growth with a quartile at or below zero: the days' range has no end.
    const std::uint64_t used[] = {10, 10, 10, 10, 30, 30, 30};
    std::vector<survey::HistorySample> samples;
    for (int i = 0; i < 7; ++i) samples.push_back({START + i * DAY, 200 * GB, used[i] * GB, 50 * GB});
    const survey::Trend trend = survey::fit_trend(samples);
    ASSERT_EQ(trend.answer, survey::TrendAnswer::filling);
    EXPECT_LE(trend.low, 0);
    EXPECT_TRUE(std::isinf(trend.days_high));
    EXPECT_NE(full_in(trend).find("or more)"), std::string::npos) << full_in(trend);

    struct Case { double days; std::int64_t whole; };
    const Case cases[] = {{0, 0}, {0.99, 0}, {39.9999999999999, 40}, {40.5, 40}, {-3, 0}, {NAN, 0}, {1e300, 1000000000000000}};
    for (const Case& c : cases) EXPECT_EQ(survey::whole_days(c.days), c.whole) << c.days;
}

}  // namespace
