// Fuzz target: any bytes as a history file, read back into series and fitted. Every
// series has a mount point of its own and its samples in time order, the skipped
// lines are among the lines read, and every fit answers within its own terms. Read
// from the end in blocks of any size, all mount points at once, each series holds
// only samples of the whole read's, in order, and exactly the whole read's cut to the
// span when its times lie close enough together that only the span can cut it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "survey/history.h"
#include "survey/trend.h"

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

bool same_sample(const survey::HistorySample& a, const survey::HistorySample& b) {
    return a.time == b.time && a.size == b.size && a.used == b.used && a.avail == b.avail;
}

bool read_text(const void* context, std::uint64_t at, char* out, std::size_t count) {
    const std::string_view& text = *static_cast<const std::string_view*>(context);
    if (at > text.size() || count > text.size() - at) return false;
    std::memcpy(out, text.data() + at, count);
    return true;
}

// Whether the lines of text that are history lines stand within the slack of time order.
bool within_order(std::string_view text) {
    std::int64_t latest = 0;
    bool any = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const survey::History line = survey::parse_history(text.substr(start, end - start));
        start = end + 1;
        if (line.series.empty()) continue;
        const std::int64_t time = line.series[0].samples[0].time;
        if (any && latest - time > survey::HISTORY_ORDER_SLACK) return false;
        latest = any ? std::max(latest, time) : time;
        any = true;
    }
    return true;
}

// The read from the end of every series' mount point and one that is none, against the
// whole read.
void check_tails(std::string_view text, const survey::History& history) {
    // Block size and span from the input's first bytes: lines split anywhere, spans
    // that cut and spans that do not.
    const std::size_t block = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 200;
    const std::int64_t span = text.size() < 2 ? survey::TREND_WINDOW_SECONDS
                                              : static_cast<unsigned char>(text[1]) * std::int64_t{1000};
    std::vector<std::string_view> asked;
    for (const survey::HistorySeries& series : history.series) asked.push_back(series.mount_point);
    // A mount point no series has: the input may name any text, this one too, so the
    // name grows until no series of the whole read has it.
    std::string none = "/no such mount point";
    while (std::any_of(history.series.begin(), history.series.end(),
                       [&](const survey::HistorySeries& series) { return series.mount_point == none; }))
        none += '/';
    asked.push_back(none);
    const survey::HistorySource source{text.size(), read_text, &text};
    const survey::HistoryTails tails = survey::tail_series(source, asked, span, survey::TREND_MIN_SECONDS, block);
    const bool in_order = within_order(text);
    check(tails.read, "a text that could not be read");
    check(tails.series.size() == asked.size() && tails.young.size() == asked.size(),
          "not one series per mount point asked for");
    check(tails.bytes_read <= text.size(), "more read than the text holds");
    check(tails.series.back().samples.empty(), "a series of a mount point the text does not name");
    for (std::size_t k = 0; k < history.series.size(); ++k) {
        const std::vector<survey::HistorySample>& whole = history.series[k].samples;
        const survey::HistorySeries& tail = tails.series[k];
        check(tail.mount_point == history.series[k].mount_point, "a tail of another mount point");
        check(!tail.samples.empty(), "no tail of a series the whole read found");
        for (std::size_t i = 0; i < tail.samples.size(); ++i) {
            if (i > 0) check(tail.samples[i - 1].time <= tail.samples[i].time, "tail samples out of time order");
            bool found = false;
            for (const survey::HistorySample& s : whole) found = found || same_sample(s, tail.samples[i]);
            check(found, "a tail sample the whole read does not have");
        }
        // A young series is its newest line, too young for a fit in the whole read too.
        if (tails.young[k]) {
            check(tail.samples.size() == 1, "a young series of more than its newest line");
            if (in_order)
                check(survey::fit_trend(whole).answer == survey::TrendAnswer::not_enough_history,
                      "a young series the whole read can fit");
            continue;
        }
        if (whole.back().time - whole.front().time > span + survey::HISTORY_ORDER_SLACK) continue;
        std::vector<survey::HistorySample> cut;
        for (const survey::HistorySample& s : whole)
            if (s.time >= whole.back().time - span) cut.push_back(s);
        check(cut.size() == tail.samples.size(), "the tail is not the series cut to its span");
        for (std::size_t i = 0; i < cut.size(); ++i)
            check(same_sample(cut[i], tail.samples[i]), "the tail is not the series cut to its span");
        check(tail.source == history.series[k].source && tail.letter == history.series[k].letter,
              "the tail's texts are not the series'");
    }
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
    check_tails(text, history);
    return 0;
}
