// F1 in the whole program: each screen's section, the screen left as it was, and a
// program that finds no help file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/run_state.h"
#include "help_fixture.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "support/program.h"

namespace {

using help_fixture::ascii;
using help_fixture::at;
using help_fixture::run_with;
using help_fixture::same;
using help_fixture::scan;
using help_fixture::Viewing;

// C and D get different figures, so a screen about one cannot pass for the other. In the drive
// numbers used by the tests below D is 4, the count set here.
void two_drives() {
    sim::set_logical_drives(4);
    sim::set_drive('C', sim::disk(8, 512, 488281, 244140));
    sim::set_drive('D', sim::disk(4, 512, 244140, 2441));
}

// Searches row by row, so a text that runs over two rows is not found, and an empty Shot shows
// nothing.
bool shows(const help_fixture::Shot& s, const std::string& text) {
    for (const std::string& row : s.rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// before[i] is the screen on which key i was read, so the effect of key i is seen in before[i +
// 1]: F1 is key 1, and the summary's section appears in before[2]. The last key's effect is in
// after.
TEST(ProgramHelp, F1OnTheSummaryOpensItsSectionAndGivesTheScreenBack) {
    program_test::fresh_pc();
    two_drives();
    // 'd' selects D; F1, three keys inside the viewer, Esc; the summary waits again.
    const Viewing run = run_with({ascii('d'), scan(plat::SCAN_F1), ascii('0'), scan(plat::SCAN_CTRL_PGDN),
                                  ascii(27)},
                                 [] { program_test::run_program({}); });
    // The program itself never ends here: it goes back to waiting on the summary, where the keys
    // run out. Had it returned, the screens below would mean something else.
    ASSERT_TRUE(run.still_open);
    // Taken after 'd' and not from before[0], since the selection has moved to D and the viewer
    // has to give back that state.
    const help_fixture::Shot& summary = run.before[1];
    EXPECT_EQ(at(summary, 25, 1, 8), "F1►Help│");
    EXPECT_TRUE(shows(run.before[2], "Help Section 3 ═► The summary screen"));
    EXPECT_TRUE(shows(run.before[3], "Help Section 0 ═► Index"));
    EXPECT_TRUE(shows(run.before[4], "Help Section 1 ═► About"));
    EXPECT_TRUE(same(run.after, summary));
    // The viewer went on to sections 0 and 1, but the context is still the summary's.
    EXPECT_EQ(base::run.help_context, 3);
}

TEST(ProgramHelp, F1InsideTheStoreNoticeAndTheCompanionNotice) {
    struct Case { const char* name; help_fixture::Key key; const char* notice; const char* section; };
    const Case cases[] = {
        {"F3", scan(plat::SCAN_F3), "Screen data appended", "Help Section 5 ═► Storing the screen"},
        {"Enter", ascii(13), "DIRPILOT.COM not present", "Help Section 7 ═► The companion program"},
    };
    // Each case starts from a fresh PC, because the run before it left its program waiting in the
    // middle of things.
    for (const Case& c : cases) {
        program_test::fresh_pc();
        two_drives();
        // The keys are the one that raises the notice, F1, Esc for the viewer and 'x' for the
        // notice, so before[1] and before[3] are the notice without and with a visit to help in
        // between.
        const Viewing run = run_with({c.key, scan(plat::SCAN_F1), ascii(27), ascii('x')},
                                     [] { program_test::run_program({}); });
        ASSERT_TRUE(run.still_open) << c.name;
        EXPECT_TRUE(shows(run.before[1], c.notice)) << c.name;
        EXPECT_TRUE(shows(run.before[2], c.section)) << c.name;
        // Esc closed the viewer, not the notice; 'x' then closed the notice.
        EXPECT_TRUE(same(run.before[3], run.before[1])) << c.name;
        EXPECT_FALSE(shows(run.after, c.notice)) << c.name;
        // Closing the notice gives back the summary of before[0], which shows that the two saved
        // screens were put back in the right order.
        EXPECT_TRUE(same(run.after, run.before[0])) << c.name;
    }
}

TEST(ProgramHelp, F1InsideTheRangeEditorKeepsTheEditGoing) {
    program_test::fresh_pc();
    two_drives();
    // F2, overtype D over C, F1 in the editor, Esc out of help, then Enter accepts D-D.
    const Viewing run = run_with({scan(plat::SCAN_F2), ascii('d'), scan(plat::SCAN_F1), ascii(27), ascii(13)},
                                 [] { program_test::run_program({}); });
    // Enter accepted the range and led back to the summary, where the program waits for more.
    ASSERT_TRUE(run.still_open);
    EXPECT_TRUE(shows(run.before[1], "Edit the selected DRIVE RANGE"));
    EXPECT_TRUE(shows(run.before[3], "Help Section 4 ═► The drive range"));
    // Back in the editor as it was, with its own cursor.
    EXPECT_TRUE(same(run.before[4], run.before[2]));
    // The editor shows the letter as it was typed, a small d over the C, and the D behind it
    // untouched. Accepting it gives drive 4 at both ends, so the case of the letter does not
    // matter.
    EXPECT_EQ(at(run.before[4], 12, 41, 43), "d-D");
    EXPECT_EQ(base::run.range_start, 4);
    EXPECT_EQ(base::run.range_end, 4);
}

TEST(ProgramHelp, F1InsideTheExtendedWindow) {
    program_test::fresh_pc();
    two_drives();
    // The first Esc closes the viewer, the second the extended window. Had one Esc closed both,
    // before[3] would be the summary and not the window.
    const Viewing run = run_with({scan(plat::SCAN_F10), scan(plat::SCAN_F1), ascii(27), ascii(27)},
                                 [] { program_test::run_program({}); });
    ASSERT_TRUE(run.still_open);
    EXPECT_TRUE(shows(run.before[1], "Drive C Extended Information"));
    EXPECT_TRUE(shows(run.before[2], "Help Section 6 ═► Extended information"));
    EXPECT_TRUE(same(run.before[3], run.before[1]));
    EXPECT_EQ(base::run.help_context, 3);  // the summary's again
}

TEST(ProgramHelp, WithoutAHelpFileTheStartSaysSoOnceAndF1DoesNothing) {
    program_test::fresh_pc();
    program_test::give_help_file(false);
    two_drives();
    // The blank dismisses the notice at the start. 'd' is queued so that a screen is recorded
    // after F1: before[2] is what F1 left.
    const Viewing run = run_with({ascii(' '), scan(plat::SCAN_F1), ascii('d')},
                                 [] { program_test::run_program({}); });
    ASSERT_TRUE(run.still_open);
    const std::string path = sim::temp_dir() + "/VOLTALLY.HLP";
    EXPECT_TRUE(shows(run.before[0], " " + path + " not present! ")) << run.before[0].rows[20];
    EXPECT_TRUE(shows(run.before[0], " Help WILL NOT be available."));
    // The summary offers no help, and F1 leaves it as it was.
    EXPECT_EQ(at(run.before[1], 25, 1, 9), "F2►Range│");
    EXPECT_TRUE(shows(run.before[1], "Sort(DR)"));
    EXPECT_TRUE(same(run.before[2], run.before[1]));
    EXPECT_EQ(base::run.help_state, 0);
    // The one beep belongs to the notice; F1 without help makes no sound.
    EXPECT_EQ(sim::beeps().size(), 1u);
}

TEST(ProgramHelp, UnattendedRunWithoutHelpFileStoresWithoutANotice) {
    program_test::fresh_pc();
    program_test::give_help_file(false);
    two_drives();
    // No key is queued, so a notice that waited would end the run with Starved instead of the
    // return value 0.
    EXPECT_EQ(program_test::run_program({"/A"}), 0);
    EXPECT_TRUE(sim::beeps().empty());
    EXPECT_EQ(base::run.help_state, 0);
}

}  // namespace

// Section characters go on with letters after 9, so A is section 10 and the trend's B is section
// 11.
TEST(ProgramHelp, F1InsideTheTrendWindowOpensTheTrendSection) {
    program_test::fresh_pc();
    two_drives();
    // The shipped help file, which has the trend's section.
    std::ifstream shipped(std::string(VOLTALLY_SOURCE_DIR) + "/data/VOLTALLY.HLP", std::ios::binary);
    // Opening the stream empties any file already there, so the program finds the shipped text and
    // nothing of the fixture's.
    std::ofstream(sim::temp_dir() + "/VOLTALLY.HLP", std::ios::binary) << shipped.rdbuf();
    const Viewing run = run_with({scan(plat::SCAN_F6), scan(plat::SCAN_F1), ascii(27), ascii(27)},
                                 [] { program_test::run_program({}); });
    ASSERT_TRUE(run.still_open);
    EXPECT_TRUE(shows(run.before[1], "Drive C Trend"));
    EXPECT_TRUE(shows(run.before[2], "Help Section B ═► The trend"));
    EXPECT_TRUE(same(run.before[3], run.before[1]));
    // The second Esc closed the trend window itself, and the context below is the summary's again.
    EXPECT_FALSE(shows(run.after, "Drive C Trend"));
    EXPECT_EQ(base::run.help_context, 3);
}
