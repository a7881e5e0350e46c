// The Theil-Sen fit of a drive's used space over its recent history.
#include "survey/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace survey {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr std::int64_t SECONDS_PER_HOUR = 3600;

// The place of fraction p in the sorted order of count values: the value below it
// and the fraction of the way to the next (linear between neighbours, as the usual
// percentile).
struct Place {
    std::size_t below;
    double fraction;
};

Place place_of(std::size_t count, double p) {
    const double position = p * static_cast<double>(count - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    return Place{below, position - static_cast<double>(below)};
}

double between(const Place& place, std::size_t count, double at, double above) {
    if (place.fraction == 0 || place.below + 1 == count) return at;
    return at + place.fraction * (above - at);
}

// The 25th, 50th and 75th percentiles of values (not empty), which are reordered. One
// selection over all values finds the median; the quartiles are selected within the
// half below it and the half above it, which hold their order statistics.
void quartiles(std::span<double> values, double& low, double& median, double& high) {
    const std::size_t count = values.size();
    const Place q1 = place_of(count, 0.25), q2 = place_of(count, 0.5), q3 = place_of(count, 0.75);
    const auto first = values.begin(), last = values.end();
    const auto least = [](std::span<double>::iterator from, std::span<double>::iterator to) {
        return *std::min_element(from, to);
    };
    const auto mid = first + static_cast<std::ptrdiff_t>(q2.below);
    std::nth_element(first, mid, last);
    const double at_median = *mid;
    // The next order statistic after the median's: the least value of the upper part.
    const double above_median = q2.below + 1 < count ? least(mid + 1, last) : at_median;
    median = between(q2, count, at_median, above_median);

    double at = at_median, above = above_median;
    if (q1.below < q2.below) {
        const auto place = first + static_cast<std::ptrdiff_t>(q1.below);
        std::nth_element(first, place, mid);
        at = *place;
        above = q1.below + 1 < q2.below ? least(place + 1, mid) : at_median;
    }
    low = between(q1, count, at, above);

    at = at_median;
    above = above_median;
    if (q3.below > q2.below) {
        const auto place = first + static_cast<std::ptrdiff_t>(q3.below);
        std::nth_element(mid + 1, place, last);
        at = *place;
        above = q3.below + 1 < count ? least(place + 1, last) : at;
    }
    high = between(q3, count, at, above);
}

std::int64_t hour_of(std::int64_t time) {
    return time >= 0 ? time / SECONDS_PER_HOUR : -((-time + SECONDS_PER_HOUR - 1) / SECONDS_PER_HOUR);
}

}  // namespace

std::size_t trend_window_start(std::span<const HistorySample> samples) {
    if (samples.empty()) return 0;
    const std::int64_t oldest = samples.back().time - TREND_WINDOW_SECONDS;
    std::size_t start = samples.size() - 1;
    // Back from the newest sample until the window's age or a cleanup.
    while (start > 0 && samples[start - 1].time >= oldest) {
        const HistorySample& before = samples[start - 1];
        const HistorySample& after = samples[start];
        if (before.used > after.used &&
            static_cast<double>(before.used - after.used) > CLEANUP_FALL * static_cast<double>(after.size))
            break;
        --start;
    }
    return start;
}

Trend fit_trend(std::span<const HistorySample> all) {
    Trend trend;
    if (all.empty()) return trend;
    const std::span<const HistorySample> window = all.subspan(trend_window_start(all));
    trend.samples = window.size();
    trend.since = window.front().time;
    trend.newest = window.back().time;
    if (window.size() < TREND_MIN_SAMPLES || trend.newest - trend.since < TREND_MIN_SECONDS) return trend;

    std::vector<HistorySample> used;
    if (window.size() > TREND_THIN_ABOVE) {
        for (const HistorySample& s : window) {
            if (!used.empty() && hour_of(used.back().time) == hour_of(s.time))
                used.back() = s;
            else
                used.push_back(s);
        }
    } else {
        used.assign(window.begin(), window.end());
    }

    // Times and used bytes as doubles once. The times are whole seconds far below 2^53,
    // so their differences are exact in either form; the loop below then has no branch.
    const std::size_t n = used.size();
    std::vector<double> times(n), bytes(n);
    for (std::size_t k = 0; k < n; ++k) {
        times[k] = static_cast<double>(used[k].time);
        bytes[k] = static_cast<double>(used[k].used);
    }
    const std::size_t pairs = n < 2 ? 0 : n * (n - 1) / 2;
    if (pairs == 0) return trend;
    std::unique_ptr<double[]> slopes(new double[pairs]);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double seconds = times[j] - times[i];
            // Two samples of one second say nothing of growth: such a slope is written
            // over by the next. The byte difference times the day first, so that exact
            // growth divides exactly.
            slopes[count] = (bytes[j] - bytes[i]) * SECONDS_PER_DAY / (seconds > 0 ? seconds : 1.0);
            count += seconds > 0 ? 1 : 0;
        }
    }
    if (count == 0) return trend;
    quartiles(std::span<double>(slopes.get(), count), trend.low, trend.bytes_per_day, trend.high);
    if (!(trend.bytes_per_day > 0)) {
        trend.answer = TrendAnswer::not_filling;
        return trend;
    }
    trend.answer = TrendAnswer::filling;
    const double avail = static_cast<double>(window.back().avail);
    trend.days_to_full = avail / trend.bytes_per_day;
    trend.days_low = avail / trend.high;
    trend.days_high = trend.low > 0 ? avail / trend.low : std::numeric_limits<double>::infinity();
    return trend;
}

void growth_text(const Trend& trend, char* out, std::size_t size) {
    if (size == 0) return;
    if (trend.answer == TrendAnswer::not_enough_history) {
        std::snprintf(out, size, "Growth unknown");
        return;
    }
    static constexpr const char* UNITS[] = {"B", "kB", "MB", "GB", "TB", "PB"};
    double reference = std::fabs(trend.bytes_per_day);
    if (reference == 0) reference = std::max(std::fabs(trend.low), std::fabs(trend.high));
    int unit = 0;
    double scale = 1;
    while (unit + 1 < static_cast<int>(std::size(UNITS)) && reference >= scale * 1000) {
        scale *= 1000;
        ++unit;
    }
    std::snprintf(out, size, "Growth %+.2f %s/day (%.2f to %.2f)", trend.bytes_per_day / scale, UNITS[unit],
                  trend.low / scale, trend.high / scale);
}

void full_in_text(const Trend& trend, char* out, std::size_t size) {
    if (size == 0) return;
    switch (trend.answer) {
        case TrendAnswer::not_enough_history: std::snprintf(out, size, "Not enough history"); return;
        case TrendAnswer::not_filling: std::snprintf(out, size, "Not filling"); return;
        case TrendAnswer::filling: break;
    }
    const long long days = whole_days(trend.days_to_full), low = whole_days(trend.days_low);
    const char* unit = days == 1 ? "day" : "days";
    if (std::isfinite(trend.days_high))
        std::snprintf(out, size, "Full in %lld %s (%lld to %lld)", days, unit, low,
                      static_cast<long long>(whole_days(trend.days_high)));
    else
        std::snprintf(out, size, "Full in %lld %s (%lld or more)", days, unit, low);
}

std::int64_t whole_days(double days) {
    if (!(days >= 0)) return 0;
    if (days >= 1e15) return static_cast<std::int64_t>(1e15);
    return static_cast<std::int64_t>(std::floor(days * (1 + 1e-12)));
}

}  // namespace survey
