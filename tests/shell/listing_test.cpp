// The drive list of --list and --json on the simulated PC: the drive table's units,
// the marks, drives that are not ready, and JSON that stays valid whatever the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "shell/listing.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "base/run_state.h"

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
              "{\"drives\": [\n"
              "  {\"letter\": \"C\", \"mount_point\": \"/\", \"directory\": \"/\", \"type\": \"ext4\", "
              "\"source\": \"/dev/sda1\", \"label\": \"SYSTEM\", \"kind\": \"local\", \"ready\": true, "
              "\"capacity\": 1024000000, \"free\": 256000000, \"used\": 768000000},\n"
              "  {\"letter\": \"D\", \"mount_point\": \"/mnt/nas\", \"directory\": \"/mnt/nas\", "
              "\"type\": \"nfs4\", \"source\": \"nas:/export\", \"label\": \"\", \"kind\": \"network\", "
              "\"ready\": true, \"capacity\": 1000000000000, \"free\": 499999997952, "
              "\"used\": 500000002048},\n"
              "  {\"letter\": \"E\", \"mount_point\": \"/scratch\", \"directory\": \"/scratch\", "
              "\"type\": \"tmpfs\", \"source\": \"tmpfs\", \"label\": \"\", \"kind\": \"ram\", "
              "\"ready\": true, \"capacity\": 1024000, \"free\": 512000, \"used\": 512000},\n"
              "  {\"letter\": \"F\", \"mount_point\": \"/media/floppy\", \"directory\": \"/media/floppy\", "
              "\"type\": \"vfat\", \"source\": \"/dev/fd0\", \"label\": \"\", \"kind\": \"local\", "
              "\"ready\": false, \"capacity\": null, \"free\": null, \"used\": null, "
              "\"reason\": \"the medium is missing\"}\n"
              "]}\n");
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
    EXPECT_EQ(listed.out, "{\"drives\": []}\n");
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

}  // namespace
