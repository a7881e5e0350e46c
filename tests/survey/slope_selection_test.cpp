// The percentiles of the pairwise slopes by selection against those of every pair: the
// same to the last bit on random and degenerate sets, and refused where the selection
// cannot compute exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "survey/trend.h"

namespace {

// Compares three ways to get the quartiles and median of the slopes between samples: from every
// pair, by selection, and through slope_quartiles, which the fit uses. make() builds a sample set
// from two functions of the index, and expect_same_bits() runs the three on it, taking the
// every-pair result as the reference. Random and degenerate sets must be accepted by the selection
// and agree exactly. The last test covers sets the selection refuses, where slope_quartiles must
// still match the reference.
constexpr std::uint64_t GB = 1000000000ull;
constexpr std::uint64_t TB = 1000 * GB;
constexpr std::int64_t HOUR = 3600;
constexpr std::int64_t START = 1796083200;  // 2026-12-01T00:00:00Z

using Samples = std::vector<survey::HistorySample>;

// count samples: times from time(i), used figures from used(i), both in time order.
Samples make(std::size_t count, const std::function<std::int64_t(std::size_t)>& time,
             const std::function<std::uint64_t(std::size_t)>& used) {
    // Both functions are called once per sample in index order, time before used, so a function
    // that draws random numbers gives the same set on each run.
    Samples samples;
    for (std::size_t i = 0; i < count; ++i) samples.push_back({time(i), 100 * TB, used(i), 0});
    return samples;
}

// Sets passed here must be ones the selection accepts, since a refusal fails the test. A failed
// ASSERT leaves this helper but not its caller, so the remaining cases still run.
void expect_same_bits(const Samples& samples, const std::string& what) {
    survey::SlopeQuartiles every{}, selected{}, taken{};
    ASSERT_TRUE(survey::slope_quartiles_of_every_pair(samples, every)) << what;
    ASSERT_TRUE(survey::slope_quartiles_by_selection(samples, selected)) << what;
    ASSERT_TRUE(survey::slope_quartiles(samples, taken)) << what;
    const double pairs[][2] = {{every.low, selected.low}, {every.median, selected.median}, {every.high, selected.high},
                               {every.low, taken.low},    {every.median, taken.median},   {every.high, taken.high}};
    // Bits are compared because == on doubles would let 0.0 pass for -0.0.
    for (const auto& p : pairs)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(p[0]), std::bit_cast<std::uint64_t>(p[1]))
            << what << ": " << p[0] << " against " << p[1];
}

TEST(SlopeSelection, RandomSetsGiveTheSlopesOfEveryPair) {
    // The standard fixes the sequence of this generator for a seed. Values are reduced with % and
    // not by a distribution, whose results may differ between libraries, so the sets are the same
    // everywhere.
    std::mt19937_64 random(20261225);
    for (int round = 0; round < 12; ++round) {
        // 200 to 899 samples; the test further down shows that 150 are too few for the selection.
        const std::size_t count = 200 + random() % 700;
        // Hourly with jitter and, every few rounds, repeated times; used space a random
        // walk that grows, falls and stands still.
        std::vector<std::int64_t> times(count);
        std::vector<std::uint64_t> used(count);
        std::int64_t t = START;
        std::uint64_t u = 50 * GB + random() % GB;
        for (std::size_t i = 0; i < count; ++i) {
            // In rounds 0, 3, 6 and 9 about one sample in four repeats the time before it;
            // otherwise the time moves on by 1 to 7200 seconds. Time never goes back, which the
            // selection requires.
            t += (round % 3 == 0 && random() % 4 == 0) ? 0 : 1 + static_cast<std::int64_t>(random() % (2 * HOUR));
            const std::uint64_t step = random() % (round % 2 == 0 ? 1000000 : 4096);
            // The check against step keeps the unsigned figure from wrapping below zero. About a
            // third of the steps fall, and a fifth of the rest stand still, which gives equal
            // slopes.
            if (random() % 3 == 0 && u > step) u -= step;
            else if (random() % 5 != 0) u += step;
            times[i] = t;
            used[i] = u;
        }
        expect_same_bits(make(count, [&](std::size_t i) { return times[i]; }, [&](std::size_t i) { return used[i]; }),
                         "round " + std::to_string(round));
    }
}

TEST(SlopeSelection, DegenerateSetsGiveTheSlopesOfEveryPair) {
    std::mt19937_64 random(7);
    // The cases that capture random share one generator, so adding or moving such a case changes
    // the figures of those after it.
    struct Case {
        const char* what;
        std::function<std::int64_t(std::size_t)> time;
        std::function<std::uint64_t(std::size_t)> used;
    };
    // Many equal slopes and pairs without a slope are the point here. At 500 samples the step case
    // has 124,750 pairs, of which 62,250 lie on one side and have slope 0: the low quartile is 0,
    // while the median falls just among the smallest positive slopes.
    const Case cases[] = {
        {"equal values", [](std::size_t i) { return START + static_cast<std::int64_t>(i) * HOUR; },
         [](std::size_t) { return 7 * GB; }},
        {"all collinear", [](std::size_t i) { return START + static_cast<std::int64_t>(i) * HOUR; },
         [](std::size_t i) { return 5 * GB + i * 123456789; }},
        {"collinear at uneven times",
         [](std::size_t i) { return START + static_cast<std::int64_t>(i * i) * 60; },
         [](std::size_t i) { return GB + i * i * 4096; }},
        {"three figures", [](std::size_t i) { return START + static_cast<std::int64_t>(i) * 600; },
         [&random](std::size_t) { return GB + (random() % 3) * 4096; }},
        {"pairs of equal times", [](std::size_t i) { return START + static_cast<std::int64_t>(i / 2) * HOUR; },
         [&random](std::size_t) { return GB + random() % 100000; }},
        {"repeated samples", [](std::size_t i) { return START + static_cast<std::int64_t>(i / 3) * HOUR; },
         [](std::size_t i) { return GB + (i / 3) % 7 * 4096; }},
        {"a step", [](std::size_t i) { return START + static_cast<std::int64_t>(i) * HOUR; },
         [](std::size_t i) { return i < 250 ? GB : 2 * GB; }},
        {"falling", [](std::size_t i) { return START + static_cast<std::int64_t>(i) * HOUR; },
         [&random](std::size_t i) { return 900 * GB - i * GB / 10 - random() % 1000; }},
        {"figures near the exact range's ends",
         [](std::size_t i) { return START + static_cast<std::int64_t>(i) * 7 * HOUR; },
         [&random](std::size_t) { return (std::uint64_t{1} << 53) - 1 - random() % (13 * TB); }},
        {"one second apart", [](std::size_t i) { return START + static_cast<std::int64_t>(i); },
         [&random](std::size_t) { return 3 * GB + random() % (1000 * GB); }},
    };
    for (const Case& c : cases) expect_same_bits(make(500, c.time, c.used), c.what);
}

TEST(SlopeSelection, RefusesWhatItCannotComputeExactly) {
    const auto hourly = [](std::size_t i) { return START + static_cast<std::int64_t>(i) * HOUR; };
    struct Case {
        const char* what;
        Samples samples;
    };
    // These sit just past what the sets above use: 14 TB of spread against less than 13 TB, and
    // 2^53 against 2^53 - 1.
    Case cases[] = {
        {"two points", make(2, hourly, [](std::size_t i) { return GB + i; })},
        {"too few pairs to gain", make(150, hourly, [](std::size_t i) { return GB + i * 77; })},
        {"figures 14 TB apart", make(400, hourly, [](std::size_t i) { return i % 2 ? 14 * TB : 0; })},
        {"a figure of 2^53 bytes", make(400, hourly, [](std::size_t i) { return (std::uint64_t{1} << 53) - i % 2; })},
        {"out of time order", make(400, [](std::size_t i) { return START + static_cast<std::int64_t>(i % 7) * HOUR; },
                                   [](std::size_t i) { return GB + i; })},
        {"one time", make(400, [](std::size_t) { return START; }, [](std::size_t i) { return GB + i; })},
    };
    for (Case& c : cases) {
        // Three different marks show that a refusal leaves the output untouched, field by field.
        survey::SlopeQuartiles out{-1, -2, -3};
        EXPECT_FALSE(survey::slope_quartiles_by_selection(c.samples, out)) << c.what;
        EXPECT_EQ(out.low, -1) << c.what;
        EXPECT_EQ(out.median, -2) << c.what;
        EXPECT_EQ(out.high, -3) << c.what;
        // The fit takes every pair there, as before.
        survey::SlopeQuartiles every{}, taken{};
        // The set with one time has no two samples at different times and so no slope; there
        // slope_quartiles has to give the same answer as the reference, whichever it is.
        const bool some = survey::slope_quartiles_of_every_pair(c.samples, every);
        EXPECT_EQ(survey::slope_quartiles(c.samples, taken), some) << c.what;
        if (some) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.median), std::bit_cast<std::uint64_t>(every.median)) << c.what;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.low), std::bit_cast<std::uint64_t>(every.low)) << c.what;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.high), std::bit_cast<std::uint64_t>(every.high)) << c.what;
        }
    }
}

}  // namespace
