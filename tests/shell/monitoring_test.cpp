// --prometheus and --check on the simulated PC: the command line they read, the range
// and the drives they report, and their exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "platform/sim/sim.h"
#include "report/drive_report.h"
#include "shell/main_loop.h"
#include "shell/monitoring.h"
#include "summary/store.h"
#include "support/program.h"
#include "support/files.h"

namespace {

// Drives the monitoring options of the program in three ways: parsing alone, whole runs through
// the program's entry point, and the drive survey called directly. Whole runs build an argv,
// capture both output streams and compare them and the exit status with the expected text. The
// Monitoring tests share one simulated PC that SetUp rebuilds before each test. The last test sets
// up its own PC for each case, because it needs a store and a metrics file that can fail
// independently of each other.
struct Ran {
    int status;
    std::string out, err;
};

// The pointers in argv lead into the strings of args, so the program name has to be inserted
// before they are taken; a later insert would move the strings and leave the pointers dangling.
// Both streams are captured around the call, which keeps ordinary output and error text apart for
// the caller.
Ran run(std::vector<std::string> args) {
    args.insert(args.begin(), "voltally");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = shell::program_entry(static_cast<int>(argv.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
}

// Builds argv as run does but stops after parsing, so no drive is surveyed and nothing is printed.
// The request comes back even for a bad command line, with the complaint in its problem field.
shell::MonitoringRequest read(std::vector<std::string> args) {
    args.insert(args.begin(), "voltally");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return shell::read_monitoring_options(static_cast<int>(argv.size()), argv.data());
}

// Compares each field of the request, also where a problem is expected. A rejected command line
// still shows what was read up to the complaint, and an empty problem means the line was accepted.
TEST(MonitoringOptions, WhatTheCommandLineAsks) {
    struct Case {
        std::vector<std::string> args;
        bool prometheus;
        std::string file;
        bool check, unattended;
        int warn, crit, days;
        std::string problem;
    };
    // Limits left out stay at warn 90, crit 95 and days 7, and a value that cannot be read leaves
    // its default in place: --warn=101 is refused and warn remains 90. A readable value is kept
    // even if the combination is refused, so --warn=80 without --check gives warn 80 together with
    // a problem. The ends of the percent range, 0 and 100, are accepted. Options may come before
    // or after the drive range, and /a counts the same as /A.
    const Case cases[] = {
        {{"--prometheus"}, true, "", false, false, 90, 95, 7, ""},
        {{"--prometheus=/var/lib/x/voltally.prom"}, true, "/var/lib/x/voltally.prom", false, false, 90, 95, 7, ""},
        {{"/a", "C-F", "--prometheus=v.prom"}, true, "v.prom", false, true, 90, 95, 7, ""},
        {{"--check"}, false, "", true, false, 90, 95, 7, ""},
        {{"--warn=80", "--crit=85", "--days=30", "--check", "D"}, false, "", true, false, 80, 85, 30, ""},
        {{"--check", "--warn=0", "--crit=100", "--days=0"}, false, "", true, false, 0, 100, 0, ""},
        {{"--prometheus=/tmp/voltally.txt"}, true, "/tmp/voltally.txt", false, false, 90, 95, 7,
         "'/tmp/voltally.txt' does not end in .prom, which the textfile collector reads"},
        {{"--prometheus="}, true, "", false, false, 90, 95, 7,
         "'' does not end in .prom, which the textfile collector reads"},
        {{"--check", "--warn=101"}, false, "", true, false, 90, 95, 7, "--warn needs a percent from 0 to 100"},
        {{"--check", "--crit=-1"}, false, "", true, false, 90, 95, 7, "--crit needs a percent from 0 to 100"},
        {{"--check", "--warn=9x"}, false, "", true, false, 90, 95, 7, "--warn needs a percent from 0 to 100"},
        {{"--check", "--days="}, false, "", true, false, 90, 95, 7, "--days needs a whole number of days"},
        {{"--check", "--days=99999999999"}, false, "", true, false, 90, 95, 7, "--days needs a whole number of days"},
        {{"--check", "--warn"}, false, "", true, false, 90, 95, 7, "unknown option '--warn'"},
        {{"--check", "--list"}, false, "", true, false, 90, 95, 7, "unknown option '--list'"},
        {{"--warn=80"}, false, "", false, false, 80, 95, 7, "--warn, --crit and --days are limits of --check"},
        {{"--check", "--prometheus"}, true, "", true, false, 90, 95, 7, "--check and --prometheus are separate runs"},
        {{"--check", "/A"}, false, "", true, true, 90, 95, 7, "--check cannot be combined with /A"},
        {{"/A", "--prometheus"}, true, "", false, true, 90, 95, 7,
         "/A writes the metrics to a file: --prometheus=FILE"},
    };
    for (const Case& c : cases) {
        const shell::MonitoringRequest r = read(c.args);
        // The arguments serve as the failure message, since the cases have no names of their own.
        const std::string what = testing::PrintToString(c.args);
        EXPECT_EQ(r.prometheus, c.prometheus) << what;
        EXPECT_EQ(r.prometheus_file, c.file) << what;
        EXPECT_EQ(r.check, c.check) << what;
        EXPECT_EQ(r.unattended, c.unattended) << what;
        EXPECT_EQ(r.limits.warn, c.warn) << what;
        EXPECT_EQ(r.limits.crit, c.crit) << what;
        EXPECT_EQ(r.limits.days, c.days) << what;
        EXPECT_EQ(r.problem, c.problem) << what;
    }
}

// C a disk 18 % used, D a share that does not answer, E a RAM drive 97 % used, F hidden
// from the range by default (the range ends at E).
class Monitoring : public testing::Test {
protected:
    // C's figures agree with its geometry: 2000 clusters of 512 bytes are 1,024,000, of which 1640
    // free clusters are 839,680, leaving 184,320 used, or 18 %. E's do not: its figures say 100
    // bytes with 3 available, while its geometry would give 1536 free. A report of 3 therefore
    // proves that the figures were used. D has no figures because it is not ready.
    void SetUp() override {
        sim::reset();
        sim::set_logical_drives(5);
        sim::set_drive('C', sim::disk(1, 512, 2000, 1640));
        sim::set_mount('C', "/", "ext4", "/dev/sda1");
        sim::set_figures('C', {1024000, 184320, 839680, 0, 1024000, 100, 90, false});
        sim::set_drive('D', sim::disk(8, 512, 1000, 500));
        sim::set_param_error('D', 1);
        sim::set_mount('D', "/mnt/nas", "nfs4", "nas:/export");
        sim::set_not_ready('D', -1);
        sim::set_drive('E', sim::disk(1, 512, 100, 3));
        sim::set_param_error('E', 5);
        sim::set_mount('E', "/scratch", "tmpfs", "tmpfs");
        sim::set_figures('E', {100, 97, 3, 0, 100, 10, 9, false});
    }
};

// The exit status carries the verdict: 0 OK, 1 warning, 2 critical, 3 unknown. The line on
// standard output must agree with it and standard error stays empty, even for a bad option.
TEST_F(Monitoring, CheckSurveysTheRangeAndEndsWithItsStatus) {
    struct Case { std::vector<std::string> args; int status; std::string out; };
    // In the first case E is critical at 97 % and D cannot be read; critical outranks unknown, so
    // the status is 2 and E is named before D. The figures after the bar stay in letter order,
    // with U for a drive without a value. With "e" and "c" given, the later letter decides the
    // range: E at 97 % would also pass the limit of 10, yet C alone is reported.
    const Case cases[] = {
        {{"--check"}, 2,
         "VOLTALLY CRITICAL - E: /scratch 97% used; D: /mnt/nas not ready: the medium is missing"
         " | 'C:'=18%;90;95 'D:'=U;90;95 'E:'=97%;90;95\n"},
        {{"--check", "C"}, 0, "VOLTALLY OK - 1 drive, fullest C: / 18% used | 'C:'=18%;90;95\n"},
        {{"C-D", "--check"}, 3,
         "VOLTALLY UNKNOWN - D: /mnt/nas not ready: the medium is missing | 'C:'=18%;90;95 'D:'=U;90;95\n"},
        {{"--check", "--warn=10", "--crit=98", "e", "c"}, 1,
         "VOLTALLY WARNING - C: / 18% used | 'C:'=18%;10;98\n"},
        {{"--check", "--crit=x"}, 3, "VOLTALLY UNKNOWN - --crit needs a percent from 0 to 100\n"},
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.args);
        EXPECT_EQ(ran.status, c.status) << testing::PrintToString(c.args);
        EXPECT_EQ(ran.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(ran.err, "") << testing::PrintToString(c.args);
    }
}

// A drive that is not ready does not make this output fail: the status is 0 and D is reported with
// ready 0.
TEST_F(Monitoring, PrometheusOnStandardOutput) {
    const Ran ran = run({"D-E", "--prometheus"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::string d = "{letter=\"D\",mountpoint=\"/mnt/nas\",device=\"nas:/export\",fstype=\"nfs4\"}";
    const std::string e = "{letter=\"E\",mountpoint=\"/scratch\",device=\"tmpfs\",fstype=\"tmpfs\"}";
    // The leading newline ties the metric name to the start of a line, and the trailing one closes
    // the value, so that 3 cannot match the beginning of 30.
    EXPECT_NE(ran.out.find("\nvoltally_drive_avail_bytes" + e + " 3\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nvoltally_drive_ready" + d + " 0\n"), std::string::npos) << ran.out;
    // Cutting the closing brace off the common labels lets the info metric's extra labels, label
    // and kind, follow in the same set.
    EXPECT_NE(ran.out.find("\nvoltally_drive_info" + e.substr(0, e.size() - 1) + ",label=\"\",kind=\"ram\"} 1\n"),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(ran.out.find("letter=\"C\""), std::string::npos) << "outside the range: " << ran.out;
    // A size for D would be a made-up number, so the whole sample has to be absent, not present
    // with a zero.
    EXPECT_EQ(ran.out.find("voltally_drive_size_bytes" + d), std::string::npos) << "D is not ready: " << ran.out;
    EXPECT_NE(ran.out.find("\nvoltally_survey_duration_seconds "), std::string::npos) << ran.out;
}

// Unlike --check, which reports a bad option on standard output with status 3, a metrics run
// complains on standard error, leaves standard output empty and ends with 2.
TEST_F(Monitoring, BadOptionsOfThePrometheusOutputEndWithStatusTwo) {
    const Ran ran = run({"--prometheus=metrics.txt"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
              "voltally: 'metrics.txt' does not end in .prom, which the textfile collector reads\n"
              "Try 'voltally --help' for more information.\n");
}

TEST_F(Monitoring, SurveyReportsMappedDrivesOnly) {
    // Drives are numbered from 1 for A to 26 for Z, so this asks for the whole alphabet. The
    // letters without a drive give no entry, which leaves C, D and E in that order.
    const std::vector<report::DriveReport> drives = report::survey_drives(1, 26);
    // An assertion that ends the test, because the lines below index the first three entries.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].letter, 'C');
    EXPECT_TRUE(drives[0].ready);
    EXPECT_EQ(drives[0].figures.used, 184320u);
    EXPECT_EQ(drives[0].device, "/dev/sda1");
    EXPECT_EQ(drives[1].letter, 'D');
    EXPECT_FALSE(drives[1].ready);
    EXPECT_EQ(drives[1].reason, "the medium is missing");
    // The kind is known even though D is not ready, so it does not depend on reading the drive's
    // figures.
    EXPECT_EQ(drives[1].kind, plat::DriveKind::network);
    EXPECT_EQ(drives[2].letter, 'E');
    EXPECT_EQ(drives[2].kind, plat::DriveKind::ram);
    EXPECT_EQ(drives[2].mount_point, "/scratch");
}

using test_files::slurp;

// Size of the store in bytes, or 0 if it cannot be read. The error_code form of file_size does not
// throw for a missing file, so a store that was never written can be compared like any other.
std::uintmax_t store_size() {
    char path[4096];
    summary::store_file_path(path, sizeof path);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// /A with the metrics: the store and the metrics from one survey, whatever fails.
TEST(UnattendedMetrics, StoreAndMetricsEachWrittenAndEachFailureSaid) {
    struct Case {
        const char* what;
        bool store_fails, file_fails, d_not_ready;
        int status;
        const char* err;  // $S the store path, $F the metrics file, $D drive D's directory
    };
    // One failure is enough for status 1, and none stops the other outputs from being tried. If
    // several things fail, the messages come in a fixed order: store, metrics file, then drive.
    const Case cases[] = {
        {"all written", false, false, false, 0, ""},
        {"a drive not ready", false, false, true, 1, "voltally: drive D: $D: not ready: the medium is missing\n"},
        {"the metrics file's directory missing", false, true, false, 1,
         "voltally: '$F': cannot create a file in its directory: No such file or directory\n"},
        {"the store fails", true, false, false, 1, "voltally: cannot append to $S: No such file or directory\n"},
        {"everything fails", true, true, true, 1,
         "voltally: cannot append to $S: No such file or directory\n"
         "voltally: '$F': cannot create a file in its directory: No such file or directory\n"
         "voltally: drive D: $D: not ready: the medium is missing\n"},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::set_logical_drives(4);
        sim::set_drive('C', sim::disk(8, 512, 1000, 300));
        sim::set_mount('C', "/", "ext4", "/dev/sda1");
        sim::set_drive('D', sim::disk(8, 512, 2000, 100));
        sim::set_mount('D', "/mnt/usb", "vfat", "/dev/sdb1");
        if (c.d_not_ready) sim::set_not_ready('D', -1);
        // The store path follows the program's path, so a program in a directory that does not
        // exist makes the store impossible to append to. This has to come before the path is asked
        // for below, or $S would stand for the wrong file.
        if (c.store_fails) sim::set_program_path(sim::temp_dir() + "/missing/VOLTALLY.EXE");
        const std::string file = sim::temp_dir() + (c.file_fails ? "/gone/voltally.prom" : "/voltally.prom");
        char store[4096];
        summary::store_file_path(store, sizeof store);

        testing::internal::CaptureStderr();
        const int status = program_test::run_program({"/A", "--prometheus=" + file});
        const std::string err = testing::internal::GetCapturedStderr();
        std::string expected = c.err;
        // Naming the type of the first pair settles the element type for the braced pairs after
        // it. The inner loop replaces each occurrence and ends because no replacement text
        // contains its own mark.
        for (const auto& [mark, text] : {std::pair<std::string, std::string>{"$S", store}, {"$F", file},
                                         {"$D", "/mnt/usb"}})
            for (std::size_t at; (at = expected.find(mark)) != std::string::npos;) expected.replace(at, 2, text);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(err, expected) << c.what;
        // The size is the same whether or not D is ready and whether or not the metrics file can
        // be written, so neither trouble may shorten or suppress the store.
        EXPECT_EQ(store_size(), c.store_fails ? 0u : 1944u) << c.what;
        const std::string metrics = slurp(file);
        if (c.file_fails) {
            EXPECT_EQ(metrics, "") << c.what;
            // Without a metrics file there is nothing more to compare and nothing to remove.
            continue;
        }
        const std::string d = "{letter=\"D\",mountpoint=\"/mnt/usb\",device=\"/dev/sdb1\",fstype=\"vfat\"}";
        EXPECT_NE(metrics.find("\nvoltally_drive_ready" + d + (c.d_not_ready ? " 0\n" : " 1\n")), std::string::npos)
            << c.what << "\n" << metrics;
        // Compares two conditions: D's size is missing exactly when D is not ready.
        EXPECT_EQ(metrics.find("voltally_drive_size_bytes" + d) == std::string::npos, c.d_not_ready)
            << c.what << "\n" << metrics;
        // C's size must be there in each case that gets this far, also when D or the store has
        // failed.
        EXPECT_NE(metrics.find("\nvoltally_drive_size_bytes{letter=\"C\""), std::string::npos) << c.what;
        // Removed so that the next case cannot pass on metrics left by this one.
        std::filesystem::remove(file);
    }
}

}  // namespace
