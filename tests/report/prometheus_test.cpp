// The Prometheus exposition of the drives: label escaping, the families and their
// samples for ready, not-ready and filling drives, and the shape the text format asks.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/prometheus.h"

namespace {

// The tests fill figures by position: size, used, avail, the bytes neither used nor available,
// capacity, files, free files, read-only. label and kind keep their defaults, which the info
// sample is expected to show as an empty label and kind local.
report::DriveReport ready_drive(char letter, const char* mount_point, plat::Figures figures) {
    report::DriveReport d;
    d.letter = letter;
    d.directory = d.mount_point = mount_point;
    d.device = "/dev/sda1";
    d.fstype = "ext4";
    d.ready = true;
    d.figures = figures;
    return d;
}

// Bad UTF-8 is replaced byte by byte: the overlong pair C0 AF gives two U+FFFD and the surrogate
// ED A0 80 gives three. The last row mixes the rules: backslash, quote, line feed and 0xFE come
// out as \\, \", \n and U+FFFD.
TEST(PrometheusLabels, EscapesAsTheTextFormatSays) {
    struct Case { std::string text, value; };
    const Case cases[] = {
        {"/home", "/home"},
        {"", ""},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"two\nlines", "two\\nlines"},
        {"tab\tand\rreturn", "tab\tand\rreturn"},        // only \, " and LF are escaped
        {"caf\xC3\xA9", "caf\xC3\xA9"},                   // valid UTF-8 stays
        {"bad\xFFz", "bad\xEF\xBF\xBDz"},                 // a stray byte
        {"\xC3", "\xEF\xBF\xBD"},                         // a sequence cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // an overlong "/" is two bad bytes
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\\\"\n\xFE", "\\\\\\\"\\n\xEF\xBF\xBD"},
    };
    // PrintToString makes the unprintable bytes of a failing text readable in the message.
    for (const Case& c : cases) EXPECT_EQ(report::label_value(c.text), c.value) << "text " << testing::PrintToString(c.text);
}

// Samples are grouped by family and not by drive, because the text format wants the lines of one
// metric together. D has no figures, so it is missing from the figure families and appears only in
// ready, as 0, and in info. The growth and days families hold E alone, the one drive with a trend.
TEST(PrometheusText, ReadyNotReadyAndFillingDrives) {
    std::vector<report::DriveReport> drives;
    drives.push_back(ready_drive('C', "/", {1000000, 600000, 300000, 100000, 900000, 5000, 4000, false}));
    // Built by hand, since ready_drive would mark it ready and give it figures. Its reason is not
    // expected anywhere in the output.
    report::DriveReport share;
    share.letter = 'D';
    share.directory = share.mount_point = "/mnt/nas";
    share.device = "nas:/export";
    share.fstype = "nfs4";
    share.kind = plat::DriveKind::network;
    share.reason = "no answer within 2 seconds";
    drives.push_back(share);
    report::DriveReport data = ready_drive('E', "/data", {4096, 2048, 2048, 0, 4096, 10, 1, true});
    data.label = "DATA";
    data.kind = plat::DriveKind::ram;
    // The growth must be printed as 1500000000, without an exponent, and the days must keep their
    // fraction.
    data.trend = {true, 1.5e9, 12.25};
    drives.push_back(data);

    // The info lines below cut the closing brace off these label sets with substr, so that label
    // and kind can be added before a new one.
    const std::string c = "{letter=\"C\",mountpoint=\"/\",device=\"/dev/sda1\",fstype=\"ext4\"}";
    const std::string d = "{letter=\"D\",mountpoint=\"/mnt/nas\",device=\"nas:/export\",fstype=\"nfs4\"}";
    const std::string e = "{letter=\"E\",mountpoint=\"/data\",device=\"/dev/sda1\",fstype=\"ext4\"}";
    // The whole text is compared, so a change to a help text, to the order of the families or to
    // the format of a number has to be made here too. The 100000 bytes of C that are neither used
    // nor available appear in no sample.
    EXPECT_EQ(report::prometheus_text(drives, 0.25),
              "# HELP voltally_drive_size_bytes Size of the file system in bytes (f_blocks x f_frsize).\n"
              "# TYPE voltally_drive_size_bytes gauge\n"
              "voltally_drive_size_bytes" + c + " 1000000\n"
              "voltally_drive_size_bytes" + e + " 4096\n"
              "# HELP voltally_drive_used_bytes Bytes in use as df counts them ((f_blocks - f_bfree) x f_frsize).\n"
              "# TYPE voltally_drive_used_bytes gauge\n"
              "voltally_drive_used_bytes" + c + " 600000\n"
              "voltally_drive_used_bytes" + e + " 2048\n"
              "# HELP voltally_drive_avail_bytes Bytes an ordinary user may still write (f_bavail x f_frsize).\n"
              "# TYPE voltally_drive_avail_bytes gauge\n"
              "voltally_drive_avail_bytes" + c + " 300000\n"
              "voltally_drive_avail_bytes" + e + " 2048\n"
              "# HELP voltally_drive_capacity_bytes Used plus available bytes, the base of df's Use%.\n"
              "# TYPE voltally_drive_capacity_bytes gauge\n"
              "voltally_drive_capacity_bytes" + c + " 900000\n"
              "voltally_drive_capacity_bytes" + e + " 4096\n"
              "# HELP voltally_drive_files File nodes of the file system (f_files).\n"
              "# TYPE voltally_drive_files gauge\n"
              "voltally_drive_files" + c + " 5000\n"
              "voltally_drive_files" + e + " 10\n"
              "# HELP voltally_drive_files_free Free file nodes of the file system (f_ffree).\n"
              "# TYPE voltally_drive_files_free gauge\n"
              "voltally_drive_files_free" + c + " 4000\n"
              "voltally_drive_files_free" + e + " 1\n"
              "# HELP voltally_drive_readonly 1 when the file system is mounted read-only.\n"
              "# TYPE voltally_drive_readonly gauge\n"
              "voltally_drive_readonly" + c + " 0\n"
              "voltally_drive_readonly" + e + " 1\n"
              "# HELP voltally_drive_ready 1 when the drive answered the survey, 0 when it is not ready "
              "(such as a stalled server).\n"
              "# TYPE voltally_drive_ready gauge\n"
              "voltally_drive_ready" + c + " 1\n"
              "voltally_drive_ready" + d + " 0\n"
              "voltally_drive_ready" + e + " 1\n"
              "# HELP voltally_drive_growth_bytes_per_day Growth of the used bytes per day, fitted over the "
              "drive's history.\n"
              "# TYPE voltally_drive_growth_bytes_per_day gauge\n"
              "voltally_drive_growth_bytes_per_day" + e + " 1500000000\n"
              "# HELP voltally_drive_days_to_full Days until the drive is full at its fitted growth, from its "
              "newest survey.\n"
              "# TYPE voltally_drive_days_to_full gauge\n"
              "voltally_drive_days_to_full" + e + " 12.25\n"
              "# HELP voltally_drive_info The drive's file-system label and kind (local, network, ram); always 1.\n"
              "# TYPE voltally_drive_info gauge\n"
              "voltally_drive_info" + c.substr(0, c.size() - 1) + ",label=\"\",kind=\"local\"} 1\n"
              "voltally_drive_info" + d.substr(0, d.size() - 1) + ",label=\"\",kind=\"network\"} 1\n"
              "voltally_drive_info" + e.substr(0, e.size() - 1) + ",label=\"DATA\",kind=\"ram\"} 1\n"
              "# HELP voltally_survey_duration_seconds Seconds the survey of the drives took.\n"
              "# TYPE voltally_survey_duration_seconds gauge\n"
              "voltally_survey_duration_seconds 0.25\n");
}

// Every line a head or a sample of the family whose head came last; LF only, a final
// LF, no timestamps (a sample is a name with labels and one value).
void expect_text_format(const std::string& text) {
    // back() needs a text that is not empty, so this check must stop the helper. ASSERT leaves
    // only the helper; the calling test goes on with its own checks.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::istringstream lines(text);
    std::string family;
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        // With position 0, rfind can match only at the start of the line, which makes it a prefix
        // test.
        if (line.rfind("# HELP ", 0) == 0) {
            // The name starts after the 7 characters of the prefix and runs to the next space: "#
            // HELP voltally_drive_ready 1 when" gives voltally_drive_ready.
            family = line.substr(7, line.find(' ', 7) - 7);
            // insert reports false for a name already in the set, which catches a family split
            // into two groups.
            EXPECT_TRUE(seen.insert(family).second) << "family twice: " << family;
            continue;
        }
        if (line.rfind("# TYPE ", 0) == 0) {
            // family still holds the name from the last HELP line, so a TYPE line must come after
            // the HELP line of its own family.
            EXPECT_EQ(line, "# TYPE " + family + " gauge");
            continue;
        }
        // An empty family would pass the prefix test below on any line, so a sample before the
        // first head stops the check here.
        ASSERT_FALSE(family.empty()) << line;
        EXPECT_EQ(line.rfind(family, 0), 0u) << "outside its family: " << line;
        // Searched from the end, because a label value may hold a raw brace, as "/mnt/} 1" does,
        // while the number after the labels has none.
        const std::size_t close = line.rfind('}');
        // Steps over the brace and the space, or over the family name and the space when a sample
        // has no labels, as with the survey duration.
        const std::string value = line.substr(close == std::string::npos ? family.size() + 1 : close + 2);
        EXPECT_EQ(value.find(' '), std::string::npos) << "a timestamp or junk after the value: " << line;
        EXPECT_FALSE(value.empty()) << line;
    }
}

// Each name goes into the mountpoint, device and label values. Left unescaped, the last one would
// close the label set and put a sample of its own on the next line.
TEST(PrometheusText, HostileNamesKeepEverySampleOnItsLine) {
    std::vector<report::DriveReport> drives;
    const char* const names[] = {"/mnt/say \"cheese\"", "/mnt/back\\slash", "/mnt/two\nlines", "/mnt/bad\xFF\xFE",
                                 "/mnt/} 1\nfake_metric 2"};
    char letter = 'C';
    for (const char* name : names) {
        report::DriveReport d = ready_drive(letter++, name, {100, 50, 50, 0, 100, 1, 1, false});
        d.label = name;
        d.device = name;
        drives.push_back(d);
    }
    const std::string text = report::prometheus_text(drives, 1.0);
    expect_text_format(text);
    EXPECT_EQ(text.find("\nfake_metric"), std::string::npos);
    // The name must still be there in full, its brace raw and its line feed spelled out, which
    // shows that it was escaped and not dropped.
    EXPECT_NE(text.find("mountpoint=\"/mnt/} 1\\nfake_metric 2\""), std::string::npos);
}

// A family without samples loses its HELP and TYPE lines too, so an empty list of drives leaves
// one family.
TEST(PrometheusText, NoDrivesGiveTheSurveyAlone) {
    const std::string text = report::prometheus_text({}, 0.5);
    EXPECT_EQ(text,
              "# HELP voltally_survey_duration_seconds Seconds the survey of the drives took.\n"
              "# TYPE voltally_survey_duration_seconds gauge\n"
              "voltally_survey_duration_seconds 0.5\n");
}

TEST(PrometheusText, LargestFiguresAsDigits) {
    // A double cannot hold this number and would round it to 18446744073709551616, one more than
    // the digits expected below. used is one less, so that used + avail is exactly the capacity
    // and does not wrap.
    const std::uint64_t most = UINT64_MAX;
    const std::string text =
        report::prometheus_text({ready_drive('Z', "/huge", {most, most - 1, 1, 0, most, most, 0, false})}, 0);
    EXPECT_NE(text.find("voltally_drive_size_bytes{letter=\"Z\",mountpoint=\"/huge\",device=\"/dev/sda1\","
                        "fstype=\"ext4\"} 18446744073709551615\n"),
              std::string::npos);
    expect_text_format(text);
}

TEST(PrometheusFileName, OnlyNamesEndingInProm) {
    struct Case { const char* path; bool prom; };
    const Case cases[] = {
        {"/var/lib/prometheus/node-exporter/voltally.prom", true},
        {"voltally.prom", true},
        {"a.prom", true},
        {".prom", false},                  // no name before the extension
        {"/dir/.prom", false},
        {"/var/lib/voltally.prom.tmp", false},
        {"/var/lib/voltally.PROM", false},
        {"/var/lib/voltally.txt", false},
        {"/dir.prom/", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(report::is_prom_file_name(c.path), c.prom) << c.path;
}

}  // namespace
