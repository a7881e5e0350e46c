// Reading the history from its end: the same series and the same fits as reading the
// whole file, from far less of it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "survey/history.h"
#include "survey/trend.h"

namespace {

constexpr std::uint64_t GB = 1000000000ull;
constexpr std::int64_t HOUR = 3600, DAY = 86400;

plat::DriveInfo drive(const char* mount_point, const char* source, std::uint64_t size, std::uint64_t used) {
    plat::DriveInfo info{};
    info.mapped = info.ready = true;
    std::snprintf(info.mount_point, sizeof info.mount_point, "%s", mount_point);
    std::snprintf(info.source, sizeof info.source, "%s", source);
    std::snprintf(info.fstype, sizeof info.fstype, "%s", "ext4");
    info.figures = plat::Figures{size, used, size - used, 0, size, 1000, 400, false};
    return info;
}

std::int64_t utc(const char* text) {
    std::int64_t value = 0;
    EXPECT_TRUE(survey::parse_utc(text, value)) << text;
    return value;
}

// Sixty days of hourly surveys of six mount points, interleaved as a survey writes them,
// with what a real file gathers: a cleanup, a replaced and a grown volume, a drive last
// seen long ago, a store of a concurrent run a second out of order, damaged lines, and
// a last line cut short by a write that did not complete.
std::string generated_history() {
    const std::int64_t start = utc("2026-10-01T00:00:00Z");
    std::string text = survey::HISTORY_HEADER;
    for (int hour = 0; hour < 60 * 24; ++hour) {
        const std::int64_t t = start + hour * HOUR;
        const std::uint64_t grow = static_cast<std::uint64_t>(hour) * 40000000ull + (hour * 7919 % 13) * 1000000ull;
        // "/" grows steadily with noise.
        survey::append_history_line(text, t, 'C', drive("/", "/dev/sda1", 1000 * GB, 100 * GB + grow));
        // "/home" is cleaned up on day 50: the fit starts again there.
        const std::uint64_t home = hour < 50 * 24 ? 200 * GB + grow : 150 * GB + grow / 4;
        survey::append_history_line(text, t, 'D', drive("/home", "/dev/sda2", 800 * GB, home));
        // "/data" moves to another device on day 40 and grows by a fifth on day 55.
        const char* data_source = hour < 40 * 24 ? "/dev/sdb1" : "/dev/sdc1";
        const std::uint64_t data_size = hour < 55 * 24 ? 2000 * GB : 2400 * GB;
        survey::append_history_line(text, t, 'E', drive("/data", data_source, data_size, 500 * GB + grow));
        // Texts with escapes in them.
        survey::append_history_line(text, t, 'F', drive("/media/a\tb", "//server/share", 500 * GB, 10 * GB + grow / 2));
        survey::append_history_line(text, t, 'G', drive("/srv/back\\slash", "tank/srv", 4000 * GB, 3000 * GB - grow));
        // A drive unplugged after day 20: its window ends there.
        if (hour < 20 * 24) survey::append_history_line(text, t, 'H', drive("/mnt/usb", "/dev/sdd1", 64 * GB, GB + grow / 8));
        if (hour % 500 == 7) text += "2026-10-0\tC\t/\tdamaged\n";
        if (hour % 611 == 3) text += "garbage without any tab at all\n";
        // A concurrent run's store lands a second older than the one before it.
        if (hour % 97 == 5) survey::append_history_line(text, t - 1, 'C', drive("/", "/dev/sda1", 1000 * GB, 100 * GB + grow));
    }
    // A last line cut short.
    std::string last;
    survey::append_history_line(last, start + 60 * DAY, 'C', drive("/", "/dev/sda1", 1000 * GB, 900 * GB));
    return text + last.substr(0, last.size() / 2);
}

const char* const MOUNT_POINTS[] = {"/", "/home", "/data", "/media/a\tb", "/srv/back\\slash", "/mnt/usb", "/absent"};

bool read_text(const void* context, std::uint64_t at, char* out, std::size_t count) {
    const std::string& text = *static_cast<const std::string*>(context);
    if (at > text.size() || count > text.size() - at) return false;
    text.copy(out, count, at);
    return true;
}

// The whole file's series of mount_point, cut to the span before its newest sample.
std::vector<survey::HistorySample> whole_cut(const survey::History& whole, std::string_view mount_point,
                                             std::int64_t span) {
    std::vector<survey::HistorySample> cut;
    const survey::HistorySeries* series = survey::find_series(whole, mount_point);
    if (series == nullptr) return cut;
    for (const survey::HistorySample& s : series->samples)
        if (s.time >= series->samples.back().time - span) cut.push_back(s);
    return cut;
}

void expect_same_samples(const std::vector<survey::HistorySample>& got, const std::vector<survey::HistorySample>& want,
                         const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].time, want[i].time) << what << " sample " << i;
        EXPECT_EQ(got[i].size, want[i].size) << what << " sample " << i;
        EXPECT_EQ(got[i].used, want[i].used) << what << " sample " << i;
        EXPECT_EQ(got[i].avail, want[i].avail) << what << " sample " << i;
    }
}

// Both fits from the same samples: equal to the last bit.
void expect_same_fit(const survey::Trend& got, const survey::Trend& want, const std::string& what) {
    EXPECT_EQ(got.answer, want.answer) << what;
    EXPECT_EQ(got.bytes_per_day, want.bytes_per_day) << what;
    EXPECT_EQ(got.low, want.low) << what;
    EXPECT_EQ(got.high, want.high) << what;
    EXPECT_EQ(got.days_to_full, want.days_to_full) << what;
    EXPECT_EQ(got.days_low, want.days_low) << what;
    EXPECT_EQ(got.days_high, want.days_high) << what;
    EXPECT_EQ(got.samples, want.samples) << what;
    EXPECT_EQ(got.since, want.since) << what;
    EXPECT_EQ(got.newest, want.newest) << what;
}

TEST(HistoryTail, EverySeriesAndFitAsTheWholeFileGivesThem) {
    const std::string text = generated_history();
    const survey::History whole = survey::parse_history(text);
    std::vector<std::string_view> asked(std::begin(MOUNT_POINTS), std::end(MOUNT_POINTS));
    asked.push_back("/");  // one mount point asked for twice
    const survey::HistorySource source{text.size(), read_text, &text};
    for (const std::size_t block : {std::size_t{1}, std::size_t{113}, std::size_t{4096}, survey::HISTORY_BLOCK}) {
        const survey::HistoryTails tails = survey::tail_series(source, asked, survey::TREND_WINDOW_SECONDS, 0, block);
        ASSERT_TRUE(tails.read);
        ASSERT_EQ(tails.series.size(), asked.size());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const std::string what = std::string(asked[i]) + ", blocks of " + std::to_string(block);
            const survey::HistorySeries& tail = tails.series[i];
            EXPECT_EQ(tail.mount_point, asked[i]) << what;
            const std::vector<survey::HistorySample> want = whole_cut(whole, asked[i], survey::TREND_WINDOW_SECONDS);
            expect_same_samples(tail.samples, want, what);
            if (const survey::HistorySeries* full = survey::find_series(whole, asked[i])) {
                EXPECT_EQ(tail.source, full->source) << what;
                EXPECT_EQ(tail.letter, full->letter) << what;
                expect_same_fit(survey::fit_trend(tail.samples), survey::fit_trend(full->samples), what);
            }
        }
    }
    // The generated file holds what it claims: fits that fill, a restart, a new series.
    const survey::Trend root = survey::fit_trend(survey::find_series(whole, "/")->samples);
    EXPECT_EQ(root.answer, survey::TrendAnswer::filling);
    EXPECT_EQ(root.samples, 30u * 24 + 1 + 7);  // hourly for 30 days, and the concurrent stores
    EXPECT_EQ(survey::fit_trend(survey::find_series(whole, "/home")->samples).samples, 10u * 24);
    EXPECT_EQ(survey::find_series(whole, "/data")->samples.size(), 5u * 24);
    EXPECT_EQ(survey::fit_trend(survey::find_series(whole, "/srv/back\\slash")->samples).answer,
              survey::TrendAnswer::not_filling);
    EXPECT_GT(whole.skipped, 4u);
}

TEST(HistoryTail, ReadsBackOnlyAsFarAsTheSpanNeeds) {
    const std::string text = generated_history();
    const survey::HistorySource source{text.size(), read_text, &text};
    const std::string_view recent[] = {"/", "/home", "/media/a\tb"};
    // Two days of six drives: a small part of sixty days.
    const survey::HistoryTails short_span = survey::tail_series(source, recent, 2 * DAY);
    EXPECT_LT(short_span.bytes_read, text.size() / 10);
    EXPECT_EQ(short_span.series[0].samples.size(), 2u * 24 + 1);
    // The window of thirty days: about half the file.
    const survey::HistoryTails window = survey::tail_series(source, recent, survey::TREND_WINDOW_SECONDS);
    EXPECT_LT(window.bytes_read, text.size() * 6 / 10);
    // A series that ended long ago, or none at all, is looked for back to the start.
    const std::string_view gone[] = {"/", "/absent"};
    EXPECT_EQ(survey::tail_series(source, gone, 2 * DAY).bytes_read, text.size());
}

TEST(HistoryTail, DamagedAndOverlongLinesAreSkippedAsAWholeReadSkipsThem) {
    const std::string good = [] {
        std::string out;
        for (int i = 0; i < 40; ++i)
            survey::append_history_line(out, 1000000 + i * HOUR, 'C', drive("/", "/dev/sda1", 100 * GB, GB + i * GB / 10));
        return out;
    }();
    std::string overlong;
    survey::append_history_line(overlong, 1000000 + 20 * HOUR + 1, 'C', drive("/", "/dev/sda1", 100 * GB, 2 * GB));
    overlong.insert(overlong.find("/dev/sda1"), std::string(survey::HISTORY_LINE_LIMIT, 'x'));
    const std::size_t middle = good.size() / 2 + good.substr(good.size() / 2).find('\n') + 1;
    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        {"an overlong line", good.substr(0, middle) + overlong + good.substr(middle)},
        {"an overlong first line", overlong + good},
        {"an overlong last line without its LF", good + overlong.substr(0, overlong.size() - 1)},
        {"an empty file", ""},
        {"only a header", survey::HISTORY_HEADER},
        {"no line end at all", std::string(3 * survey::HISTORY_LINE_LIMIT, '\t')},
        {"lines of newlines", std::string(5000, '\n') + good + std::string(5000, '\n')},
        {"a NUL inside a line", good.substr(0, 100) + '\0' + good.substr(100)},
    };
    for (const Case& c : cases) {
        const survey::History whole = survey::parse_history(c.text);
        const survey::HistorySource source{c.text.size(), read_text, &c.text};
        const std::string_view asked[] = {"/"};
        for (const std::size_t block : {std::size_t{7}, std::size_t{5000}, survey::HISTORY_BLOCK}) {
            const survey::HistoryTails tails = survey::tail_series(source, asked, survey::TREND_WINDOW_SECONDS, 0, block);
            expect_same_samples(tails.series[0].samples, whole_cut(whole, "/", survey::TREND_WINDOW_SECONDS),
                                std::string(c.what) + ", blocks of " + std::to_string(block));
        }
    }
    // An overlong last line whose start is a whole line by itself, with one block
    // holding exactly its overlong end: that start is no line of its own either.
    std::string start;
    survey::append_history_line(start, 1000000 + 50 * HOUR, 'C', drive("/", "/dev/sda1", 100 * GB, 7 * GB));
    start.pop_back();
    const std::string text = good + start + std::string(survey::HISTORY_LINE_LIMIT + 1, 'x') + "\n";
    const survey::HistorySource source{text.size(), read_text, &text};
    const std::string_view asked[] = {"/"};
    const survey::HistoryTails tails =
        survey::tail_series(source, asked, survey::TREND_WINDOW_SECONDS, 0, survey::HISTORY_LINE_LIMIT + 2);
    expect_same_samples(tails.series[0].samples, whole_cut(survey::parse_history(text), "/", survey::TREND_WINDOW_SECONDS),
                        "an overlong line's start");
    EXPECT_EQ(tails.series[0].samples.size(), 40u);
}

TEST(HistoryTail, ASourceThatFailsGivesNoSeries) {
    const std::string text = generated_history();
    const survey::HistorySource failing{text.size() + 10, read_text, &text};  // claims more than it has
    const std::string_view asked[] = {"/", "/home"};
    const survey::HistoryTails tails = survey::tail_series(failing, asked, survey::TREND_WINDOW_SECONDS);
    EXPECT_FALSE(tails.read);
    ASSERT_EQ(tails.series.size(), 2u);
    EXPECT_TRUE(tails.series[0].samples.empty());
    EXPECT_EQ(tails.series[1].mount_point, "/home");
}

TEST(HistoryTail, FromTheFileAsFromItsText) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/voltally-tail-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/voltally.tsv";
    const std::string text = generated_history();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(std::fclose(f), 0);
    const std::vector<std::string_view> asked(std::begin(MOUNT_POINTS), std::end(MOUNT_POINTS));
    const survey::HistoryTails from_file = survey::read_history_tails(path.c_str(), asked, survey::TREND_WINDOW_SECONDS);
    ASSERT_TRUE(from_file.read);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const survey::HistorySeries from_text = survey::tail_series(text, asked[i], survey::TREND_WINDOW_SECONDS);
        expect_same_samples(from_file.series[i].samples, from_text.samples, std::string(asked[i]));
    }
    // A missing file, or a directory in its place, has no history.
    for (const std::string& none : {dir + "/missing.tsv", dir}) {
        const survey::HistoryTails tails = survey::read_history_tails(none.c_str(), asked, survey::TREND_WINDOW_SECONDS);
        EXPECT_TRUE(tails.read) << none;
        ASSERT_EQ(tails.series.size(), asked.size());
        for (const survey::HistorySeries& s : tails.series) EXPECT_TRUE(s.samples.empty()) << none;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

namespace {

// Surveys of three drives every ten seconds for two hours, after damaged lines of
// damage bytes and a first line at first.
std::string young_history(std::int64_t first, std::int64_t start, std::size_t damage = 20) {
    std::string text = survey::HISTORY_HEADER;
    text += std::string(damage - 1, 'x') + "\n";
    survey::append_history_line(text, first, 'C', drive("/", "/dev/sda1", 1000 * GB, 100 * GB));
    for (int i = 0; i < 720; ++i) {
        const std::uint64_t grow = static_cast<std::uint64_t>(i) * 50000000ull;
        survey::append_history_line(text, start + i * 10, 'C', drive("/", "/dev/sda1", 1000 * GB, 100 * GB + grow));
        survey::append_history_line(text, start + i * 10, 'D', drive("/home", "/dev/sda2", 800 * GB, 10 * GB + grow));
        survey::append_history_line(text, start + i * 10, 'E', drive("/tmp", "tmpfs", 16 * GB, grow / 100));
    }
    return text;
}

TEST(HistoryTail, ADriveTooYoungForAFitIsReadNoFurtherThanItsNewestLine) {
    const std::int64_t start = utc("2026-12-24T08:00:00Z");
    const std::string_view asked[] = {"/", "/home", "/tmp", "/absent"};
    const std::int64_t newest = start + 719 * 10;
    // The file's first line as far back as still leaves every drive too young, one
    // second further, and a day further.
    const std::int64_t youngest_first = newest - survey::TREND_MIN_SECONDS + 2 * survey::HISTORY_ORDER_SLACK + 1;
    struct Case { std::int64_t first; bool young; };
    const Case cases[] = {{start, true}, {youngest_first, true}, {youngest_first - 1, false}, {start - 2 * DAY, false}};
    for (const Case& c : cases) {
        const std::string text = young_history(c.first, start);
        const survey::History whole = survey::parse_history(text);
        const survey::HistorySource source{text.size(), read_text, &text};
        const survey::HistoryTails tails =
            survey::tail_series(source, asked, survey::TREND_WINDOW_SECONDS, survey::TREND_MIN_SECONDS);
        const std::string what = "first line at " + std::to_string(c.first - start);
        ASSERT_EQ(tails.young.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(tails.young[i], c.young) << what << ", " << asked[i];
            const survey::HistorySeries* full = survey::find_series(whole, asked[i]);
            ASSERT_NE(full, nullptr);
            // The fit and its answer are the whole file's; a young series is its newest line.
            const survey::Trend fit = survey::fit_trend(tails.series[i].samples);
            EXPECT_EQ(fit.answer, survey::fit_trend(full->samples).answer) << what << ", " << asked[i];
            if (c.young) {
                expect_same_samples(tails.series[i].samples, {full->samples.back()}, what);
            } else {
                expect_same_samples(tails.series[i].samples,
                                    whole_cut(whole, asked[i], survey::TREND_WINDOW_SECONDS), what);
                expect_same_fit(fit, survey::fit_trend(full->samples), what);
            }
        }
        EXPECT_FALSE(tails.young[3]);
        EXPECT_TRUE(tails.series[3].samples.empty());
    }
    // The first line is looked for in the file's first page, then in its first block;
    // further on, it is not known, and nothing is young.
    const std::string_view root[] = {"/"};
    for (const std::size_t damage : {std::size_t{5000}, survey::HISTORY_BLOCK + 10}) {
        const std::string text = young_history(start, start, damage);
        const survey::HistorySource source{text.size(), read_text, &text};
        const survey::HistoryTails tails =
            survey::tail_series(source, root, survey::TREND_WINDOW_SECONDS, survey::TREND_MIN_SECONDS);
        EXPECT_EQ(tails.young[0], damage < survey::HISTORY_BLOCK) << damage;
        EXPECT_EQ(tails.series[0].samples.size(), damage < survey::HISTORY_BLOCK ? 1u : 721u) << damage;
    }
    // Young drives alone are read no further than their newest lines.
    const std::string text = young_history(start, start);
    const survey::HistorySource source{text.size(), read_text, &text};
    const std::string_view present[] = {"/", "/home", "/tmp"};
    EXPECT_LE(survey::tail_series(source, present, survey::TREND_WINDOW_SECONDS, survey::TREND_MIN_SECONDS).bytes_read,
              4096u);
    EXPECT_EQ(survey::tail_series(source, present, survey::TREND_WINDOW_SECONDS).bytes_read, text.size());
}

}  // namespace
