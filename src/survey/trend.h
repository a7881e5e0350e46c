// The fit of a drive's history: how fast its used space grows and when it will be full.
//
// The samples are the series since the later of 30 days before its newest sample and
// its last cleanup (a fall of used space between two consecutive samples by more than
// 2 % of size). The growth is the Theil-Sen slope of used bytes over time: the median of
// the slopes between all pairs of samples (with more than 2,000 samples, one per hour,
// the hour's last), with the 25th and 75th percentiles of those slopes as its range.
// Days until full count from the newest sample: its avail divided by the growth.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "survey/history.h"

namespace survey {

constexpr std::int64_t TREND_WINDOW_SECONDS = 30 * 86400;
constexpr double CLEANUP_FALL = 0.02;          // of size
constexpr std::size_t TREND_THIN_ABOVE = 2000;  // samples; then one per hour
constexpr std::size_t TREND_MIN_SAMPLES = 4;
constexpr std::int64_t TREND_MIN_SECONDS = 86400;

enum class TrendAnswer {
    not_enough_history,   // fewer than 4 samples, or less than 24 hours from first to newest
    not_filling,          // growth <= 0
    filling,
};

// The answer of fit_trend. Growth figures are set unless the answer is
// not_enough_history; the days only when filling.
struct Trend {
    TrendAnswer   answer = TrendAnswer::not_enough_history;
    double        bytes_per_day = 0;  // the median pairwise slope
    double        low = 0, high = 0;  // its 25th and 75th percentiles, bytes per day
    double        days_to_full = 0;   // avail at the newest sample / bytes_per_day
    double        days_low = 0;       // avail / high
    double        days_high = 0;      // avail / low; infinity when low <= 0
    std::size_t   samples = 0;        // samples in the window (before any thinning)
    std::int64_t  since = 0;          // UTC seconds of the window's first sample
    std::int64_t  newest = 0;         // UTC seconds of the newest sample
};

// The position in samples (time order) where the fit's window starts; samples.size()
// when there are none.
std::size_t trend_window_start(std::span<const HistorySample> samples);

// Fits samples (one series, time order).
Trend fit_trend(std::span<const HistorySample> samples);

// The 25th, 50th and 75th percentiles of the slopes in bytes per day between every two
// samples of different times, computed as (used - used) x 86,400 / seconds, each
// percentile linear between the two slopes around its place.
struct SlopeQuartiles {
    double low, median, high;
};

// The percentiles as the fit takes them: by slope_quartiles_by_selection where it
// serves, else from every pair; false when no two samples differ in time. samples are
// in time order.
bool slope_quartiles(std::span<const HistorySample> samples, SlopeQuartiles& out);

// The percentiles, to the last bit those of every pair, from a few thousand slopes
// near each (expected time n log n): false, out unchanged, for fewer than 20,000
// pairs, used figures of 2^53 bytes or more or further apart than 2^53 / 675 (13 TB),
// times of 2^40 seconds or more apart, or samples out of time order.
bool slope_quartiles_by_selection(std::span<const HistorySample> samples, SlopeQuartiles& out);

// The percentiles from the slope of every pair.
bool slope_quartiles_of_every_pair(std::span<const HistorySample> samples, SlopeQuartiles& out);

// Whole days of a figure of days_to_full, rounded down; a figure that is a hair below a
// whole number by rounding counts as that number.
std::int64_t whole_days(double days);

// Room for the texts below.
constexpr std::size_t TREND_TEXT_SIZE = 80;

// "Growth +1.24 GB/day (0.90 to 1.60)": the growth and its range in one decimal unit
// (B, kB, MB, GB, TB or PB, 1 kB = 1,000 bytes) chosen by the growth's size, two
// decimals; "Growth unknown" when there is not enough history.
void growth_text(const Trend& trend, char* out, std::size_t size);

// "Full in 38 days (29 to 52)" ("1 day") in whole days rounded down ("(29 or more)" when the
// range has no end), "Not filling" or "Not enough history".
void full_in_text(const Trend& trend, char* out, std::size_t size);

}  // namespace survey
