// Help in a real terminal: F1 on the summary, paging, a section jump and the summary
// back as it was; a program without its help file; and an installed copy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "harness.h"

namespace {

// The terminal name matches the default in Options, so the bytes are those the program's own TERM
// describes. If tput fails the string is empty and sending it does nothing.
std::string key(const std::string& capability) {
    return e2e::shell_output("tput -T xterm-256color " + capability);
}

// Rows 2 to 25 as text and colours: row 1 holds the running clock.
std::string below_clock(const e2e::Terminal& t) {
    // Builds one string, so that two screens compare with ==. A cell with foreground 7 on
    // background 4 in reverse adds "7/4r ", one in default colours "-1/-1 "; bold, underline and
    // blink are not compared.
    std::string out;
    for (int row = 2; row <= 25; ++row) {
        out += t.row(row) + "\n";
        for (int column = 1; column <= 80; ++column) {
            const e2e::Cell c = t.cell(column, row);
            out += std::to_string(c.fg) + "/" + std::to_string(c.bg) + (c.reverse ? "r" : "") + " ";
        }
        out += "\n";
    }
    return out;
}

// Rows are joined with newlines, so text that runs over a row's end is not found.
bool on_screen(const e2e::Terminal& t, const std::string& text) {
    return t.screen().find(text) != std::string::npos;
}

// Waits for the summary with drive C selected and help offered on the key line.
void wait_summary(e2e::Terminal& t) {
    // A failed ASSERT in a helper returns from the helper only; the calling test is marked failed
    // but goes on.
    ASSERT_TRUE(t.wait_row(25, "F1►Help│F2►Range")) << t.screen();
    ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
}

TEST(HelpInTerminal, F1PagesJumpsAndGivesTheSummaryBack) {
    const std::string dir = e2e::temp_dir();
    e2e::Options options;
    options.drives = "C=" + e2e::temp_dir() + ";D=" + e2e::temp_dir();
    options.directory = dir;
    options.program = e2e::link_program(dir);
    e2e::Terminal t(options);
    wait_summary(t);
    // Lets late drawing finish, or the snapshot would hold a half-drawn screen that the comparison
    // after Esc could never match.
    t.settle(200);
    const std::string summary = below_clock(t);

    // Output arrives in pieces: each step waits for everything it checks at once.
    auto shows = [&](std::initializer_list<const char*> texts) {
        // The page number and the text of the page must be visible together, so a half-drawn page
        // does not pass.
        return t.wait_for([&] {
            for (const char* text : texts)
                if (!on_screen(t, text)) return false;
            return true;
        });
    };
    t.send(key("kf1"));
    ASSERT_TRUE(shows({"Help Section 3 ═► The summary screen", "MORE - PAGE  1/3", "F1►HelpIndex│"}))
        << t.screen();

    t.send(key("knp"));
    EXPECT_TRUE(shows({"MORE - PAGE  2/3", "Sort orders"})) << t.screen();

    // A digit jumps to that section from any page: page 2 of section 3 gives way to page 1 of
    // section 6.
    t.send("6");
    EXPECT_TRUE(shows({"Help Section 6 ═► Extended drive information", "MORE - PAGE  1/2"})) << t.screen();

    // Inside the help F1 leads to the index, while from the summary it opened section 3.
    t.send(key("kf1"));
    EXPECT_TRUE(t.wait_for([&] { return on_screen(t, "Help Section 0 ═► Help index"); })) << t.screen();

    // Esc closes the help, not the program. Colours must return as well as text, since the
    // snapshot holds both.
    t.send("\033");
    EXPECT_TRUE(t.wait_for([&] { return below_clock(t) == summary; }, 5000)) << t.screen();
    // The summary takes its keys again: D is selected.
    t.send("d");
    EXPECT_TRUE(t.wait_row(22, "DRIVE D")) << t.screen();
    t.send("\033");
    // The raw wait status 0 means a normal exit with code 0; a signal or a time-out would differ.
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(HelpInTerminal, WithoutTheHelpFileTheStartSaysSoAndF1DoesNothing) {
    const std::string dir = e2e::temp_dir();
    const std::string program = dir + "/voltally";
    // Links the program alone, because link_program would also put the help file beside it.
    ASSERT_EQ(symlink(VOLTALLY_BINARY, program.c_str()), 0);
    e2e::Options options;
    options.drives = "C=" + e2e::temp_dir();
    options.directory = dir;
    options.program = program;
    e2e::Terminal t(options);
    // The path in the message is that of the link's directory, which shows that the program looks
    // beside the name it was started by.
    ASSERT_TRUE(t.wait_for([&] {
        return on_screen(t, dir + "/VOLTALLY.HLP not present!") && on_screen(t, "Help WILL NOT be available.");
    })) << t.screen();
    t.send(" ");
    ASSERT_TRUE(t.wait_row(25, "F2►Range│F3►Store")) << t.screen();
    // The search would also match F10 to F12, so none of those may stand on the key line either.
    EXPECT_EQ(t.row(25).find("F1"), std::string::npos) << t.row(25);
    t.settle(200);
    const std::string summary = below_clock(t);
    t.send(key("kf1"));
    // There is no change to wait for, so the key gets a fixed time; comparing at once could pass
    // before the program had read it.
    t.settle(500);
    EXPECT_EQ(below_clock(t), summary);
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(HelpInTerminal, AnInstalledCopyFindsItsHelp) {
    const std::string prefix = e2e::temp_dir();
    // The paths are quoted for the shell, so a build directory with spaces works.
    const std::string command = std::string("'") + VOLTALLY_CMAKE + "' --install '" + VOLTALLY_BUILD_DIR +
                                "' --prefix '" + prefix + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    struct stat st;
    for (const char* file : {"/bin/voltally", "/share/voltally/VOLTALLY.HLP", "/share/man/man1/voltally.1",
                             "/share/doc/voltally/VOLTALLY.CFG", "/share/doc/voltally/LICENSE"})
        EXPECT_EQ(stat((prefix + file).c_str(), &st), 0) << file;
    ASSERT_NE(access((prefix + "/bin/voltally").c_str(), X_OK), -1);
    // With no copy in bin, the help shown below has to come from elsewhere.
    EXPECT_NE(stat((prefix + "/bin/VOLTALLY.HLP").c_str(), &st), 0) << "help is not beside the program";

    e2e::Options options;
    options.drives = "C=" + e2e::temp_dir();
    // A separate empty working directory, so that the help cannot be picked up from there.
    options.directory = e2e::temp_dir();
    options.program = prefix + "/bin/voltally";
    e2e::Terminal t(options);
    wait_summary(t);
    t.send(key("kf1"));
    EXPECT_TRUE(t.wait_for([&] { return on_screen(t, "Help Section 3 ═► The summary screen"); }))
        << t.screen();
    t.send("\033");
    // The key line with F1 shows that the first Esc only left the help; the second ends the
    // program.
    EXPECT_TRUE(t.wait_row(25, "F1►Help│F2►Range")) << t.screen();
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
