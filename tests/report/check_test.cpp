// The Monitoring Plugins line of the drives: the status each state of the drives gives,
// the text naming them, the performance data, and df's Use% behind the percent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/check.h"

namespace {

// A ready drive whose used / (used + avail) is used_percent exactly, 10^6 bytes.
report::DriveReport drive(char letter, const char* mount_point, std::uint64_t used_percent) {
    // A single number fixes all the figures: 18 gives used 180000 and avail 820000, so used /
    // (used + avail) is 18 % with nothing left to round.
    report::DriveReport d;
    d.letter = letter;
    d.directory = d.mount_point = mount_point;
    d.ready = true;
    d.figures.used = used_percent * 10000;
    // The subtraction is unsigned, so used_percent must not exceed 100; 101 would wrap avail to a
    // huge number.
    d.figures.avail = 1000000 - d.figures.used;
    d.figures.size = d.figures.capacity = 1000000;
    return d;
}

// Takes the drive by value and hands back the changed copy, so it can wrap drive() inside a table
// row. The growth of 1e9 bytes a day appears in no expected line; only days does.
report::DriveReport filling(report::DriveReport d, double days) {
    d.trend = {true, 1e9, days};
    return d;
}

// ready and the figures stay at their defaults. The expected UNKNOWN and 'D:'=U hold only while a
// fresh DriveReport counts as not ready.
report::DriveReport stalled(char letter, const char* mount_point) {
    report::DriveReport d;
    d.letter = letter;
    d.directory = d.mount_point = mount_point;
    d.reason = "no answer within 2 seconds";
    return d;
}

// The percent limits are exclusive: 90 is still OK and 95 still a warning. The days limit is
// inclusive: 7.0 warns and 7.01 does not, though both print 7 days because days are cut to whole
// numbers, as 6.9 prints 6. Few days alone give a warning, as at 1.2; the 0.5 row is critical
// through its 99 %.
TEST(Check, StatusAndLineOfEachStateOfTheDrives) {
    struct Case {
        const char* what;
        std::vector<report::DriveReport> drives;
        report::CheckLimits limits;
        report::CheckStatus status;
        std::string line;
    };
    // A const object without an initializer compiles only because the type supplies its own
    // values; the rows expect 90, 95 and 7 days.
    const report::CheckLimits defaults;
    // Problem drives are listed critical, then warning, then unknown, while the performance data
    // keeps the order of the drives: E, D, C before the bar, but C, D, E, F after it. Without a
    // problem the line names the fullest drive instead. The limits {50, 60, 30} are warning,
    // critical and days, so 61 % is critical and 20 days warns.
    const Case cases[] = {
        {"all below the limits", {drive('C', "/", 18), drive('D', "/home", 50)}, defaults, report::CHECK_OK,
         "VOLTALLY OK - 2 drives, fullest D: /home 50% used | 'C:'=18%;90;95 'D:'=50%;90;95\n"},
        {"one drive", {drive('C', "/", 7)}, defaults, report::CHECK_OK,
         "VOLTALLY OK - 1 drive, fullest C: / 7% used | 'C:'=7%;90;95\n"},
        {"at the warning limit is still OK", {drive('C', "/", 90)}, defaults, report::CHECK_OK,
         "VOLTALLY OK - 1 drive, fullest C: / 90% used | 'C:'=90%;90;95\n"},
        {"above the warning limit", {drive('C', "/", 18), filling(drive('D', "/home", 92), 6.9)}, defaults,
         report::CHECK_WARNING,
         "VOLTALLY WARNING - D: /home 92% used, full in 6 days | 'C:'=18%;90;95 'D:'=92%;90;95\n"},
        {"at the critical limit is a warning", {drive('C', "/", 95)}, defaults, report::CHECK_WARNING,
         "VOLTALLY WARNING - C: / 95% used | 'C:'=95%;90;95\n"},
        {"above the critical limit", {drive('C', "/", 97)}, defaults, report::CHECK_CRITICAL,
         "VOLTALLY CRITICAL - C: / 97% used | 'C:'=97%;90;95\n"},
        {"full within the days", {filling(drive('C', "/", 40), 7.0)}, defaults, report::CHECK_WARNING,
         "VOLTALLY WARNING - C: / 40% used, full in 7 days | 'C:'=40%;90;95\n"},
        {"full after the days", {filling(drive('C', "/", 40), 7.01)}, defaults, report::CHECK_OK,
         "VOLTALLY OK - 1 drive, fullest C: / 40% used, full in 7 days | 'C:'=40%;90;95\n"},
        {"full within a day", {filling(drive('C', "/", 99), 0.5)}, defaults, report::CHECK_CRITICAL,
         "VOLTALLY CRITICAL - C: / 99% used, full in 0 days | 'C:'=99%;90;95\n"},
        {"one day", {filling(drive('C', "/", 10), 1.2)}, defaults, report::CHECK_WARNING,
         "VOLTALLY WARNING - C: / 10% used, full in 1 day | 'C:'=10%;90;95\n"},
        {"a drive not ready", {drive('C', "/", 18), stalled('D', "/mnt/nas")}, defaults, report::CHECK_UNKNOWN,
         "VOLTALLY UNKNOWN - D: /mnt/nas not ready: no answer within 2 seconds | 'C:'=18%;90;95 'D:'=U;90;95\n"},
        {"the worst first, critical before unknown",
         {stalled('C', "/mnt/nas"), drive('D', "/a", 92), drive('E', "/b", 99), drive('F', "/c", 1)}, defaults,
         report::CHECK_CRITICAL,
         "VOLTALLY CRITICAL - E: /b 99% used; D: /a 92% used; C: /mnt/nas not ready: no answer within 2 seconds"
         " | 'C:'=U;90;95 'D:'=92%;90;95 'E:'=99%;90;95 'F:'=1%;90;95\n"},
        {"limits of the command line", {drive('C', "/", 61), filling(drive('D', "/d", 10), 20)}, {50, 60, 30},
         report::CHECK_CRITICAL,
         "VOLTALLY CRITICAL - C: / 61% used; D: /d 10% used, full in 20 days | 'C:'=61%;50;60 'D:'=10%;50;60\n"},
        {"no drive", {}, defaults, report::CHECK_UNKNOWN, "VOLTALLY UNKNOWN - no drive in the range\n"},
    };
    for (const Case& c : cases) {
        const report::CheckResult result = report::check_drives(c.drives, c.limits);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.line, c.line) << c.what;
    }
}

TEST(Check, OutsideTextCannotBreakTheLineOrStartThePerformanceData) {
    const report::CheckResult result =
        report::check_drives({drive('C', "/mnt/a|b\nc\\d\xFF", 97)}, report::CheckLimits{});
    // A raw bar would begin the performance data and a raw line feed would end the line, so they
    // become \x7c and \n spelled out. The backslash is doubled to keep a name that already looks
    // like an escape distinct, and the stray byte 0xFF turns into U+FFFD.
    EXPECT_EQ(result.line, "VOLTALLY CRITICAL - C: /mnt/a\\x7cb\\nc\\\\d\xEF\xBF\xBD 97% used | 'C:'=97%;90;95\n");
    const report::CheckResult usage = report::check_usage_error("unknown option '--x|y'");
    EXPECT_EQ(usage.status, report::CHECK_UNKNOWN);
    EXPECT_EQ(usage.line, "VOLTALLY UNKNOWN - unknown option '--x\\x7cy'\n");
}

TEST(Check, PercentUsedIsDfsUsePercent) {
    struct Case { std::uint64_t used, avail; int percent; };
    // used * 100 would wrap 64 bits in the three rows with a huge used count, although used +
    // avail still fits. Rounding up makes UINT64_MAX - 1 of UINT64_MAX come out as 100, and 0 of 0
    // must give 0 instead of dividing by zero.
    const Case cases[] = {
        {0, 0, 0},            // no blocks
        {0, 100, 0},
        {1, 999999, 1},       // any use at all shows
        {90, 10, 90},
        {901, 99, 91},        // 90.1 % rounds up as df's does
        {100, 0, 100},
        {UINT64_MAX, 0, 100},
        {UINT64_MAX / 2, UINT64_MAX / 2, 50},
        {UINT64_MAX - 1, 1, 100},
        {1, UINT64_MAX - 1, 1},
    };
    for (const Case& c : cases) {
        // Only used and avail are filled in, so the percent cannot lean on size or capacity.
        plat::Figures figures{};
        figures.used = c.used;
        figures.avail = c.avail;
        EXPECT_EQ(report::percent_used(figures), c.percent) << c.used << " used, " << c.avail << " avail";
    }
}

}  // namespace
