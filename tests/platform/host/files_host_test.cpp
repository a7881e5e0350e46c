// The Linux file services against what can be planted in their place: FIFOs, devices
// and links named like the configuration or store file, and the file-size limit. Each
// case that could hang runs in a child that is given up after a time-out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/child_process.h"
#include "platform/platform.h"

namespace {

using child_test::Outcome;
using child_test::slurp;
using child_test::TempDir;
using child_test::write_file;

using child_test::exists;
using child_test::install_program;
using child_test::RECORD;
using child_test::unattended;

// ---- files read: the configuration and help files ----

struct OpenCase { const char* path; };

int open_in_child(void* context) {
    const char* path = static_cast<OpenCase*>(context)->path;
    const int handle = plat::file_open_read(path);
    if (handle < 0) return 0;
    char buffer[64];
    long total = 0;
    for (long n; total < (1 << 20) && (n = plat::file_read(handle, buffer, sizeof buffer)) > 0;) total += n;
    plat::file_close(handle);
    std::printf("%ld", total);
    return 1;
}

TEST(HostFiles, OnlyRegularFilesAreOpenedForReading) {
    TempDir dir("files-read");
    ASSERT_FALSE(dir.path.empty());
    const std::string regular = dir.path + "/VOLTALLY.HLP";
    ASSERT_TRUE(write_file(regular, "0123456789"));
    ASSERT_EQ(mkfifo((dir.path + "/fifo.cfg").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir.path + "/zero.cfg").c_str()), 0);
    ASSERT_EQ(symlink((dir.path + "/fifo.cfg").c_str(), (dir.path + "/fifolink.cfg").c_str()), 0);
    ASSERT_EQ(symlink(regular.c_str(), (dir.path + "/link.hlp").c_str()), 0);
    ASSERT_EQ(mkdir((dir.path + "/dir.cfg").c_str(), 0755), 0);

    struct Case { std::string path; bool opens; };
    const Case cases[] = {
        {dir.path + "/voltally.hlp", true},  // found in another case
        {dir.path + "/LINK.HLP", true},      // a link to a regular file is that file
        {dir.path + "/fifo.cfg", false},     // a FIFO without a writer: open() would wait
        {dir.path + "/fifolink.cfg", false},
        {dir.path + "/zero.cfg", false},     // /dev/zero would read without end
        {"/dev/zero", false},
        {"/dev/null", false},
        {dir.path + "/dir.cfg", false},
        {dir.path + "/missing.cfg", false},
    };
    for (const Case& c : cases) {
        OpenCase context{c.path.c_str()};
        const Outcome outcome = child_test::in_child(open_in_child, &context, 5000);
        EXPECT_FALSE(outcome.timed_out) << c.path << " hung";
        EXPECT_EQ(outcome.status, c.opens ? 1 : 0) << c.path;
        if (c.opens) {
            EXPECT_EQ(outcome.out, "10") << c.path;
        }
    }
}

// A FIFO or a link to /dev/zero named like the configuration file in the working
// directory (the first place searched) counts as no configuration file.
TEST(HostFiles, PlantedConfigurationFileNeitherBlocksNorReadsForever) {
    for (const char* kind : {"fifo", "zero"}) {
        TempDir dir("files-cfg");
        ASSERT_FALSE(dir.path.empty());
        const std::string config = dir.path + "/VOLTALLY.CFG";
        if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(config.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", config.c_str()), 0);
        const std::string program = install_program(dir.path);
        ASSERT_FALSE(program.empty());
        const Outcome run = child_test::run(unattended(program, dir.path));
        EXPECT_FALSE(run.timed_out) << kind << ": the start never ended";
        EXPECT_EQ(run.status, 0) << kind << ": " << run.err;
        EXPECT_EQ(slurp(dir.path + "/voltally.dat").size(), RECORD) << kind;
    }
}

// ---- the store file ----

TEST(HostFiles, StoreFileFifoWithoutReaderIsRefusedAtOnce) {
    TempDir dir("files-fifo");
    ASSERT_FALSE(dir.path.empty());
    const std::string program = install_program(dir.path);
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(mkfifo((dir.path + "/voltally.dat").c_str(), 0600), 0);
    const Outcome run = child_test::run(unattended(program, dir.path));
    EXPECT_FALSE(run.timed_out) << "/A waited for a reader of the FIFO";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "voltally: cannot append to " + dir.path + "/voltally.dat: not a regular file\n");
}

// A link planted in place of the store file (a root job's file in a directory others
// can write) is never followed: its target stays as it was.
TEST(HostFiles, StoreFileSymbolicLinkIsRefusedWithTheReason) {
    TempDir dir("files-link");
    ASSERT_FALSE(dir.path.empty());
    const std::string program = install_program(dir.path);
    ASSERT_FALSE(program.empty());
    const std::string target = dir.path + "/precious";
    ASSERT_TRUE(write_file(target, "precious\n"));
    ASSERT_EQ(symlink(target.c_str(), (dir.path + "/voltally.dat").c_str()), 0);
    const Outcome run = child_test::run(unattended(program, dir.path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "voltally: cannot append to " + dir.path +
                           "/voltally.dat: a symbolic link, not followed\n");
    EXPECT_EQ(slurp(target), "precious\n");

    // A dangling link must not create its target either.
    ASSERT_EQ(unlink((dir.path + "/voltally.dat").c_str()), 0);
    ASSERT_EQ(symlink((dir.path + "/created").c_str(), (dir.path + "/voltally.dat").c_str()), 0);
    EXPECT_EQ(child_test::run(unattended(program, dir.path)).status, 1);
    EXPECT_FALSE(exists(dir.path + "/created"));
}

// At the file-size limit the store fails with the write's own reason, the file keeps
// its records, and a file the failed store created is gone again.
TEST(HostFiles, FileSizeLimitFailsWithFileTooLarge) {
    TempDir dir("files-fsize");
    ASSERT_FALSE(dir.path.empty());
    const std::string program = install_program(dir.path);
    ASSERT_FALSE(program.empty());
    const std::string store = dir.path + "/voltally.dat";
    const std::string expected =
        "voltally: cannot append to " + store + ": " + std::strerror(EFBIG) + "\n";

    child_test::Start start = unattended(program, dir.path);
    start.file_size_limit = 0;  // not even the first byte
    Outcome run = child_test::run(start);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_FALSE(exists(store)) << "the failed store left an empty file";

    ASSERT_TRUE(write_file(store, "kept\r\n"));
    start.file_size_limit = 1000;  // part way through the record: a short write first
    run = child_test::run(start);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(slurp(store), "kept\r\n");

    start.file_size_limit = 6 + RECORD;  // exactly room for it
    run = child_test::run(start);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(store).size(), 6 + RECORD);
}

// The host's append itself, as F3 calls it, under the limit.
struct AppendCase { std::string path; long limit; };

int append_in_child(void* context) {
    const auto* c = static_cast<AppendCase*>(context);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(c->limit), static_cast<rlim_t>(c->limit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    const std::string record(RECORD, 'x');
    char reason[128] = "";
    const bool appended = plat::file_append(c->path.c_str(), record.data(), record.size(), reason, sizeof reason);
    std::printf("%s", reason);
    return appended ? 0 : 1;
}

TEST(HostFiles, AppendAtTheFileSizeLimitGivesItsReason) {
    TempDir dir("files-append");
    ASSERT_FALSE(dir.path.empty());
    struct Case { long limit; const char* before; };
    const Case cases[] = {{0, nullptr}, {100, nullptr}, {3, "abc"}, {1000, "abc"}};
    for (const Case& c : cases) {
        AppendCase context{dir.path + "/store.dat", c.limit};
        unlink(context.path.c_str());
        if (c.before) {
            ASSERT_TRUE(write_file(context.path, c.before));
        }
        const Outcome outcome = child_test::in_child(append_in_child, &context);
        EXPECT_EQ(outcome.status, 1) << "limit " << c.limit;
        EXPECT_EQ(outcome.out, std::strerror(EFBIG)) << "limit " << c.limit;
        if (c.before) {
            EXPECT_EQ(slurp(context.path), c.before) << "limit " << c.limit;
        } else {
            EXPECT_FALSE(exists(context.path)) << "limit " << c.limit;
        }
    }
}

}  // namespace
