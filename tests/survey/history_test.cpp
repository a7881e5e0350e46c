// The history file: its path, its lines, and reading it back into current series.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "survey/history.h"

namespace {

// Builds drive records by hand, writes them out as tab-separated lines and checks what the history
// functions make of them. drive() fills a record, line() gives the text append_history_line writes
// for it, and the read tests join such lines, some with a header or damage among them, and hand
// them to parse_history. The series that come back are checked for their samples, identity and
// order, and the last test holds tail_series against them. Expected lines are spelled out in full,
// so a change of the format shows in the line tests.
constexpr std::uint64_t GB = 1000000000ull;

// The fourth and fifth figures are derived from the three given: 100, 40 and 50 give 10 and 90.
// The arithmetic is unsigned, so figures that do not add up wrap instead of failing. 1000 and 400
// are the files and files_free that show up in the expected lines. snprintf cuts a name to the
// size of its field.
plat::DriveInfo drive(const char* mount_point, const char* source, const char* type, std::uint64_t size,
                      std::uint64_t used, std::uint64_t avail) {
    plat::DriveInfo info{};
    info.mapped = info.ready = true;
    std::snprintf(info.mount_point, sizeof info.mount_point, "%s", mount_point);
    std::snprintf(info.source, sizeof info.source, "%s", source);
    std::snprintf(info.fstype, sizeof info.fstype, "%s", type);
    info.figures = plat::Figures{size, used, avail, size - used - avail, used + avail, 1000, 400, false};
    return info;
}

// The string starts empty, so the result is exactly one record with its closing LF; tests can
// concatenate results into a file's text.
std::string line(std::int64_t utc, char letter, const plat::DriveInfo& info) {
    std::string out;
    survey::append_history_line(out, utc, letter, info);
    return out;
}

// A null setting and an empty one both fall back to the store path. There a .dat ending is
// replaced whatever its case, and other names get .tsv added, which keeps the history apart from
// the store.
TEST(HistoryPath, SettingOutrightElseTheStorePathWithTsv) {
    struct Case { const char* setting; const char* store; const char* path; };
    const Case cases[] = {
        {nullptr, "/opt/util/voltally.dat", "/opt/util/voltally.tsv"},
        {"", "/home/me/.local/state/voltally/voltally.dat", "/home/me/.local/state/voltally/voltally.tsv"},
        {nullptr, "/opt/util/VOLTALLY.DAT", "/opt/util/VOLTALLY.tsv"},
        {nullptr, "/tmp/screens.txt", "/tmp/screens.txt.tsv"},   // another extension stays
        {nullptr, "/tmp/screens", "/tmp/screens.tsv"},
        {nullptr, "/tmp/store.tsv", "/tmp/store.tsv.tsv"},        // never the store file itself
        {nullptr, "/tmp/.dat", "/tmp/.dat.tsv"},                   // a leading dot is no extension
        {"/var/log/drives.tsv", "/opt/util/voltally.dat", "/var/log/drives.tsv"},
    };
    for (const Case& c : cases) {
        char path[256];
        EXPECT_TRUE(survey::history_path_for(c.setting, c.store, path, sizeof path)) << c.store;
        EXPECT_STREQ(path, c.path) << "setting " << (c.setting ? c.setting : "(unset)") << ", store " << c.store;
    }
    // The path needs 22 characters and a NUL, so 8 bytes cannot hold it, and the call has to
    // report that rather than return a cut path.
    char small[8];
    EXPECT_FALSE(survey::history_path_for(nullptr, "/opt/util/voltally.dat", small, sizeof small));
}

// Each pair is checked both ways. 2000 is a leap year because 400 divides it, 2100 is not, so its
// February ends on the 28th. The time -1 needs days rounded down: rounding toward zero would give
// 1970-01-01 and a negative second.
TEST(HistoryTime, FormatsAndParsesUtc) {
    struct Case { std::int64_t utc; const char* text; };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1798175640, "2026-12-25T05:14:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {4107542399, "2100-02-28T23:59:59Z"},
        {-1, "1969-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        char text[32];
        survey::format_utc(c.utc, text);
        EXPECT_STREQ(text, c.text) << c.utc;
        // 12345 is the time of no case, so a parse that returned true without storing its result
        // would be noticed.
        std::int64_t back = 12345;
        EXPECT_TRUE(survey::parse_utc(c.text, back)) << c.text;
        EXPECT_EQ(back, c.utc) << c.text;
    }
    // Each text departs from the one accepted form: a missing Z, a space for the T, a field out of
    // range, a day its month does not have, a stray character. The +026 year has the right width,
    // yet a general number reader would take its sign.
    const char* bad[] = {
        "", "2026-12-25T05:14:00", "2026-12-25 05:14:00Z", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z",
        "2100-02-29T00:00:00Z", "2026-04-31T00:00:00Z", "2026-12-25T24:00:00Z", "2026-12-25T05:60:00Z",
        "2026-12-25T05:14:60Z", "2026-12-00T05:14:00Z", "2026-1a-25T05:14:00Z", "2026-12-25T05:14:00Zx",
        "+026-12-25T05:14:00Z",
    };
    for (const char* text : bad) {
        std::int64_t utc = 0;
        EXPECT_FALSE(survey::parse_utc(text, utc)) << text;
    }
}

// A line has 11 fields: time, letter, mount point, source, type, size, used, avail, files,
// files_free and the read-only flag. Tab, LF and backslash in names are written as two characters,
// because a raw tab would add a field and a raw LF would end the line.
TEST(HistoryLine, FieldsInOrderWithEscapes) {
    const plat::DriveInfo info = drive("/media/a\tb", "//nas/share\\x", "cifs\n", 100 * GB, 40 * GB, 55 * GB);
    EXPECT_EQ(line(1798175640, 'E', info),
              "2026-12-25T05:14:00Z\tE\t/media/a\\tb\t//nas/share\\\\x\tcifs\\n\t100000000000\t40000000000\t"
              "55000000000\t1000\t400\t0\n");
    plat::DriveInfo readonly = drive("/", "/dev/sda1", "ext4", 7, 3, 2);
    readonly.figures.readonly = true;
    EXPECT_EQ(line(0, 'C', readonly), "1970-01-01T00:00:00Z\tC\t/\t/dev/sda1\text4\t7\t3\t2\t1000\t400\t1\n");
    // Escapes at both ends and side by side; every figure at its widest and at zero.
    const std::uint64_t most = ~std::uint64_t{0};
    // The sums inside drive() wrap with these figures, which does no harm because neither of them
    // is written to the line. The empty type leaves two tabs side by side.
    plat::DriveInfo wide = drive("\t/m\\", "\n\n", "", most, most, most);
    wide.figures.files = most;
    wide.figures.files_free = 0;
    EXPECT_EQ(line(0, 'Z', wide),
              "1970-01-01T00:00:00Z\tZ\t\\t/m\\\\\t\\n\\n\t\t18446744073709551615\t18446744073709551615\t"
              "18446744073709551615\t18446744073709551615\t0\t0\n");
}

TEST(HistoryRead, LinesComeBackAsTheyWereWritten) {
    // The source and type hold a real backslash before a letter. The type is written with the
    // backslash doubled, so decoding has to go from left to right: replacing backslash-t first
    // would make a tab out of the second backslash and the t.
    const plat::DriveInfo odd = drive("/media/a\tb\\c\nd", "sr\\c", "t\\t", 10 * GB, 4 * GB, 5 * GB);
    const std::string text = std::string(survey::HISTORY_HEADER) + line(100, 'D', odd) + line(200, 'D', odd);
    const survey::History history = survey::parse_history(text);
    ASSERT_EQ(history.series.size(), 1u);
    // The header counts as a line but not as a skipped one, hence 3 lines for 2 samples.
    EXPECT_EQ(history.lines, 3u);
    EXPECT_EQ(history.skipped, 0u);
    const survey::HistorySeries& series = history.series[0];
    EXPECT_EQ(series.mount_point, "/media/a\tb\\c\nd");
    EXPECT_EQ(series.source, "sr\\c");
    EXPECT_EQ(series.type, "t\\t");
    EXPECT_EQ(series.letter, 'D');
    ASSERT_EQ(series.samples.size(), 2u);
    EXPECT_EQ(series.samples[1].time, 200);
    EXPECT_EQ(series.samples[1].size, 10 * GB);
    EXPECT_EQ(series.samples[1].used, 4 * GB);
    EXPECT_EQ(series.samples[1].avail, 5 * GB);
    // The result points into history itself, so the addresses are compared. A name that is merely
    // the beginning of a mount point finds nothing.
    EXPECT_EQ(survey::find_series(history, "/media/a\tb\\c\nd"), &series);
    EXPECT_EQ(survey::find_series(history, "/media/a"), nullptr);
}

TEST(HistoryRead, DamagedLinesAreSkipped) {
    const std::string good = line(1000, 'C', drive("/", "/dev/sda1", "ext4", 100, 40, 50));
    // The read-only flag is stricter than the counts: it must be a single 0 or 1, so 2 and 00 are
    // refused, while leading zeros in a count are accepted below. The fields are split at raw
    // tabs, so a backslash right before a tab is a broken escape.
    const std::string damaged[] = {
        "",
        "garbage",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400",          // 10 fields
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0\t0",    // 12 fields
        "2026-12-25T05:14:00\tC\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0",        // time
        "2026-12-25T05:14:00Z\tc\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0",       // letter
        "2026-12-25T05:14:00Z\tCD\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0",
        "2026-12-25T05:14:00Z\tC\t\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0",        // no mount point
        "2026-12-25T05:14:00Z\tC\t/\\q\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0",    // escape
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\\\text4\t100\t40\t50\t1000\t400\t0",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t-100\t40\t50\t1000\t400\t0",      // numbers
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t4x0\t50\t1000\t400\t0",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t\t1000\t400\t0",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t2",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t99999999999999999999\t1000\t400\t0",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t18446744073709551616\t1000\t400\t0",  // 2^64
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t+40\t50\t1000\t400\t0",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0\t",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t00",
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t100\t40\t50\t1000\t400\t0" + std::string(survey::HISTORY_LINE_LIMIT, ' '),
        good.substr(0, good.size() - 1) + '\0',                                       // a NUL at its end
        "\t\t\t\t\t\t\t\t\t\t",
    };
    for (const std::string& bad : damaged) {
        // Damage between two whole lines shows that reading picks up again after the next LF. The
        // two whole lines are identical and both count, so equal samples are not merged.
        const survey::History history = survey::parse_history(good + bad + "\n" + good);
        ASSERT_EQ(history.series.size(), 1u) << bad;
        EXPECT_EQ(history.series[0].samples.size(), 2u) << bad;
        EXPECT_EQ(history.skipped, 1u) << bad;
    }
    // Counts at the ends of 64 bits, and with leading zeros, are counts.
    const survey::History widest = survey::parse_history(
        "2026-12-25T05:14:00Z\tC\t/\t/dev/sda1\text4\t18446744073709551615\t000000000000000000000040\t0\t0\t0\t1\n");
    // The padded 40 has more digits than 2^64 - 1, so overflow has to be judged by value and not
    // by length.
    ASSERT_EQ(widest.series.size(), 1u);
    EXPECT_EQ(widest.series[0].samples[0].size, 18446744073709551615ull);
    EXPECT_EQ(widest.series[0].samples[0].used, 40u);
    EXPECT_EQ(widest.series[0].samples[0].avail, 0u);
    // A last line without its LF counts when whole; a cut one is skipped.
    EXPECT_EQ(survey::parse_history(good + good.substr(0, good.size() - 1)).series[0].samples.size(), 2u);
    // Three bytes less removes the tab, the flag and the LF, which leaves 10 fields.
    EXPECT_EQ(survey::parse_history(good + good.substr(0, good.size() - 3)).skipped, 1u);
    // The header is no damage, but a second header is.
    EXPECT_EQ(survey::parse_history(std::string(survey::HISTORY_HEADER) + good).skipped, 0u);
    EXPECT_EQ(survey::parse_history(good + survey::HISTORY_HEADER).skipped, 1u);
}

// The first two lines are the same drive of 1000 GB, and the third varies. A difference of 10 GB
// either way is still within the 1 %, 11 GB is not. When a new series starts, the older samples of
// that mount point are dropped, so there is one series in every case and kept is 3 or 1.
TEST(HistoryRead, SourceOrSizeChangeStartsANewSeries) {
    struct Case { const char* source; std::uint64_t size; std::size_t kept; };
    const Case cases[] = {
        {"/dev/sda1", 1000 * GB, 3},          // same drive
        {"/dev/sda1", 1010 * GB, 3},          // 1 % larger: still the same series
        {"/dev/sda1", 990 * GB, 3},
        {"/dev/sda1", 1011 * GB, 1},          // more than 1 %: a new series
        {"/dev/sda1", 980 * GB, 1},
        {"/dev/sdb1", 1000 * GB, 1},          // another device on the mount point
    };
    for (const Case& c : cases) {
        const std::string text = line(100, 'D', drive("/data", "/dev/sda1", "ext4", 1000 * GB, 1, 1)) +
                                 line(200, 'D', drive("/data", "/dev/sda1", "ext4", 1000 * GB, 2, 1)) +
                                 line(300, 'E', drive("/data", c.source, "xfs", c.size, 3, 1));
        const survey::History history = survey::parse_history(text);
        ASSERT_EQ(history.series.size(), 1u);
        const survey::HistorySeries& series = history.series[0];
        EXPECT_EQ(series.samples.size(), c.kept) << c.source << " " << c.size;
        EXPECT_EQ(series.samples.back().used, 3u);
        EXPECT_EQ(series.letter, 'E');
        EXPECT_EQ(series.source, c.source);
        // The letter follows the newest line, but the type stays that of the line which started
        // the series. A changed type alone therefore does not start a new one.
        EXPECT_EQ(series.type, c.kept == 1 ? "xfs" : "ext4");
        EXPECT_TRUE(survey::continues_series(series, c.source, c.size));
        EXPECT_FALSE(survey::continues_series(series, "/dev/other", c.size));
    }
}

TEST(HistoryRead, SeriesPerMountPointWhateverTheLetter) {
    std::string text;
    // A drive that changes its letter stays one series; lines of drives interleave.
    for (int i = 0; i < 5; ++i) {
        text += line(i * 100, 'C', drive("/", "/dev/sda1", "ext4", 100 * GB, GB + i, GB));
        text += line(i * 100, i < 3 ? 'D' : 'E', drive("/home", "/dev/sda2", "ext4", 50 * GB, 2 * GB + i, GB));
        if (i % 2 == 0) text += line(i * 100, 'F', drive("/mnt/usb", "/dev/sdc1", "vfat", 8 * GB, i, GB));
    }
    // A store of a concurrent run, a second older, landed after the newest.
    text += line(399, 'C', drive("/", "/dev/sda1", "ext4", 100 * GB, GB + 99, GB));
    const survey::History history = survey::parse_history(text);
    // Series stand in the order in which their mount points first appear in the text.
    ASSERT_EQ(history.series.size(), 3u);
    EXPECT_EQ(history.series[0].mount_point, "/");
    EXPECT_EQ(history.series[1].mount_point, "/home");
    EXPECT_EQ(history.series[2].mount_point, "/mnt/usb");
    EXPECT_EQ(history.series[0].samples.size(), 6u);
    EXPECT_EQ(history.series[1].samples.size(), 5u);
    EXPECT_EQ(history.series[1].letter, 'E');
    EXPECT_EQ(history.series[2].samples.size(), 3u);
    const std::vector<survey::HistorySample>& root = history.series[0].samples;
    for (std::size_t i = 1; i < root.size(); ++i) EXPECT_LE(root[i - 1].time, root[i].time) << i;
    // The line for 399 comes after the one for 400 in the text, yet its sample has to land before
    // it: 0, 100, 200, 300, 399, 400.
    EXPECT_EQ(root[4].used, GB + 99);
    EXPECT_EQ(root[5].time, 400);
}

}  // namespace

// Read from the end, a series is the one the whole file gives, cut to the span.
TEST(HistoryRead, TailSeriesIsTheCurrentSeriesCutToItsSpan) {
    const plat::DriveInfo first = drive("/data", "/dev/sda1", "ext4", 100 * GB, 1, 1);
    const plat::DriveInfo grown = drive("/data", "/dev/sda1", "ext4", 200 * GB, 1, 1);
    const plat::DriveInfo other = drive("/data", "/dev/sdb1", "ext4", 100 * GB, 1, 1);
    const plat::DriveInfo odd = drive("/media/a\tb", "x", "vfat", 10 * GB, 1, 1);
    struct Case { const char* what; std::string text; std::int64_t span; };
    std::string plain, changed, mixed;
    for (int i = 0; i < 50; ++i) plain += line(1000 + i * 100, 'D', first);
    // Samples 0 to 7 are the first drive, 8 to 13 the same device at twice the size, 14 to 19
    // another device. The current series is thus the last 6, and a backward read has to stop at
    // the change of source.
    for (int i = 0; i < 20; ++i) changed += line(1000 + i * 100, 'D', i < 8 ? first : i < 14 ? grown : other);
    for (int i = 0; i < 30; ++i) {
        mixed += line(1000 + i * 100, 'D', first) + line(1000 + i * 100, 'E', odd) + "damaged line\n";
        if (i == 20) mixed += line(1000 + i * 100 - 1, 'D', first);  // a concurrent store, a second older
    }
    const Case cases[] = {
        {"all of it", plain, 1000000}, {"the last 1,000 seconds", plain, 1000}, {"none before the newest", plain, 0},
        {"since the last change", changed, 1000000}, {"interleaved and damaged", mixed, 1000000},
        {"interleaved, cut", mixed, 550}, {"no such mount point", plain, 1000000},
    };
    for (const Case& c : cases) {
        // Each text is searched for all three names. /dat is the beginning of /data and must not
        // match it, and /media/a with a tab stands escaped in the text.
        for (const char* mount_point : {"/data", "/media/a\tb", "/dat"}) {
            const survey::History whole = survey::parse_history(c.text);
            const survey::HistorySeries* full = survey::find_series(whole, mount_point);
            const survey::HistorySeries tail = survey::tail_series(c.text, mount_point, c.span);
            if (full == nullptr) {
                EXPECT_TRUE(tail.samples.empty()) << c.what << " " << mount_point;
                continue;
            }
            // The span is counted back from the newest sample, both ends included. The plain text
            // ends at 5900, so a span of 1000 keeps 4900 to 5900, 11 samples, and a span of 0
            // keeps the newest alone.
            std::vector<survey::HistorySample> want;
            for (const survey::HistorySample& s : full->samples)
                if (s.time >= full->samples.back().time - c.span) want.push_back(s);
            ASSERT_EQ(tail.samples.size(), want.size()) << c.what << " " << mount_point;
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(tail.samples[i].time, want[i].time) << c.what << " " << i;
                EXPECT_EQ(tail.samples[i].size, want[i].size) << c.what << " " << i;
            }
            EXPECT_EQ(tail.source, full->source) << c.what;
            EXPECT_EQ(tail.letter, full->letter) << c.what;
        }
    }
}
