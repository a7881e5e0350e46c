// The companion program: the search along the current directory, PATH and the
// program's directory, and the launch from Enter and F4 on the selected drive.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "shell/launch.h"
#include "shell/main_loop.h"
#include "summary/summary_screen.h"
#include "support/program.h"

using program_test::fresh_pc;
using program_test::run_until_idle;

namespace {

namespace fs = std::filesystem;

constexpr int ENTER = 13;
constexpr int F4 = plat::SCAN_F4;

// "@" in a text stands for the simulated PC's temporary directory.
std::string at(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '@')
            result += sim::temp_dir();
        else
            result += c;
    }
    return result;
}

void make_file(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

// A PC whose current directory, program directory and PATH directories are apart:
// @/cwd is current, the program is @/prog/VOLTALLY.EXE; @/p1 and @/p2 exist.
void separate_dirs() {
    for (const char* dir : {"@/cwd", "@/prog", "@/p1", "@/p2"}) fs::create_directories(at(dir));
    sim::set_current_dir(at("@/cwd"));
    sim::set_program_path(at("@/prog/VOLTALLY.EXE"));
    std::strcpy(base::run.program_dir, at("@/prog/").c_str());
    shell::forget_search_list();
}

struct SearchCase {
    const char* path;                 // PATH, nullptr = not set
    std::vector<const char*> files;   // files to create
    std::vector<const char*> dirs;    // directories to create
    const char* name;
    int position;
    const char* found;
};

}  // namespace

TEST(SearchPath, FindsAlongCurrentDirPathAndProgramDir) {
    const SearchCase cases[] = {
        // The current directory comes first, then PATH in order, then the program's.
        {"@/p1:@/p2", {"@/cwd/DIRPILOT.COM", "@/p1/DIRPILOT.COM", "@/prog/DIRPILOT.COM"}, {},
         "DIRPILOT.COM", 1, "@/cwd/DIRPILOT.COM"},
        {"@/p1:@/p2", {"@/p2/DIRPILOT.COM", "@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 3,
         "@/p2/DIRPILOT.COM"},
        {"@/p1:@/p2", {"@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 4, "@/prog/DIRPILOT.COM"},
        // PATH not set, or empty: one empty element between the two directories.
        {nullptr, {"@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 3, "@/prog/DIRPILOT.COM"},
        {"", {"@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 3, "@/prog/DIRPILOT.COM"},
        // Empty elements are skipped but counted.
        {":@/p1::@/p2:", {"@/p2/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 5, "@/p2/DIRPILOT.COM"},
        {":@/p1::@/p2:", {"@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 7, "@/prog/DIRPILOT.COM"},
        // An element that ends in "/" gets no second one.
        {"@/p1/", {"@/p1/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 2, "@/p1/DIRPILOT.COM"},
        // A directory of that name is no program.
        {"@/p1", {"@/prog/DIRPILOT.COM"}, {"@/cwd/DIRPILOT.COM", "@/p1/DIRPILOT.COM"},
         "DIRPILOT.COM", 3, "@/prog/DIRPILOT.COM"},
        {"@/p1", {}, {"@/cwd/DIRPILOT.COM"}, "DIRPILOT.COM", 0, "DIRPILOT.COM"},
        // Found by its exact spellings only: as given, upper case, lower case; the path
        // is the file found.
        {"@/p1", {"@/p1/dirpilot.com"}, {}, "DIRPILOT.COM", 2, "@/p1/dirpilot.com"},
        {"@/p1", {"@/p1/DIRPILOT.COM"}, {}, "dirpilot.com", 2, "@/p1/DIRPILOT.COM"},
        {"@/p1", {"@/p1/Dirpilot.com", "@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 3,
         "@/prog/DIRPILOT.COM"},
        {"@/p1", {"@/p1/Dirpilot.com"}, {}, "DIRPILOT.COM", 0, "DIRPILOT.COM"},
        // No extension is added: FM is FM, fm or nothing.
        {"@/p1", {"@/p1/fm.sh"}, {}, "FM", 0, "FM"},
        {"@/p1", {"@/prog/FM"}, {}, "FM", 3, "@/prog/FM"},
        {"@/p1", {"@/p1/fm"}, {}, "FM", 2, "@/p1/fm"},
        {"@/p1", {"@/p1/FMX.SH", "@/cwd/FM.D/x"}, {}, "FM", 0, "FM"},
        {nullptr, {}, {}, "FM", 0, "FM"},
        // One directory under two names: the first name finds it.
        {"@/p1:@/link:@/p2", {"@/p2/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 4, "@/p2/DIRPILOT.COM"},
        {"@/p1:@/link:@/p2", {"@/p1/dirpilot.com"}, {}, "DIRPILOT.COM", 2, "@/p1/dirpilot.com"},
        {"@/link:@/p1", {"@/p1/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 2, "@/link/DIRPILOT.COM"},
        {"@/p1:@/p1/", {"@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 4, "@/prog/DIRPILOT.COM"},
        // A directory named twice is asked once, and positions count every element.
        {"@/p1:@/p2:@/p1:@/p2//", {"@/prog/voltally.cfg"}, {}, "VOLTALLY.CFG", 6, "@/prog/voltally.cfg"},
        {"@/p1:@/p1:@/p2", {"@/p2/voltally.cfg"}, {}, "VOLTALLY.CFG", 4, "@/p2/voltally.cfg"},
        {"@/cwd:@/p1", {"@/p1/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 3, "@/p1/DIRPILOT.COM"},
        {"@/cwd:@/p1", {"@/cwd/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 1, "@/cwd/DIRPILOT.COM"},
        // The spelling as given wins over the others in the same directory.
        {"@/p1", {"@/p1/DIRPILOT.COM", "@/p1/dirpilot.com"}, {}, "DIRPILOT.COM", 2,
         "@/p1/DIRPILOT.COM"},
        {"@/p1", {"@/p1/DIRPILOT.COM", "@/p1/dirpilot.com"}, {}, "dirpilot.com", 2,
         "@/p1/dirpilot.com"},
    };
    for (const SearchCase& c : cases) {
        const std::string label = std::string(c.name) + " with PATH " + (c.path ? c.path : "unset");
        fresh_pc();
        separate_dirs();
        if (c.path != nullptr) sim::set_env("PATH", at(c.path).c_str());
        for (const char* file : c.files) make_file(at(file));
        for (const char* dir : c.dirs) fs::create_directories(at(dir));
        fs::create_directory_symlink(at("@/p1"), at("@/link"));
        const shell::Found found = shell::find_on_search_path(c.name);
        EXPECT_EQ(found.position, c.position) << label;
        EXPECT_EQ(found.found, c.position != 0) << label;
        EXPECT_EQ(std::string(found.path), at(c.found)) << label;
    }
}

// A file, or its directory, that others may write to or that belongs to another
// user (not the caller, not root) is passed over, as ssh and sudo pass them over:
// the search goes on, and the first one passed over is noted with the reason.
TEST(SearchPath, FilesOthersControlArePassedOver) {
    struct Case {
        const char* label;
        const char* where;       // the directory under test, holding the first file
        int file_mode, dir_mode;
        unsigned file_owner, dir_owner;  // 0 (root) or the caller are trusted
        plat::FileCheck check;   // what the first file gives
    };
    const unsigned me = geteuid();
    const unsigned stranger = me == 4242 ? 4343 : 4242;
    const Case cases[] = {
        {"mine, private", "@/p1", 0644, 0755, me, me, plat::FileCheck::usable},
        {"root's", "@/p1", 0644, 0755, 0, 0, plat::FileCheck::usable},
        {"read-only for all", "@/p1", 0444, 0555, me, me, plat::FileCheck::usable},
        {"file writable by all", "@/p1", 0666, 0755, me, me, plat::FileCheck::others_can_write},
        {"file writable by the group", "@/p1", 0664, 0755, me, me, plat::FileCheck::others_can_write},
        {"directory writable by all", "@/p1", 0644, 0777, me, me, plat::FileCheck::directory_others_can_write},
        {"sticky directory like /tmp", "@/p1", 0644, 01777, me, me, plat::FileCheck::directory_others_can_write},
        {"directory writable by the group", "@/p1", 0644, 0775, me, me, plat::FileCheck::directory_others_can_write},
        {"the current directory, writable by all", "@/cwd", 0644, 0777, me, me,
         plat::FileCheck::directory_others_can_write},
        {"file of another user", "@/p1", 0644, 0755, stranger, me, plat::FileCheck::other_owner},
        {"directory of another user", "@/p1", 0644, 0755, me, stranger, plat::FileCheck::directory_other_owner},
    };
    for (const Case& c : cases) {
        const bool needs_root = c.file_owner != me || c.dir_owner != me;
        if (needs_root && me != 0) continue;  // only root can give files away
        fresh_pc();
        separate_dirs();
        sim::set_env("PATH", at("@/p1").c_str());
        const std::string dir = at(c.where);
        const std::string first = dir + "/VOLTALLY.CFG";
        make_file(first);
        make_file(at("@/prog/VOLTALLY.CFG"));
        ASSERT_EQ(chown(first.c_str(), c.file_owner, static_cast<gid_t>(-1)), 0) << c.label;
        ASSERT_EQ(chown(dir.c_str(), c.dir_owner, static_cast<gid_t>(-1)), 0) << c.label;
        ASSERT_EQ(chmod(first.c_str(), static_cast<mode_t>(c.file_mode)), 0) << c.label;
        ASSERT_EQ(chmod(dir.c_str(), static_cast<mode_t>(c.dir_mode)), 0) << c.label;
        EXPECT_EQ(plat::check_file(first.c_str(), true), c.check) << c.label;
        EXPECT_EQ(plat::check_file(first.c_str(), false), plat::FileCheck::usable) << c.label;
        const bool trusted = c.check == plat::FileCheck::usable;
        const shell::Found found = shell::find_on_search_path("VOLTALLY.CFG");
        EXPECT_EQ(found.position, trusted ? (dir == at("@/cwd") ? 1 : 2) : 3) << c.label;
        EXPECT_EQ(std::string(found.path), trusted ? first : at("@/prog/VOLTALLY.CFG")) << c.label;
        EXPECT_EQ(found.skipped_check, c.check) << c.label;
        EXPECT_EQ(std::string(found.skipped_path), trusted ? "" : first) << c.label;
        chmod(dir.c_str(), 0755);
    }
}

// Each directory is asked once however often the list names it, a trailing "/" aside;
// only a program, which the current directory never gives, is looked for in a PATH
// directory that is the current one.
TEST(SearchPath, DirectoryNamedTwiceIsAskedOnce) {
    fresh_pc();
    separate_dirs();
    sim::set_env("PATH", at("@/p1:@/p2:@/p1:@/cwd:@/p1/:@/prog/:rel:rel").c_str());
    make_file(at("@/cwd/DIRPILOT.COM"));
    make_file(at("@/p2/VOLTALLY.CFG"));
    EXPECT_EQ(shell::find_on_search_path("VOLTALLY.CFG").position, 3);
    ASSERT_EQ(shell::launcher.search_list_count, 10);
    struct Expected { bool earlier, after_first; };
    const Expected expected[] = {
        {false, false}, {false, false}, {false, false}, {true, true},  {true, false},
        {true, true},   {false, false}, {false, false}, {true, true},  {true, true},
    };
    for (int k = 0; k < 10; ++k) {
        const shell::SearchElement& element = shell::launcher.elements[k];
        EXPECT_EQ(element.repeats_earlier, expected[k].earlier) << "position " << k + 1;
        EXPECT_EQ(element.repeats_after_first, expected[k].after_first) << "position " << k + 1;
    }
    // The file is asked for in the current directory, position 1; the program in the
    // PATH directory that names it, position 5.
    EXPECT_EQ(shell::find_on_search_path("DIRPILOT.COM").position, 1);
    const shell::Found program = shell::find_on_search_path("DIRPILOT.COM", shell::Look::program);
    EXPECT_EQ(program.position, 5);
    EXPECT_EQ(std::string(program.path), at("@/cwd/DIRPILOT.COM"));
}

TEST(SearchPath, LongPathIsCutBetweenDirectories) {
    fresh_pc();
    separate_dirs();
    std::string path = at("@/p1");
    for (int i = 0; i < 3000; ++i) path += at(":@/none/directory/number/") + std::to_string(i);
    path += at(":@/p2");
    sim::set_env("PATH", path.c_str());
    make_file(at("@/p2/LATE.COM"));
    make_file(at("@/p1/EARLY.COM"));
    make_file(at("@/prog/OWN.COM"));

    EXPECT_EQ(shell::find_on_search_path("EARLY.COM").position, 2);
    // The directories past the cut are not searched, but the program's still is,
    // right after the last directory that fitted whole.
    EXPECT_EQ(shell::find_on_search_path("LATE.COM").position, 0);
    const shell::Found own = shell::find_on_search_path("OWN.COM");
    EXPECT_GT(own.position, 3);
    EXPECT_LT(own.position, 3003);
    EXPECT_EQ(std::string(own.path), at("@/prog/OWN.COM"));

    // Many short elements fill the list's element table before its text: the cut comes
    // there, and the program's directory is still the last element.
    fresh_pc();
    separate_dirs();
    sim::set_env("PATH", (std::string(6000, ':') + at("@/p2")).c_str());
    make_file(at("@/p2/LATE.COM"));
    make_file(at("@/prog/OWN.COM"));
    EXPECT_EQ(shell::find_on_search_path("LATE.COM").position, 0);
    EXPECT_EQ(shell::find_on_search_path("OWN.COM").position, shell::SEARCH_LIST_ELEMENTS);
    EXPECT_EQ(shell::launcher.search_list_count, shell::SEARCH_LIST_ELEMENTS);
}

TEST(SearchPath, ListIsBuiltOnceAndKept) {
    fresh_pc();
    separate_dirs();
    EXPECT_EQ(shell::find_on_search_path("DIRPILOT.COM").position, 0);

    // Neither a new current directory nor a new PATH changes where it looks.
    make_file(at("@/other/DIRPILOT.COM"));
    sim::set_current_dir(at("@/other"));
    sim::set_env("PATH", at("@/other").c_str());
    EXPECT_EQ(shell::find_on_search_path("DIRPILOT.COM").position, 0);
    make_file(at("@/cwd/DIRPILOT.COM"));
    EXPECT_EQ(std::string(shell::find_on_search_path("DIRPILOT.COM").path), at("@/cwd/DIRPILOT.COM"));

    // A new start-up builds it again.
    shell::forget_search_list();
    fs::remove(at("@/cwd/DIRPILOT.COM"));
    const shell::Found again = shell::find_on_search_path("DIRPILOT.COM");
    EXPECT_EQ(again.position, 1);
    EXPECT_EQ(std::string(again.path), at("@/other/DIRPILOT.COM"));
}

namespace {

// The default companion (a name set by an earlier run in this process stays), and
// two drives, C and D, in the range.
void two_drives() {
    base::apply_setting(2001, 0, "DIRPILOT.COM");
    sim::set_logical_drives(4);
    sim::set_drive('C', sim::disk(8, 512, 1000, 300));
    sim::set_drive('D', sim::disk(8, 512, 2000, 700));
}

int queries_after_start() {
    fresh_pc();
    two_drives();
    sim::push_key('d');
    run_until_idle({});
    return sim::free_space_queries('D');
}

}  // namespace

TEST(LaunchCompanion, NotPresentShowsTheNameAndRunsNothing) {
    const int baseline = queries_after_start();
    for (int key : {ENTER, -F4}) {
        fresh_pc();
        two_drives();
        sim::push_key('d');
        if (key < 0)
            sim::push_scan(-key);
        else
            sim::push_key(key);
        run_until_idle({});  // the message box waits for its key
        const std::string screen = sim::screen_text();
        EXPECT_NE(screen.find(" DIRPILOT.COM not present "), std::string::npos) << key << "\n" << screen;
        EXPECT_TRUE(sim::commands().empty()) << key;
        EXPECT_EQ(sim::free_space_queries('D'), baseline) << key;
        EXPECT_EQ(base::run.help_context, 7) << key;
        EXPECT_FALSE(sim::beeps().empty()) << key;
    }
}

TEST(LaunchCompanion, NotPresentNamesTheConfiguredCompanion) {
    fresh_pc();
    two_drives();
    program_test::write_config({"2001=fm"});
    sim::push_key(ENTER);
    run_until_idle({});
    // Upper-cased and written over the blanks, which stay: the text keeps its length.
    const std::string screen = sim::screen_text();
    EXPECT_NE(screen.find(" FM           not present "), std::string::npos) << screen;
    EXPECT_TRUE(sim::commands().empty());
}

TEST(LaunchCompanion, RunsOnTheSelectedDriveAndRereadsTheDrives) {
    struct Case { int key; const char* path; const char* file; const char* program; };
    const Case cases[] = {
        {ENTER, nullptr, "@/DIRPILOT.COM", "@/VOLTALLY.EXE"},              // current directory
        {-F4, nullptr, "@/DIRPILOT.COM", "@/VOLTALLY.EXE"},
        {ENTER, "@/bin", "@/bin/dirpilot.com", "@/VOLTALLY.EXE"},          // on PATH
        {-F4, "/usr/bin:@/bin", "@/bin/DIRPILOT.COM", "@/VOLTALLY.EXE"},
        // Only in the program's directory: the search finds it, so the command runs,
        // and the shell answers for itself.
        {ENTER, nullptr, "@/prog/DIRPILOT.COM", "@/prog/VOLTALLY.EXE"},
    };
    const int baseline = queries_after_start();
    for (const Case& c : cases) {
        const std::string label = std::string(c.file) + (c.key == ENTER ? " Enter" : " F4");
        fresh_pc();
        two_drives();
        sim::set_program_path(at(c.program));
        if (c.path != nullptr) sim::set_env("PATH", at(c.path).c_str());
        make_file(at(c.file));
        // A failing companion changes nothing: its status is not looked at.
        sim::set_command_status(127);
        sim::push_key('d');
        if (c.key < 0)
            sim::push_scan(-c.key);
        else
            sim::push_key(c.key);
        run_until_idle({});

        ASSERT_EQ(sim::commands().size(), 1u) << label << "\n" << sim::screen_text();
        EXPECT_EQ(sim::commands()[0].command_line, "DIRPILOT.COM") << label;
        EXPECT_EQ(sim::commands()[0].drive, 3) << label;  // D
        EXPECT_EQ(plat::current_drive(), 3) << label;   // and it stays current
        EXPECT_EQ(sim::free_space_queries('D'), baseline + 1) << label;

        // Blink on for the companion, off again afterwards.
        const std::vector<bool>& blink = sim::blink_changes();
        ASSERT_GE(blink.size(), 2u) << label;
        EXPECT_TRUE(blink[blink.size() - 2]) << label;
        EXPECT_FALSE(blink.back()) << label;
        EXPECT_FALSE(sim::blink_state()) << label;

        // The screen was cleared for the companion; the summary is back.
        EXPECT_FALSE(summary::screen.redraw_pending) << label;
        EXPECT_NE(sim::row_text(24).find("VOLTALLY Version 1.32"), std::string::npos)
            << label << "\n" << sim::screen_text();
        EXPECT_NE(sim::row_text(25).find("DIRPILOT"), std::string::npos) << label;
        EXPECT_NE(sim::row_text(22).find("DRIVE D"), std::string::npos)
            << label << "\n" << sim::screen_text();
    }
}

TEST(LaunchCompanion, NameWithoutExtensionRunsAsConfigured) {
    fresh_pc();
    two_drives();
    program_test::write_config({"2001=fm"});
    fs::create_directories(at("@/bin"));
    sim::set_env("PATH", at("@/bin").c_str());
    make_file(at("@/bin/fm.sh"));
    make_file(at("@/bin/fm"));
    sim::push_key(ENTER);
    run_until_idle({});
    ASSERT_EQ(sim::commands().size(), 1u);
    // Linux program names are case-sensitive: the program found is run, its name as
    // configured its one argument, while the screen texts show it upper-cased.
    EXPECT_EQ(sim::commands()[0].command_line, "fm");
    EXPECT_EQ(sim::commands()[0].path, at("@/bin/fm"));
    EXPECT_EQ(sim::commands()[0].drive, 2);  // C, the first shown drive
    EXPECT_STREQ(base::settings.companion_name, "FM");
}

// A configuration in the current directory (an unpacked archive, a cloned repository)
// cannot make Enter run a program from there: the companion is a program name looked
// for along PATH and in the program's directory only, never a path or a command line.
// Its other keys still apply.
TEST(LaunchCompanion, ConfigurationInTheCurrentDirectoryCannotRunCodeFromIt) {
    const char* const names[] = {"./x", "x;id", "x id", "$(id)", "`id`", "x|id", "x&", "../cwd/x", "x"};
    for (const char* name : names) {
        // The notice names it upper-cased over the blanks of its template.
        std::string shown = " ";
        for (const char* c = name; *c != '\0'; ++c) shown += static_cast<char>(std::toupper(*c));
        shown.resize(14, ' ');
        shown += "not present ";
        fresh_pc();
        two_drives();
        separate_dirs();
        fs::create_directories(at("@/p1"));
        sim::set_env("PATH", at("@/p1:.:cwd").c_str());
        make_file(at("@/cwd/x"));
        make_file(at("@/cwd/x;id"));
        make_file(at("@/cwd/cwd/x"));
        std::ofstream(at("@/cwd/VOLTALLY.CFG"), std::ios::binary)
            << "2001=" << name << "\r\n3001=4\r\n";
        sim::push_key(ENTER);
        run_until_idle({});
        const std::string screen = sim::screen_text();
        EXPECT_NE(screen.find(shown), std::string::npos) << name << "\n" << screen;
        EXPECT_TRUE(sim::commands().empty()) << name;
        EXPECT_EQ(base::settings.sort_order, 4) << name << ": the file's other keys apply";
    }
    // The same name in the program's directory or on PATH is the program run.
    for (const char* where : {"@/prog/x", "@/p1/x"}) {
        fresh_pc();
        two_drives();
        separate_dirs();
        fs::create_directories(at("@/p1"));
        sim::set_env("PATH", at("@/p1").c_str());
        make_file(at("@/cwd/x"));
        make_file(at(where));
        std::ofstream(at("@/cwd/VOLTALLY.CFG"), std::ios::binary) << "2001=x\r\n";
        sim::push_key(ENTER);
        run_until_idle({});
        ASSERT_EQ(sim::commands().size(), 1u) << where << "\n" << sim::screen_text();
        EXPECT_EQ(sim::commands()[0].path, at(where));
        EXPECT_EQ(sim::commands()[0].command_line, "x");
    }
}

TEST(LaunchCompanion, ExecThatFailsShowsItsReason) {
    fresh_pc();
    two_drives();
    make_file(at("@/DIRPILOT.COM"));
    sim::set_exec_failure("Exec format error");
    sim::push_key(ENTER);
    run_until_idle({});  // the notice waits for its key
    const std::string screen = sim::screen_text();
    EXPECT_NE(screen.find(" DIRPILOT.COM cannot be started: "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" Exec format error "), std::string::npos) << screen;
    EXPECT_TRUE(sim::commands().empty());
}

TEST(LaunchCompanion, WithNoDriveShownTheCurrentDriveStays) {
    fresh_pc();
    base::apply_setting(2001, 0, "DIRPILOT.COM");
    sim::set_logical_drives(4);
    sim::set_current_drive(0);  // A, outside the range C..D, where no drive answers
    make_file(at("@/DIRPILOT.COM"));
    sim::push_key(ENTER);
    run_until_idle({});
    EXPECT_EQ(summary::screen.selected_drive, 0);
    ASSERT_EQ(sim::commands().size(), 1u);
    EXPECT_EQ(sim::commands()[0].drive, 0);
}
