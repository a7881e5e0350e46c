// The companion program: the search along the current directory, PATH and the
// program's directory, and the launch from Enter and F4 on the selected drive.
#include <gtest/gtest.h>

#include <cstring>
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
        // Names compare without case; found_path holds the name as searched.
        {"@/p1", {"@/p1/dirpilot.com"}, {}, "DIRPILOT.COM", 2, "@/p1/DIRPILOT.COM"},
        // A name without "." is searched with any extension, or none.
        {"@/p1", {"@/p1/fm.sh"}, {}, "FM", 2, "@/p1/FM.*"},
        {"@/p1", {"@/prog/FM"}, {}, "FM", 3, "@/prog/FM.*"},
        {"@/p1", {"@/p1/FMX.SH", "@/cwd/FM.D/x"}, {}, "FM", 0, "FM"},
        {nullptr, {}, {}, "FM", 0, "FM"},
        // One directory under two names is looked through once; positions still count.
        {"@/p1:@/link:@/p2", {"@/p2/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 4, "@/p2/DIRPILOT.COM"},
        {"@/p1:@/link:@/p2", {"@/p1/dirpilot.com"}, {}, "DIRPILOT.COM", 2, "@/p1/DIRPILOT.COM"},
        {"@/link:@/p1", {"@/p1/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 2, "@/link/DIRPILOT.COM"},
        {"@/p1:@/p1/", {"@/prog/DIRPILOT.COM"}, {}, "DIRPILOT.COM", 4, "@/prog/DIRPILOT.COM"},
        // The exact spelling wins over other spellings in the same directory.
        {"@/p1", {"@/p1/DIRPILOT.COM", "@/p1/dirpilot.com"}, {}, "DIRPILOT.COM", 2,
         "@/p1/DIRPILOT.COM"},
    };
    for (const SearchCase& c : cases) {
        const std::string label = std::string(c.name) + " with PATH " + (c.path ? c.path : "unset");
        fresh_pc();
        separate_dirs();
        if (c.path != nullptr) sim::set_env("PATH", at(c.path).c_str());
        for (const char* file : c.files) make_file(at(file));
        for (const char* dir : c.dirs) fs::create_directories(at(dir));
        fs::create_directory_symlink(at("@/p1"), at("@/link"));
        EXPECT_EQ(shell::find_on_search_path(c.name), c.position) << label;
        EXPECT_EQ(std::string(shell::launcher.found_path), at(c.found)) << label;
    }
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

    EXPECT_EQ(shell::find_on_search_path("EARLY.COM"), 2);
    // The directories past the cut are not searched, but the program's still is,
    // right after the last directory that fitted whole.
    EXPECT_EQ(shell::find_on_search_path("LATE.COM"), 0);
    const int own = shell::find_on_search_path("OWN.COM");
    EXPECT_GT(own, 3);
    EXPECT_LT(own, 3003);
    EXPECT_EQ(std::string(shell::launcher.found_path), at("@/prog/OWN.COM"));
}

TEST(SearchPath, ListIsBuiltOnceAndKept) {
    fresh_pc();
    separate_dirs();
    EXPECT_EQ(shell::find_on_search_path("DIRPILOT.COM"), 0);

    // Neither a new current directory nor a new PATH changes where it looks.
    make_file(at("@/other/DIRPILOT.COM"));
    sim::set_current_dir(at("@/other"));
    sim::set_env("PATH", at("@/other").c_str());
    EXPECT_EQ(shell::find_on_search_path("DIRPILOT.COM"), 0);
    make_file(at("@/cwd/DIRPILOT.COM"));
    EXPECT_EQ(shell::find_on_search_path("DIRPILOT.COM"), 1);
    EXPECT_EQ(std::string(shell::launcher.found_path), at("@/cwd/DIRPILOT.COM"));

    // A new start-up builds it again.
    shell::forget_search_list();
    fs::remove(at("@/cwd/DIRPILOT.COM"));
    EXPECT_EQ(shell::find_on_search_path("DIRPILOT.COM"), 1);
    EXPECT_EQ(std::string(shell::launcher.found_path), at("@/other/DIRPILOT.COM"));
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
    sim::push_key(ENTER);
    run_until_idle({});
    ASSERT_EQ(sim::commands().size(), 1u);
    // Linux command names are case-sensitive: the shell gets the name as configured,
    // while the screen texts show it upper-cased.
    EXPECT_EQ(sim::commands()[0].command_line, "fm");
    EXPECT_EQ(sim::commands()[0].drive, 2);  // C, the first shown drive
    EXPECT_STREQ(base::settings.companion_name, "FM");
    EXPECT_EQ(std::string(shell::launcher.found_path), at("@/bin/FM.*"));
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
