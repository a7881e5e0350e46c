// The store file: its name beside the program, the exact bytes of a store, failures
// that leave the file as it was (faults injected into the shipped append), and the
// file's name as the confirmation shows it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
#include "windows/message.h"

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
                screen::put_char(column, row, static_cast<std::uint8_t>(row * 77 + column));
        screen::put_text(1, 25, "KEY HELP");
    }
    std::string store_path() const { return sim::temp_dir() + "/VOLTALLY.dat"; }
    // Rows 1-24, columns 1-79 of the screen as it stands, each with CR LF; a control
    // byte (below 0x20, 0x7F) in a cell is stored as a blank.
    static std::string screen_bytes() {
        std::string bytes;
        for (int row = 1; row <= 24; ++row) {
            for (int column = 1; column <= 79; ++column) {
                const std::uint8_t c = sim::char_at(column, row);
                bytes += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
            }
            bytes += "\r\n";
        }
        return bytes;
    }
    bool store() {
        reason[0] = '\0';
        path[0] = '\0';
        return summary::store_screen_data(path, sizeof path, reason, sizeof reason);
    }
    char path[summary::STORE_PATH_ROOM];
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
        {"", ""},                                             // no path, no file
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

// Whatever the cells hold, a record is 24 lines of 79 characters, each ended by CR
// LF and holding no other control byte; every other byte is stored as it stands.
TEST_F(StoreFile, ControlBytesOfCellsAreStoredAsBlanks) {
    const std::uint8_t controls[] = {0, 7, 8, 9, 10, 12, 13, 26, 27, 31, 0x7F};
    int column = 2;
    for (std::uint8_t c : controls) screen::put_char(column++, 5, c);
    screen::put_char(column, 5, 0xFF);   // the hard space and the glyphs above 0x7F stay
    screen::put_char(column + 1, 5, 0x80);
    ASSERT_TRUE(store()) << reason;
    const std::string bytes = read_file(store_path());
    ASSERT_EQ(bytes.size(), 1944u);
    for (std::size_t line = 0; line < 24; ++line) {
        const std::string text = bytes.substr(line * 81, 79);
        for (char c : text) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "line " << line + 1 << " holds byte " << int(b);
        }
        EXPECT_EQ(bytes.substr(line * 81 + 79, 2), "\r\n") << "line " << line + 1;
    }
    EXPECT_EQ(bytes.substr(4 * 81 + 1, std::size(controls) + 2), std::string(std::size(controls), ' ') + "\xff\x80");
    EXPECT_EQ(bytes, screen_bytes());
}

TEST_F(StoreFile, IdentificationLineRedrawnBeforeReading) {
    for (int column = 2; column <= 78; ++column) screen::put_char(column, 24, '#');
    ASSERT_TRUE(store()) << reason;
    const std::string bytes = read_file(store_path());
    EXPECT_EQ(bytes.substr(23 * 81 + 1, 77), std::string(base::run.identification_line));
}

TEST_F(StoreFile, TwoStoresIntoANewFile) {
    ASSERT_FALSE(std::filesystem::exists(store_path()));
    ASSERT_TRUE(store()) << reason;
    const std::string first = screen_bytes();
    screen::put_text(10, 10, "SECOND");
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

TEST_F(StoreFile, ReportsThePathWritten) {
    ASSERT_TRUE(store()) << reason;
    EXPECT_EQ(std::string(path), store_path());
}

TEST_F(StoreFile, PathTooLongFailsWithoutWritingAnywhere) {
    sim::set_program_path(sim::temp_dir() + "/" + std::string(5000, 'x') + ".EXE");
    EXPECT_FALSE(store());
    EXPECT_STREQ(reason, std::strerror(ENAMETOOLONG));
    EXPECT_TRUE(std::filesystem::is_empty(sim::temp_dir()));
}

// A write that stops part way (a full disk, a quota, the file-size limit): the reason
// is the error of the write after it, and the file keeps exactly what it had.
TEST_F(StoreFile, WriteStoppingShortIsTakenBackWithItsReason) {
    struct Case { std::size_t first; int error; };
    const Case cases[] = {
        {1000, ENOSPC}, {1000, EFBIG}, {1000, EDQUOT}, {1, EIO}, {1943, ENOSPC},
        {0, EFBIG},  // nothing written at all
    };
    for (const Case& c : cases) {
        write_file(store_path(), "kept\r\n");
        sim::fault_next_append(c.first, c.error);
        EXPECT_FALSE(store()) << "first write " << c.first;
        EXPECT_STREQ(reason, std::strerror(c.error)) << "first write " << c.first;
        EXPECT_EQ(read_file(store_path()), "kept\r\n") << "first write " << c.first;
    }
    // The next store is whole again.
    ASSERT_TRUE(store()) << reason;
    EXPECT_EQ(read_file(store_path()), "kept\r\n" + screen_bytes());
}

TEST_F(StoreFile, WriteStoppingShortThenCompletingIsOneWholeRecord) {
    sim::fault_next_append(700, 0);
    ASSERT_TRUE(store()) << reason;
    EXPECT_EQ(read_file(store_path()), screen_bytes());
}

// Another process appended behind the part written: cutting would destroy its record.
TEST_F(StoreFile, PartFollowedByAnotherRecordIsNotCut) {
    write_file(store_path(), "kept\r\n");
    sim::fault_next_append(1000, ENOSPC, "other\r\n");
    EXPECT_FALSE(store());
    EXPECT_STREQ(reason, std::strerror(ENOSPC));
    EXPECT_EQ(read_file(store_path()), "kept\r\n" + screen_bytes().substr(0, 1000) + "other\r\n");

    // The rest went through, but behind the other record: the record is split, which
    // is no success; the rest is taken back since it is still the file's end.
    write_file(store_path(), "kept\r\n");
    sim::fault_next_append(1000, 0, "other\r\n");
    EXPECT_FALSE(store());
    EXPECT_STREQ(reason, "another process wrote into the record");
    EXPECT_EQ(read_file(store_path()), "kept\r\n" + screen_bytes().substr(0, 1000) + "other\r\n");
}

TEST_F(StoreFile, FailedStoreLeavesNoFileItCreated) {
    for (std::size_t first : {std::size_t{0}, std::size_t{1000}}) {
        sim::fault_next_append(first, ENOSPC);
        EXPECT_FALSE(store());
        EXPECT_FALSE(std::filesystem::exists(store_path())) << "first write " << first;
    }
    // A record that another process added to the new file keeps the file.
    sim::fault_next_append(1000, ENOSPC, "other\r\n");
    EXPECT_FALSE(store());
    EXPECT_EQ(read_file(store_path()), screen_bytes().substr(0, 1000) + "other\r\n");
}

// Only a regular file is appended to, and a symbolic link as the store file is never
// followed: a job run as root must not write where a planted link points.
TEST_F(StoreFile, AnythingButARegularFileIsRefused) {
    const std::string target = sim::temp_dir() + "/target";
    write_file(target, "target\r\n");
    std::filesystem::create_symlink(target, store_path());
    EXPECT_FALSE(store());
    EXPECT_STREQ(reason, "a symbolic link, not followed");
    EXPECT_EQ(read_file(target), "target\r\n");

    std::filesystem::remove(store_path());
    std::filesystem::create_symlink(sim::temp_dir() + "/missing", store_path());
    EXPECT_FALSE(store());
    EXPECT_STREQ(reason, "a symbolic link, not followed");
    EXPECT_FALSE(std::filesystem::exists(sim::temp_dir() + "/missing"));

    std::filesystem::remove(store_path());
    std::filesystem::create_directory(store_path());
    EXPECT_FALSE(store());
    EXPECT_STREQ(reason, std::strerror(EISDIR));

    // A FIFO with a reader opens at once; it is refused all the same.
    std::filesystem::remove(store_path());
    ASSERT_EQ(mkfifo(store_path().c_str(), 0600), 0);
    const int reader = open(store_path().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(store());
    EXPECT_STREQ(reason, "not a regular file");
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0) << "the store wrote into the FIFO";
    close(reader);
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

// What the message box shows for "~": the stand-in that does not end the line.
std::string tildes(std::string text) {
    for (char& c : text)
        if (c == '~') c = win::SHOWN_TILDE;
    return text;
}

TEST(StoreName, HomeAsTildeGlyphsAndCutFromTheLeft) {
    const std::string deep = "/home/ann/" + std::string(40, 'd') + "/voltally.dat";  // 63 characters
    struct Case { std::string path; const char* home; std::size_t width; std::string shown; };
    const Case cases[] = {
        {"/home/ann/.local/state/voltally/voltally.dat", "/home/ann", 51,
         tildes("~/.local/state/voltally/voltally.dat")},
        {"/home/ann/x.dat", "/home/ann/", 51, tildes("~/x.dat")},      // a home given with "/"
        {"/home/ann", "/home/ann", 51, tildes("~")},
        {"/home/anna/x.dat", "/home/ann", 51, "/home/anna/x.dat"},     // whole elements only
        {"/home/ann/x.dat", "/", 51, "/home/ann/x.dat"},
        {"/home/ann/x.dat", "", 51, "/home/ann/x.dat"},
        {"/home/ann/x.dat", nullptr, 51, "/home/ann/x.dat"},
        {"/home/ann/x.dat", "home/ann", 51, "/home/ann/x.dat"},        // not a path
        {"/srv/a~b/v.dat", nullptr, 51, tildes("/srv/a~b/v.dat")},
        {"/srv/\x1b[2J\x7f/v.dat", nullptr, 51, "/srv/?[2J?/v.dat"},   // no control bytes
        {"/srv/\xc3\x84rger/v.dat", nullptr, 51, "/srv/\x8erger/v.dat"},  // UTF-8 as its glyph
        {"/srv/\xe2\x82\xac/\xff\xc3/v.dat", nullptr, 51, "/srv/?/?" "?/v.dat"},  // none, invalid
        {"/srv/\xe2\x8c\x82/v.dat", nullptr, 51, "/srv/?/v.dat"},     // the stand-in's own glyph
        {"/srv/\xe0\x80\xaf/v.dat", nullptr, 51, "/srv/?" "?" "?/v.dat"},   // an overlong "/"
        {deep, "/home/ann", 55, tildes("~/" + std::string(40, 'd') + "/voltally.dat")},  // fits as ~
        {deep, nullptr, 51, "..." + deep.substr(deep.size() - 48)},
        {deep, nullptr, 63, deep},
        {deep, nullptr, 62, "..." + deep.substr(deep.size() - 59)},
        {"/abcdef", nullptr, 2, ".."},
    };
    for (const Case& c : cases) {
        char shown[128];
        win::shown_path(c.path.c_str(), c.home, shown, c.width);
        EXPECT_EQ(std::string(shown), c.shown) << "path " << c.path << " width " << c.width;
        EXPECT_LE(std::strlen(shown), c.width) << "path " << c.path;
    }
}

// The confirmation names the file in the box, the home as "~", and a long path keeps
// its end within the widest box there is.
TEST_F(StoreFile, ConfirmationBoxNamesTheFileWritten) {
    const std::string home = sim::temp_dir() + "/home";
    std::filesystem::create_directories(home + "/tools");
    sim::set_env("HOME", home.c_str());
    sim::set_program_path(home + "/tools/VOLTALLY.EXE");
    ASSERT_TRUE(store()) << reason;
    char text[summary::CONFIRMATION_SIZE];
    summary::store_confirmation(path, text, sizeof text);
    ASSERT_EQ(win::message_open(text), 0);
    EXPECT_EQ(sim::text(21, 2, 49), "│ Screen data appended to ~/tools/VOLTALLY.dat │");
    win::message_close();

    const std::string deep = home + "/" + std::string(60, 'd');
    std::filesystem::create_directories(deep);
    sim::set_program_path(deep + "/VOLTALLY.EXE");
    ASSERT_TRUE(store()) << reason;
    summary::store_confirmation(path, text, sizeof text);
    ASSERT_EQ(win::message_open(text), 0);
    // 77 columns inside the frame, the most a box has: it moves to column 1.
    EXPECT_EQ(sim::text(21, 1, 79),
              "│ Screen data appended to ..." + std::string(35, 'd') + "/VOLTALLY.dat │");
    EXPECT_EQ(sim::text(20, 1, 11), "┌─┤ MESSAGE");
    win::message_close();
}

// A failed store names the file it tried, its home as "~", and the reason on a line of
// its own; without a path there is only the reason.
TEST(StoreFailure, NoticeAndMessageNameTheFile) {
    sim::reset();
    sim::set_env("HOME", "/home/ann");
    struct Case { const char* path; const char* notice; const char* message; };
    const Case cases[] = {
        {"/home/ann/.local/state/voltally/voltally.dat",
         " Screen data not appended to \x7f/.local/state/voltally/voltally.dat ~ Permission denied ~",
         "voltally: cannot append to /home/ann/.local/state/voltally/voltally.dat: Permission denied\n"},
        {"/srv/\x1b]2;x/v.dat", " Screen data not appended to /srv/?]2;x/v.dat ~ Permission denied ~",
         "voltally: cannot append to /srv/\\033]2;x/v.dat: Permission denied\n"},
        {"", " Screen data not appended: Permission denied ~",
         "voltally: screen data not appended: Permission denied\n"},
    };
    for (const Case& c : cases) {
        char notice[summary::NOTICE_SIZE];
        summary::store_failure_notice(c.path, "Permission denied", notice, sizeof notice);
        EXPECT_EQ(std::string(notice), c.notice) << c.path;
        char message[summary::FAILURE_MESSAGE_SIZE];
        summary::store_failure_message(c.path, "Permission denied", message, sizeof message);
        EXPECT_EQ(std::string(message), c.message) << c.path;
    }
    // A long path keeps its end, within the box's widest line.
    const std::string deep = "/srv/" + std::string(80, 'd') + "/v.dat";
    char notice[summary::NOTICE_SIZE];
    summary::store_failure_notice(deep.c_str(), "Permission denied", notice, sizeof notice);
    const std::string first_line = std::string(notice).substr(0, std::string(notice).find('~'));
    EXPECT_EQ(first_line, " Screen data not appended to ..." + std::string(38, 'd') + "/v.dat ");
    EXPECT_LE(first_line.size(), 77u);
}

}  // namespace
