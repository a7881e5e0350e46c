// The Theil-Sen fit of a drive's used space over its recent history.
#include "survey/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <vector>

namespace survey {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr std::int64_t SECONDS_PER_HOUR = 3600;

// The value at fraction p of the sorted order of values (linear between neighbours, as
// the usual percentile). Reorders values.
double quantile(std::vector<double>& values, double p) {
    const double position = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(below);
    std::nth_element(values.begin(), at, values.end());
    const double fraction = position - static_cast<double>(below);
    if (fraction == 0 || below + 1 == values.size()) return *at;
    const double above = *std::min_element(at + 1, values.end());
    return *at + fraction * (above - *at);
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

    std::vector<double> slopes;
    slopes.reserve(used.size() * (used.size() - 1) / 2);
    for (std::size_t i = 0; i < used.size(); ++i) {
        for (std::size_t j = i + 1; j < used.size(); ++j) {
            const std::int64_t seconds = used[j].time - used[i].time;
            if (seconds <= 0) continue;  // two samples of one second say nothing of growth
            // The byte difference times the day first, so that exact growth divides exactly.
            const double bytes = static_cast<double>(used[j].used) - static_cast<double>(used[i].used);
            slopes.push_back(bytes * SECONDS_PER_DAY / static_cast<double>(seconds));
        }
    }
    if (slopes.empty()) return trend;
    trend.bytes_per_day = quantile(slopes, 0.5);
    trend.low = quantile(slopes, 0.25);
    trend.high = quantile(slopes, 0.75);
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
