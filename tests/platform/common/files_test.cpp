// DOS names on a POSIX file system: wildcards, case-blind resolution, find-first, and
// whether a path lies within a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/posix_files.h"
#include "platform/platform.h"

namespace {

// Each row gives a pattern, a name and whether they match. A final ".*" also accepts a name
// without an extension, so "NAME.*" finds "NAME", yet "NAMEX" fails because the part before the
// dot must match whole. A "?" may stand for nothing: "A?.TXT" takes "A.TXT" and "AB.TXT", while
// "ABC.TXT" has one character too many. A "*" can run across dots, as in "*.TXT" with
// "notes.v2.txt".
TEST(DosWildcards, Matches) {
    struct Case { const char* pattern; const char* name; bool match; };
    // The bytes C3 84 and C3 A4 in the last rows differ by 0x20, just as "A" and "a" do, so a
    // matcher that folded each byte blindly would take them for one letter.
    const Case cases[] = {
        {"*.*", "README", true},          {"*.*", "a.b.c", true},
        {"*.*", ".profile", true},        {"*", "anything.at.all", true},
        {"NAME.*", "NAME", true},         {"NAME.*", "name.txt", true},
        {"NAME.*", "NAMEX", false},       {"NAME.*", "NAMEX.TXT", false},
        {"DIRPILOT.COM", "dirpilot.com", true}, {"DIRPILOT.COM", "dirpilot.co", false},
        {"DIRPILOT.COM", "dirpilot.comx", false},
        {"A?.TXT", "A.TXT", true},        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},     {"????????.???", "README", true},
        {"????????.???", "README.MD", true}, {"???.TXT", "ABCD.TXT", false},
        {"*.TXT", "notes.v2.txt", true},  {"*.TXT", "notes.txt.bak", false},
        {"FM.", "FM", true},              {"FM.", "FM.COM", false},
        {"A*B", "AxyzB", true},           {"A*B", "AxyzBc", false},
        {"*B*", "abc", true},             {"", "", true},
        {"\xC3\x84" "B.TXT", "\xC3\xA4" "b.txt", false},  // only ASCII letters fold
        {"\xC3\x84" "B.TXT", "\xC3\x84" "b.Txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::dos_wildcard_match(c.pattern, c.name), c.match)
            << "pattern " << c.pattern << " name " << c.name;
}

// A shared prefix is not enough: "/home/anna" begins with the nine characters of "/home/ann", but
// the next one is "a" and not a slash. The base "/" already ends in its separator, so it holds
// each absolute path in the table, but neither "relative" nor the empty path.
TEST(PathWithin, WholeElementsOnly) {
    struct Case { const char* path; const char* base; bool within; };
    const Case cases[] = {
        {"/home/ann", "/home/ann", true},      {"/home/ann/x", "/home/ann", true},
        {"/home/anna", "/home/ann", false},    {"/home", "/home/ann", false},
        {"/anything", "/", true},              {"/", "/", true},
        {"relative", "/", false},              {"", "/", false},
        {"/mnt/a/b/c", "/mnt/a", true},        {"/mnt/ab", "/mnt/a", false},
        {"/mnt/a/", "/mnt/a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::path_within(c.path, c.base), c.within) << c.path << " in " << c.base;
}

// A temporary directory with mixed-case names; the working directory is restored.
class DosFiles : public testing::Test {
protected:
    // The tests change the working directory, so the old one is kept in start. The fixture needs a
    // file system that tells case apart, since same.txt and SAME.TXT must be two files.
    void SetUp() override {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        start = here;
        std::string pattern = std::filesystem::temp_directory_path().string() + "/voltally-files-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why dir is taken from pattern after
        // the call and not before.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        make_dir("Sub");
        make_file("Sub/Data.TXT");
        make_file("same.txt");
        make_file("SAME.TXT");
    }
    void TearDown() override {
        // A failed ASSERT can leave a test between its hold and its release, so the reset is done
        // here, where it runs in either case.
        plat::reset_directory_reads();
        // Going back comes before the removal: a process left in a deleted directory would get an
        // error from getcwd in the next SetUp.
        EXPECT_EQ(chdir(start.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // An ASSERT in a helper ends the helper alone; the test goes on with the failure recorded.
    void make_dir(const std::string& name) { ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0755), 0); }
    // The content is the name as passed, such as "Sub/Data.TXT", so a later read can show whether
    // the file was altered. The stream makes no directories, so the parent must be there first.
    void make_file(const std::string& name) { std::ofstream(dir + "/" + name) << name; }
    std::string start, dir;
};

// The result carries the spelling found on disk for each element, and is empty as soon as one has
// no match. For "Same.Txt" neither file is exact, and SAME.TXT wins because "S" (0x53) sorts
// before "s" (0x73). Doubled and trailing separators go, while "." and ".." stay in the result as
// elements.
TEST_F(DosFiles, ResolvesEachElementExactlyElseIgnoringCase) {
    struct Case { std::string path; std::string resolved; };
    const Case cases[] = {
        {dir + "/sub/data.txt", dir + "/Sub/Data.TXT"},
        {dir + "/SUB/DATA.TXT", dir + "/Sub/Data.TXT"},
        {dir + "\\SUB\\data.txt", dir + "/Sub/Data.TXT"},      // DOS separators
        {dir + "//Sub/./Data.TXT", dir + "/Sub/./Data.TXT"},
        {dir + "/same.txt", dir + "/same.txt"},                 // the exact spelling wins
        {dir + "/SAME.TXT", dir + "/SAME.TXT"},
        {dir + "/Same.Txt", dir + "/SAME.TXT"},                 // else the lowest in byte order
        {dir + "/missing.txt", ""},
        {dir + "/nodir/data.txt", ""},
        {dir + "/Sub/../same.txt", dir + "/Sub/../same.txt"},   // as written: there as it stands
        {dir + "/sub/../same.txt", dir + "/Sub/../same.txt"},
        {dir + "/Link/Data.TXT", dir + "/Link/Data.TXT"},       // through a link to a directory
        {dir + "/LINK/data.txt", dir + "/Link/Data.TXT"},
        {dir + "/same.txt/..", dir + "/same.txt/.."},           // no directory: kept element by element
        {dir + "/Sub/", dir + "/Sub"},
        {"", ""},
    };
    // The table holds strings alone, so the link can be made after it, but it must exist before
    // the loop looks up its rows.
    ASSERT_EQ(symlink((dir + "/Sub").c_str(), (dir + "/Link").c_str()), 0);
    for (const Case& c : cases) EXPECT_EQ(plat::resolve_dos_path(c.path.c_str()), c.resolved) << c.path;

    // A relative path gives a relative result: no working directory is put in front, and a leading
    // ".." is kept.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(plat::resolve_dos_path("SUB/DATA.txt"), "Sub/Data.TXT");
    const std::string up = "../" + std::filesystem::path(dir).filename().string();
    EXPECT_EQ(plat::resolve_dos_path((up + "/sub").c_str()), up + "/Sub");
}

// A missing last element is accepted, as the caller may be about to create it, but a missing
// directory before it still gives an empty result. An existing file is found under its own
// spelling, so "data.txt" leads to Data.TXT and not to a second file beside it.
TEST_F(DosFiles, NewPathKeepsAMissingLastElementAsWritten) {
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/SUB/VOLTALLY.DAT").c_str()), dir + "/Sub/VOLTALLY.DAT");
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/SUB/data.txt").c_str()), dir + "/Sub/Data.TXT");
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/NODIR/VOLTALLY.DAT").c_str()), "");
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/Sub/Data.TXT").c_str()), dir + "/Sub/Data.TXT");
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "\\Sub\\new.dat").c_str()), dir + "/Sub/new.dat");
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/Sub/..").c_str()), dir + "/Sub/..");
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/SUB/..").c_str()), dir + "/Sub/..");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(plat::resolve_dos_new_path("new.dat"), "new.dat");
}

// Both names are written in lower case, so any upper-case answer must come from a directory
// listing. The first lookup under the hold reads Sub, and the later steps show which changes that
// listing takes in.
TEST_F(DosFiles, HeldLookupsReadADirectoryOnceAndListWhatThisProcessMadeThere) {
    const std::string store = dir + "/Sub/voltally.dat", history = dir + "/Sub/voltally.tsv";
    plat::hold_directory_reads();
    EXPECT_EQ(plat::resolve_dos_new_path(store.c_str(), true), store);
    // Made by another after the hold's read: the read answers until the hold ends.
    make_file("Sub/VOLTALLY.TSV");
    // VOLTALLY.TSV is on disk by now, but it was made through a plain stream, so the held listing
    // lacks it and the name comes back as written.
    EXPECT_EQ(plat::resolve_dos_new_path(history.c_str(), true), history);
    // What this process made there is listed.
    char reason[64] = "";
    // This append creates voltally.dat, and the lookup of VOLTALLY.DAT after it finds that
    // spelling although the hold has not ended.
    ASSERT_TRUE(plat::posix::append_record(store.c_str(), "x", 1, plat::posix::system_write, nullptr, reason,
                                           sizeof reason)) << reason;
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/Sub/VOLTALLY.DAT").c_str(), true), store);
    // After a prompt the user may have changed anything: read again.
    plat::forget_directory_reads();
    EXPECT_EQ(plat::resolve_dos_new_path(history.c_str(), true), dir + "/Sub/VOLTALLY.TSV");
    plat::release_directory_reads();
    // With the hold over, a file made by a plain stream is seen by the very next lookup, without a
    // call to forget.
    make_file("Sub/Voltally.Log");
    EXPECT_EQ(plat::resolve_dos_new_path((dir + "/Sub/voltally.log").c_str(), true), dir + "/Sub/Voltally.Log");
}

// Names that match the pattern are skipped if they belong to a directory or a pipe. FM.COM would
// sort before fm.exe, so "FM.*" gives fm.exe just because the directory is passed over.
TEST_F(DosFiles, FindFirstFileSkipsDirectoriesAndHiddenFiles) {
    make_dir("tools");
    make_dir("tools/FM.COM");          // a directory named like the program
    make_file("tools/fm.exe");
    make_dir("tools/SUBDIR");
    make_file("tools/.hidden");
    make_file("tools/bare");
    make_file("tools/longfilename.text");
    ASSERT_EQ(symlink((dir + "/tools/fm.exe").c_str(), (dir + "/tools/link.exe").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/tools/pipe.exe").c_str(), 0600), 0);
    // A name that starts with a dot counts as hidden, and is found when the mask includes
    // ATTR_HIDDEN.
    const unsigned normal = plat::ATTR_READ_ONLY | plat::ATTR_ARCHIVE;
    const unsigned hidden = normal | plat::ATTR_HIDDEN;
    struct Case { std::string pattern; unsigned attributes; const char* found; };
    const Case cases[] = {
        {dir + "/tools/FM.*", normal, "fm.exe"},     // FM.COM is a directory
        {dir + "/tools/FM.COM", normal, nullptr},
        {dir + "/TOOLS/SUBDIR", normal, nullptr},
        {dir + "/tools/BARE.*", normal, "bare"},     // NAME.* finds NAME
        {dir + "/tools/*.hidden", normal, nullptr},
        {dir + "/tools/*.hidden", hidden, ".hidden"},
        {dir + "/tools/LINK.EXE", normal, "link.exe"},  // a link to a file is a file
        {dir + "/tools/PIPE.EXE", normal, nullptr},
        {dir + "/tools/LONG*", normal, "longfilename"},  // 12 characters at most
        {dir + "/tools/*.EXE", normal, "fm.exe"},     // the lowest name in byte order
        {dir + "/SAME.TXT", normal, "SAME.TXT"},     // the exact spelling wins
        {dir + "/same.txt", normal, "same.txt"},
        {dir + "/sub/*.txt", normal, "Data.TXT"},    // the directory resolved too
        {dir + "/nodir/*.*", normal, nullptr},
        {dir + "/", normal, nullptr},
    };
    for (const Case& c : cases) {
        // Thirteen bytes hold the 12 characters a found name may have and the closing NUL, so
        // "longfilename.text" comes back as "longfilename".
        char name[13] = "unchanged";
        bool found = plat::find_first_file(c.pattern.c_str(), c.attributes, name);
        EXPECT_EQ(found, c.found != nullptr) << c.pattern;
        if (found && c.found) {
            EXPECT_STREQ(name, c.found) << c.pattern;
        }
    }
    // A pattern without a directory part searches the working directory.
    ASSERT_EQ(chdir((dir + "/tools").c_str()), 0);
    char name[13];
    ASSERT_TRUE(plat::find_first_file("Fm.*", normal, name));
    EXPECT_STREQ(name, "fm.exe");
}

}  // namespace

namespace {

// A fence that holds back every look into one directory, and notes what it is asked.
struct TestFence {
    // The directory, with everything below it, that the fence refuses.
    std::string held_back;
    // A set, so the comparison does not depend on how often or in which order a path was asked
    // about.
    std::set<std::string> asked;
};
// The fence function receives nothing but a path, so its settings and its record have to live
// outside it.
TestFence test_fence;

// True lets the look go on, false holds it back. The path is recorded first, so refused ones are
// listed too.
bool fence_at_test_directory(const std::string& path) {
    test_fence.asked.insert(path);
    return !plat::path_within(path, test_fence.held_back);
}

}  // namespace

// The lookups ask the fence about the spellings they find, never about the one written,
// and stop where it holds a look back: nothing found, nothing made, and the stop told.
TEST_F(DosFiles, FenceIsAskedAboutOtherSpellingsOnlyAndStopsTheLookup) {
    // Sub is the directory held back, yet rows that spell it exactly succeed with nothing asked.
    // With "/sub/data.txt" the first element leads to Sub, the fence is asked about it and
    // refuses, and so Data.TXT never appears in the asked set.
    const std::string sub = dir + "/Sub";
    make_dir("Other");
    make_file("Other/Notes.TXT");
    test_fence = TestFence{sub, {}};
    enum class Call { resolve, resolve_new, find, append };
    struct Case {
        Call call;
        std::string path;
        std::string result;  // the path found, the name found, or "" for none
        std::set<std::string> asked;
        bool held_back;
    };
    const Case cases[] = {
        {Call::resolve, sub + "/Data.TXT", sub + "/Data.TXT", {}, false},
        {Call::resolve, dir + "/sub/data.txt", "", {sub}, true},
        {Call::resolve, dir + "/Same.Txt", dir + "/SAME.TXT", {dir + "/SAME.TXT"}, false},
        {Call::resolve, dir + "/missing/data.txt", "", {}, false},
        {Call::resolve_new, sub + "/new.dat", sub + "/new.dat", {}, false},
        {Call::resolve_new, sub + "/data.txt", "", {sub + "/Data.TXT"}, true},
        {Call::resolve_new, dir + "/SUB/new.dat", "", {sub}, true},
        {Call::find, sub + "/Data.TXT", "Data.TXT", {}, false},
        {Call::find, dir + "/SUB/*.TXT", "", {sub}, true},
        {Call::find, dir + "/Other/*.txt", "Notes.TXT", {dir + "/Other/Notes.TXT"}, false},
        {Call::append, sub + "/data.txt", "", {sub + "/Data.TXT"}, true},
    };
    for (const Case& c : cases) {
        // The record and the fenced mark are both cleared for each row, or a stop in one row would
        // show up in the next.
        test_fence.asked.clear();
        plat::clear_look_fenced();
        plat::set_look_fence(fence_at_test_directory);
        std::string result;
        switch (c.call) {
        case Call::resolve: result = plat::resolve_dos_path(c.path.c_str()); break;
        case Call::resolve_new: result = plat::resolve_dos_new_path(c.path.c_str(), true); break;
        case Call::find: {
            char name[13] = "";
            if (plat::find_first_file(c.path.c_str(), plat::ATTR_READ_ONLY | plat::ATTR_ARCHIVE, name)) result = name;
            break;
        }
        // The result stays empty here, since the append is expected to fail; what counts is that
        // it fails with a reason.
        case Call::append: {
            char reason[128] = "";
            EXPECT_FALSE(plat::posix::append_record(c.path.c_str(), "x", 1, plat::posix::system_write, nullptr,
                                                    reason, sizeof reason));
            EXPECT_STRNE(reason, "") << c.path;
            break;
        }
        }
        // The fence is taken away before the checks, so it cannot affect lookups made after the
        // loop.
        plat::set_look_fence(nullptr);
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_EQ(test_fence.asked, c.asked) << c.path;
        EXPECT_EQ(plat::look_fenced(), c.held_back) << c.path;
    }
    // Nothing was made under the spelling written, and the file spelled otherwise is as it was.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sub)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"Data.TXT"});
    std::ifstream data(sub + "/Data.TXT");
    // make_file wrote "Sub/Data.TXT" as the content; an append that had gone through would have
    // left an "x" after it.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>()), "Sub/Data.TXT");
    // Without a fence the same lookup goes on.
    EXPECT_EQ(plat::resolve_dos_path((dir + "/sub/data.txt").c_str()), sub + "/Data.TXT");
}
