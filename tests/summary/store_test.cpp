// The store file: its name beside the program, the exact bytes of a store, and
// failures that leave the file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/run_state.h"
#include "screen/screen.h"
#include "summary/frame.h"
#include "summary/store.h"
#include "summary/summary_fixture.h"

namespace {

using summary_test::SummaryTest;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class StoreFile : public SummaryTest {
protected:
    void SetUp() override {
        SummaryTest::SetUp();
        base::run.range_start = 3;
        base::run.range_end = 4;
        summary::draw_summary_frame();
        // Something in every stored row and outside them, all 256 byte values among it.
        for (int row = 2; row <= 23; ++row)
            for (int column = 2; column <= 78; ++column)
                win::put_char(column, row, static_cast<std::uint8_t>(row * 77 + column));
        win::put_text(1, 25, "KEY HELP");
    }
    std::string store_path() const { return sim::temp_dir() + "/VOLTALLY.dat"; }
    // Rows 1-24, columns 1-79 of the screen as it stands, each with CR LF.
    static std::string screen_bytes() {
        std::string bytes;
        for (int row = 1; row <= 24; ++row) {
            for (int column = 1; column <= 79; ++column)
                bytes += static_cast<char>(sim::char_at(column, row));
            bytes += "\r\n";
        }
        return bytes;
    }
    bool store() {
        reason[0] = '\0';
        return summary::store_screen_data(reason, sizeof reason);
    }
    char reason[256];
};

TEST(StorePath, ExtensionReplacedByDat) {
    struct Case { const char* program; const char* store; };
    const Case cases[] = {
        {"/opt/util/VOLTALLY.EXE", "/opt/util/VOLTALLY.dat"},
        {"/opt/util/DM.EXE", "/opt/util/DM.dat"},
        {"/usr/local/bin/voltally", "/usr/local/bin/voltally.dat"},
        {"./voltally", "./voltally.dat"},
        {"/opt/v1.32/voltally", "/opt/v1.32/voltally.dat"},  // a dot in a directory is no extension
        {"/opt/voltally.", "/opt/voltally.dat"},
        {"/opt/.voltally", "/opt/.voltally.dat"},
        {"/opt/voltally.tar.gz", "/opt/voltally.tar.dat"},
        {"C:\\UTIL\\VOLTALLY.EXE", "C:\\UTIL\\VOLTALLY.dat"},
    };
    for (const Case& c : cases) {
        sim::reset();
        sim::set_program_path(c.program);
        char path[256];
        summary::store_file_path(path, sizeof path);
        EXPECT_STREQ(path, c.store) << "program " << c.program;
    }
}

TEST(StorePath, CutToTheBuffer) {
    sim::reset();
    sim::set_program_path("/opt/util/VOLTALLY.EXE");
    char path[12];
    summary::store_file_path(path, sizeof path);
    EXPECT_STREQ(path, "/opt/util/V");
}

TEST_F(StoreFile, OneStoreIsTheScreenText) {
    ASSERT_TRUE(store()) << reason;
    const std::string bytes = read_file(store_path());
    ASSERT_EQ(bytes.size(), 1944u);
    EXPECT_EQ(bytes, screen_bytes());
    // The title row with its clock, and the identification line between the corners.
    EXPECT_EQ(bytes.substr(0, 5), "\xD5\xCD\xB5 V");
    EXPECT_EQ(bytes.substr(58, 17), "12-22-26 10:00.00");
    EXPECT_EQ(bytes.substr(23 * 81 + 1, 77), std::string(base::run.identification_line));
    EXPECT_EQ(bytes.find("KEY HELP"), std::string::npos);
    for (int row = 0; row < 24; ++row) EXPECT_EQ(bytes.substr(row * 81 + 79, 2), "\r\n") << "row " << row;
}

TEST_F(StoreFile, IdentificationLineRedrawnBeforeReading) {
    for (int column = 2; column <= 78; ++column) win::put_char(column, 24, '#');
    ASSERT_TRUE(store()) << reason;
    const std::string bytes = read_file(store_path());
    EXPECT_EQ(bytes.substr(23 * 81 + 1, 77), std::string(base::run.identification_line));
}

TEST_F(StoreFile, TwoStoresIntoANewFile) {
    ASSERT_FALSE(std::filesystem::exists(store_path()));
    ASSERT_TRUE(store()) << reason;
    const std::string first = screen_bytes();
    win::put_text(10, 10, "SECOND");
    ASSERT_TRUE(store()) << reason;
    const std::string bytes = read_file(store_path());
    ASSERT_EQ(bytes.size(), 3888u);
    EXPECT_EQ(bytes.substr(0, 1944), first);
    EXPECT_EQ(bytes.substr(1944), screen_bytes());
    EXPECT_NE(bytes.substr(0, 1944), bytes.substr(1944));
}

TEST_F(StoreFile, ExistingFileIsNeverTruncated) {
    write_file(store_path(), "earlier\r\n");
    ASSERT_TRUE(store()) << reason;
    const std::string bytes = read_file(store_path());
    ASSERT_EQ(bytes.size(), 9u + 1944u);
    EXPECT_EQ(bytes.substr(0, 9), "earlier\r\n");
    EXPECT_EQ(bytes.substr(9), screen_bytes());
}

TEST_F(StoreFile, ProgramNamedOtherwiseStoresUnderItsOwnName) {
    sim::set_program_path(sim::temp_dir() + "/DM.EXE");
    ASSERT_TRUE(store()) << reason;
    EXPECT_EQ(std::filesystem::file_size(sim::temp_dir() + "/DM.dat"), 1944u);
    EXPECT_FALSE(std::filesystem::exists(store_path()));
}

TEST_F(StoreFile, PathUnderANonDirectoryFailsWithReason) {
    const std::string blocker = sim::temp_dir() + "/plain";
    write_file(blocker, "not a directory");
    sim::set_program_path(blocker + "/VOLTALLY.EXE");
    EXPECT_FALSE(store());
    EXPECT_STRNE(reason, "");
    EXPECT_EQ(read_file(blocker), "not a directory");
}

TEST_F(StoreFile, FullDiskFailsWithReason) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    std::filesystem::create_symlink("/dev/full", store_path());
    EXPECT_FALSE(store());
    EXPECT_NE(std::strstr(reason, "space"), nullptr) << reason;
}

TEST_F(StoreFile, ReadOnlyDirectoryFailsAndLeavesNoFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    const std::string dir = sim::temp_dir() + "/locked";
    std::filesystem::create_directory(dir);
    sim::set_program_path(dir + "/VOLTALLY.EXE");
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const bool stored = store();
    chmod(dir.c_str(), 0755);
    EXPECT_FALSE(stored);
    EXPECT_STRNE(reason, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/VOLTALLY.dat"));
}

TEST_F(StoreFile, ReadOnlyFileFailsAndStaysAsItWas) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only files";
    write_file(store_path(), "kept\r\n");
    ASSERT_EQ(chmod(store_path().c_str(), 0444), 0);
    EXPECT_FALSE(store());
    EXPECT_STRNE(reason, "");
    EXPECT_EQ(read_file(store_path()), "kept\r\n");
}

}  // namespace
