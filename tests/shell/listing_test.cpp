// The drive list of --list and --json on the simulated PC: the drive table's units,
// the marks, drives that are not ready, and JSON that stays valid whatever the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "shell/listing.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "base/run_state.h"
#include "survey/history.h"

namespace {

struct Listed {
    int status;
    std::string out;
};

Listed list(bool json) {
    testing::internal::CaptureStdout();
    const int status = shell::print_drive_list(json);
    return {status, testing::internal::GetCapturedStdout()};
}

// C a disk of 1,024 MB, D a network share of 10^12 bytes, E a RAM drive below a
// megabyte free, F a floppy drive without its diskette, G no drive at all.
class DriveList : public testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        sim::set_drive('C', sim::disk(1, 512, 2000000, 500000));
        sim::set_mount('C', "/", "ext4", "/dev/sda1");
        sim::set_label('C', "SYSTEM");
        sim::set_drive('D', sim::disk(8, 512, 244140625, 122070312));
        sim::set_param_error('D', 1);
        sim::set_mount('D', "/mnt/nas", "nfs4", "nas:/export");
        sim::set_drive('E', sim::disk(1, 512, 2000, 1000));
        sim::set_param_error('E', 5);
        sim::set_mount('E', "/scratch", "tmpfs", "tmpfs");
        sim::set_drive('F', sim::disk(1, 512, 2880, 100));
        sim::set_mount('F', "/media/floppy", "vfat", "/dev/fd0");
        sim::set_not_ready('F', -1);
        base::run.range_start = 3;
        base::run.range_end = 7;
    }
};

TEST_F(DriveList, TextShowsTheTablesUnitsAndMarks) {
    const Listed listed = list(false);
    EXPECT_EQ(listed.status, 1);  // F is not ready
    EXPECT_EQ(listed.out,
              "Drive  Directory      Type   Source       Cap Mb  Free Mb/Kb\n"
              "C:     /              ext4   /dev/sda1      1024      256.0m\n"
              "D:     /mnt/nas       nfs4   nas:/export      1T      500.0g  network\n"
              "E:     /scratch       tmpfs  tmpfs             1      512.0k  ram\n"
              "F:     /media/floppy  vfat   /dev/fd0     not ready: the medium is missing\n");
}

TEST_F(DriveList, JsonHasEveryFigureInBytes) {
    const Listed listed = list(true);
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out,
              "{\"version\": 1, \"time\": \"2026-12-22T10:00:00Z\", \"drives\": [\n"
              "  {\"letter\": \"C\", \"mount_point\": \"/\", \"directory\": \"/\", \"type\": \"ext4\", "
              "\"source\": \"/dev/sda1\", \"label\": \"SYSTEM\", \"kind\": \"local\", \"ready\": true, "
              "\"size\": 1024000000, \"used\": 768000000, \"avail\": 256000000, \"reserved\": 0, "
              "\"capacity\": 1024000000},\n"
              "  {\"letter\": \"D\", \"mount_point\": \"/mnt/nas\", \"directory\": \"/mnt/nas\", "
              "\"type\": \"nfs4\", \"source\": \"nas:/export\", \"label\": \"\", \"kind\": \"network\", "
              "\"ready\": true, \"size\": 1000000000000, \"used\": 500000002048, "
              "\"avail\": 499999997952, \"reserved\": 0, \"capacity\": 1000000000000},\n"
              "  {\"letter\": \"E\", \"mount_point\": \"/scratch\", \"directory\": \"/scratch\", "
              "\"type\": \"tmpfs\", \"source\": \"tmpfs\", \"label\": \"\", \"kind\": \"ram\", "
              "\"ready\": true, \"size\": 1024000, \"used\": 512000, \"avail\": 512000, "
              "\"reserved\": 0, \"capacity\": 1024000},\n"
              "  {\"letter\": \"F\", \"mount_point\": \"/media/floppy\", \"directory\": \"/media/floppy\", "
              "\"type\": \"vfat\", \"source\": \"/dev/fd0\", \"label\": \"\", \"kind\": \"local\", "
              "\"ready\": false, \"size\": null, \"used\": null, \"avail\": null, \"reserved\": null, "
              "\"capacity\": null, \"reason\": \"the medium is missing\"}\n"
              "]}\n");
}

// A drive that keeps blocks for root: its capacity is used + avail, and the list
// shows its size beside it; the JSON document carries each figure.
TEST_F(DriveList, ReservedBlocksShowTheSizeBesideTheCapacity) {
    // 5 % of 1,024 MB kept for root, 716.8 MB used, 256 MB available.
    sim::set_figures('C', {1024000000, 716800000, 256000000, 51200000, 972800000, 0, 0, false});
    sim::set_clock(2027, 1, 2, 3, 4, 5);
    base::run.range_end = 5;
    const Listed text = list(false);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out,
              "Drive  Directory  Type   Source       Size Mb  Cap Mb  Free Mb/Kb\n"
              "C:     /          ext4   /dev/sda1       1024     973      256.0m\n"
              "D:     /mnt/nas   nfs4   nas:/export       1T      1T      500.0g  network\n"
              "E:     /scratch   tmpfs  tmpfs              1       1      512.0k  ram\n");
    const Listed json = list(true);
    EXPECT_EQ(json.out.rfind("{\"version\": 1, \"time\": \"2027-01-02T03:04:05Z\", \"drives\": [\n", 0), 0u)
        << json.out;
    EXPECT_NE(json.out.find("\"size\": 1024000000, \"used\": 716800000, \"avail\": 256000000, "
                            "\"reserved\": 51200000, \"capacity\": 972800000}"),
              std::string::npos)
        << json.out;
}

// The text columns grow with their longest entry up to 40 characters; a longer one
// pushes the rest of its own row only.
TEST_F(DriveList, LongNamesOverflowOnlyTheirOwnRow) {
    const std::string forty = "/" + std::string(39, 'd');
    const std::string long_dir = "/" + std::string(4031, 'x');   // the longest mount point
    const std::string long_source = "//server/" + std::string(60, 's');
    sim::set_mount('D', forty.c_str(), "nfs4", long_source.c_str());
    sim::set_mount('E', long_dir.c_str(), "tmpfs", "tmpfs");
    base::run.range_end = 5;
    const Listed text = list(false);
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.out.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.out.substr(from, end - from));
    ASSERT_EQ(lines.size(), 4u) << text.out;
    // Directory and source columns are 40 wide: the heading's Type starts after them.
    const std::size_t type_column = 7 + 40 + 2;
    EXPECT_EQ(lines[0].find("Type"), type_column) << lines[0];
    EXPECT_EQ(lines[1].find("ext4"), type_column) << lines[1];
    EXPECT_EQ(lines[2].substr(7, 40), forty);
    EXPECT_EQ(lines[2].find("nfs4"), type_column) << lines[2];
    const std::size_t figures_column = lines[0].find("Cap Mb");
    EXPECT_EQ(figures_column, type_column + 5 + 2 + 40 + 2) << lines[0];
    EXPECT_EQ(lines[1].find("1024"), figures_column + 2) << lines[1];
    // The long source pushes only D's figures, the long directory only E's.
    EXPECT_EQ(lines[2].find("1T"), figures_column + 4 + long_source.size() - 40) << lines[2];
    ASSERT_GT(lines[3].size(), 270u);  // the printable form is cut, but longer than 40
    EXPECT_LT(lines[3].size(), 400u) << "cut at the printable limit";
    EXPECT_EQ(lines[3].find("  tmpfs  "), 7 + 200 + 3) << "after the cut directory";
}

TEST_F(DriveList, OnlyTheRangeIsListedAndAllReadyIsSuccess) {
    base::run.range_start = 3;
    base::run.range_end = 3;
    Listed listed = list(false);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out,
              "Drive  Directory  Type  Source     Cap Mb  Free Mb/Kb\n"
              "C:     /          ext4  /dev/sda1    1024      256.0m\n");
    // A range without drives lists none, and that is no failure.
    base::run.range_start = 7;
    base::run.range_end = 26;
    listed = list(true);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "{\"version\": 1, \"time\": \"2026-12-22T10:00:00Z\", \"drives\": []}\n");
}

TEST_F(DriveList, NamesAreEscapedForJsonAndForTheTerminal) {
    // Quotes, a backslash, a tab, an escape sequence, DEL, valid UTF-8, and bytes
    // that are no UTF-8 (a lone continuation byte, an overlong "/", a surrogate).
    sim::set_mount('C', "/mnt/\"q\"\\b\tx\x1b[2J\x7f/M\xC3\xBCll/\x80/\xC0\xAF/\xED\xA0\x80", "ext4", "");
    base::run.range_end = 3;
    const Listed json = list(true);
    EXPECT_NE(json.out.find("\"mount_point\": \"/mnt/\\\"q\\\"\\\\b\\tx\\u001b[2J\\u007f/M\xC3\xBCll/"
                            "\\ufffd/\\ufffd\\ufffd/\\ufffd\\ufffd\\ufffd\""),
              std::string::npos)
        << json.out;
    const Listed text = list(false);
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\\033[2J"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  -  "), std::string::npos) << "an empty source shows as -: " << text.out;
}

// A mount point holding an 8-bit control (CSI 0x9B), or the same as the code point
// U+009B, reaches neither the terminal nor the document raw.
TEST_F(DriveList, EightBitControlsAreEscaped) {
    sim::set_mount('C', "/mnt/a\x9b" "2J", "ext4", "/dev/\xc2\x9d" "0;x");
    base::run.range_end = 3;
    const Listed text = list(false);
    const Listed json = list(true);
    for (const Listed* listed : {&text, &json}) {
        EXPECT_EQ(listed->out.find('\x9b'), std::string::npos) << listed->out;
        EXPECT_EQ(listed->out.find("\xc2\x9d"), std::string::npos) << listed->out;
    }
    EXPECT_NE(text.out.find("/mnt/a\\x9b2J  ext4  /dev/\\u009d0;x"), std::string::npos) << text.out;
    EXPECT_NE(json.out.find("\"mount_point\": \"/mnt/a\\ufffd2J\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"source\": \"/dev/\\u009d0;x\""), std::string::npos) << json.out;
}

int list_command(std::vector<std::string> args, std::string& out) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const int status = shell::program_entry(static_cast<int>(argv.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    return status;
}

TEST_F(DriveList, CommandLineTakesTheRangeAndTheFirstLongOptionDecides) {
    sim::set_logical_drives(7);
    std::string out;
    // The default range, C to the last drive.
    EXPECT_EQ(list_command({"voltally", "--list"}, out), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
    // A range argument, before or after the option; switches change nothing.
    EXPECT_EQ(list_command({"voltally", "/M", "c-d", "--json"}, out), 0);
    EXPECT_NE(out.find("\"letter\": \"D\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\"letter\": \"E\""), std::string::npos) << out;
    EXPECT_EQ(list_command({"voltally", "--list", "E"}, out), 0);
    EXPECT_EQ(out.substr(out.find('\n') + 1, 3), "E: ") << out;
    // The first long option decides; a near name is no list.
    EXPECT_EQ(list_command({"voltally", "--help", "--list"}, out), 0);
    EXPECT_EQ(out.rfind("Usage: voltally", 0), 0u) << out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(list_command({"voltally", "--lists"}, out), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
}

// Without a range the list names every mapped letter: A and B as well, even when
// they are the only ones.
TEST_F(DriveList, WithoutARangeEveryMappedLetterIsListed) {
    struct Case { const char* letters; int logical_drives; std::vector<std::string> args; const char* listed; };
    const Case cases[] = {
        {"A", 1, {"voltally", "--list"}, "A"},
        {"B", 2, {"voltally", "--json"}, "B"},
        {"AC", 3, {"voltally", "--list"}, "AC"},
        {"ABCE", 5, {"voltally", "--list"}, "ABCE"},
        {"ABCE", 5, {"voltally", "--list", "-e"}, "CE"},   // a range: C to E
        {"A", 1, {"voltally", "--list", "a"}, "A"},
    };
    for (const Case& c : cases) {
        sim::reset();
        for (const char* l = c.letters; *l; ++l) sim::set_drive(*l, sim::disk(1, 512, 100, 50));
        sim::set_logical_drives(c.logical_drives);
        std::string out;
        EXPECT_EQ(list_command(c.args, out), 0) << c.letters;
        std::string listed;
        const bool json = c.args[1] == "--json";
        for (std::size_t at = 0; (at = out.find(json ? "\"letter\": \"" : "\n", at)) != std::string::npos;) {
            at += json ? 11 : 1;
            if (at < out.size() && out[at] >= 'A' && out[at] <= 'Z' && (json || out[at + 1] == ':'))
                listed += out[at];
        }
        EXPECT_EQ(listed, c.listed) << c.letters << "\n" << out;
    }
}

}  // namespace

namespace {

// count daily lines for a drive up to an hour before the simulated clock, its used space
// growing by per_day up to used_now of size.
std::string daily_lines(char letter, const char* mount_point, const char* source, std::uint64_t size,
                        std::uint64_t used_now, std::uint64_t per_day, int count) {
    constexpr std::int64_t NOW = 1797933600;  // 2026-12-22 10:00:00
    std::string out;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t back = static_cast<std::uint64_t>(count - 1 - i);
        plat::DriveInfo info{};
        std::snprintf(info.mount_point, sizeof info.mount_point, "%s", mount_point);
        std::snprintf(info.source, sizeof info.source, "%s", source);
        const std::uint64_t used = used_now - back * per_day;
        info.figures = plat::Figures{size, used, size - used, 0, size, 10, 5, false};
        survey::append_history_line(out, NOW - 3600 - static_cast<std::int64_t>(back) * 86400, letter, info);
    }
    return out;
}

}  // namespace

// With a history, each drive's fit: days until full in the list, the fit in the JSON
// document for a drive with enough history, nothing for one without.
TEST_F(DriveList, HistoryAddsTheTrend) {
    const std::string path = sim::temp_dir() + "/history.tsv";
    sim::set_env("VOLTALLY_HISTORY", path.c_str());
    // C grows by 16 MB a day to its 768 MB used: 256 MB free last for 16 days. D stays.
    std::ofstream(path, std::ios::binary)
        << survey::HISTORY_HEADER << daily_lines('C', "/", "/dev/sda1", 1024000000, 768000000, 16000000, 10)
        << daily_lines('D', "/mnt/nas", "nas:/export", 1000000000000, 500000002048, 0, 5)
        << daily_lines('E', "/scratch", "tmpfs", 1024000, 512000, 1000, 2);
    base::run.range_end = 5;
    const Listed text = list(false);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out,
              "Drive  Directory  Type   Source       Cap Mb  Free Mb/Kb           Full in\n"
              "C:     /          ext4   /dev/sda1      1024      256.0m           16 days\n"
              "D:     /mnt/nas   nfs4   nas:/export      1T      500.0g  network  not filling\n"
              "E:     /scratch   tmpfs  tmpfs             1      512.0k  ram      -\n");
    const Listed json = list(true);
    EXPECT_NE(json.out.find("\"capacity\": 1024000000, \"trend\": {\"bytes_per_day\": 16000000, \"low\": 16000000, "
                            "\"high\": 16000000, \"days_to_full\": 16.00, \"samples\": 10, "
                            "\"since\": \"2026-12-13T09:00:00Z\"}}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"capacity\": 1000000000000, \"trend\": {\"bytes_per_day\": 0, \"low\": 0, "
                            "\"high\": 0, \"days_to_full\": null, \"samples\": 5, "
                            "\"since\": \"2026-12-18T09:00:00Z\"}}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"capacity\": 1024000}"), std::string::npos) << "E has too little history";
}
