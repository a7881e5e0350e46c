// Fuzz target: any bytes as a history file, read back into series and fitted. Every
// series has a mount point of its own and its samples in time order, the skipped
// lines are among the lines read, and every fit answers within its own terms.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "survey/history.h"
#include "survey/trend.h"

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const survey::History history = survey::parse_history(text);
    check(history.skipped <= history.lines, "more lines skipped than read");
    std::set<std::string> mount_points;
    for (const survey::HistorySeries& series : history.series) {
        check(!series.mount_point.empty(), "a series without a mount point");
        check(mount_points.insert(series.mount_point).second, "two series of one mount point");
        check(!series.samples.empty(), "a series without samples");
        check(series.letter >= 'A' && series.letter <= 'Z', "a letter outside A-Z");
        for (std::size_t i = 1; i < series.samples.size(); ++i)
            check(series.samples[i - 1].time <= series.samples[i].time, "samples out of time order");
        const survey::Trend trend = survey::fit_trend(series.samples);
        check(trend.samples <= series.samples.size(), "more samples fitted than the series has");
        check(trend.since <= trend.newest, "the window ends before it starts");
        if (trend.answer == survey::TrendAnswer::filling) {
            check(trend.bytes_per_day > 0, "filling without growth");
            check(trend.low <= trend.bytes_per_day && trend.bytes_per_day <= trend.high, "growth outside its range");
            check(trend.days_to_full >= 0 && trend.days_low <= trend.days_to_full, "days outside their range");
            check(!(trend.days_high < trend.days_to_full), "days outside their range");
        }
        // Read from the end, the series holds no more than the whole file gives, in order.
        const survey::HistorySeries tail = survey::tail_series(text, series.mount_point, survey::TREND_WINDOW_SECONDS);
        check(tail.samples.size() <= series.samples.size(), "the tail holds more than the series");
        for (std::size_t i = 1; i < tail.samples.size(); ++i)
            check(tail.samples[i - 1].time <= tail.samples[i].time, "tail samples out of time order");
        char line[survey::TREND_TEXT_SIZE];
        survey::full_in_text(trend, line, sizeof line);
        survey::growth_text(trend, line, sizeof line);
        // A line written from a series' texts reads back as the same texts.
        plat::DriveInfo info{};
        std::snprintf(info.mount_point, sizeof info.mount_point, "%s", series.mount_point.c_str());
        std::snprintf(info.source, sizeof info.source, "%s", series.source.c_str());
        std::snprintf(info.fstype, sizeof info.fstype, "%s", series.type.c_str());
        if (std::string_view(info.mount_point) != series.mount_point || std::string_view(info.source) != series.source ||
            std::string_view(info.fstype) != series.type)
            continue;  // a NUL inside or too long for the drive record
        std::string again;
        survey::append_history_line(again, series.samples.back().time, series.letter, info);
        const survey::History back = survey::parse_history(again);
        check(back.series.size() == 1 && back.skipped == 0, "a written line does not read back");
        check(back.series[0].mount_point == series.mount_point && back.series[0].source == series.source &&
                  back.series[0].type == series.type,
              "a written line reads back other texts");
    }
    return 0;
}
