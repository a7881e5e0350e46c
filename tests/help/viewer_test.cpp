// The help viewer on the simulated PC: its frame, pages, counter, scroll bar, keys,
// notices, the time-out, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "help/viewer.h"
#include "help_fixture.h"
#include "input/keyboard.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "windows/key_help.h"
#include "windows/message.h"
#include "windows/window.h"

namespace {

using help_fixture::ascii;
using help_fixture::at;
using help_fixture::Key;
using help_fixture::lines;
using help_fixture::marker;
using help_fixture::run_with;
using help_fixture::same;
using help_fixture::scan;
using help_fixture::Shot;
using help_fixture::take;
using help_fixture::Viewing;

// Sections 0..7: the index, two short ones, a six-line summary section, a range
// section of three pages, a store section of exactly 20 lines, two of one line.
std::string standard_file() {
    // The marker of section 8 only ends section 7, so the last section is 7, which is where '9'
    // leads in the tests below.
    return marker(0, "Index") + lines(3, "index ") + marker(1, "Program") + lines(2, "program ") +
           marker(2, "Keys") + lines(2, "keys ") + marker(3, "Summary screen") +
           lines(6, "summary ") + marker(4, "Range") + lines(45, "range ") + marker(5, "Store") +
           lines(20, "store ") + marker(6, "Extended") + lines(1, "extended ") +
           marker(7, "Companion") + lines(1, "companion ") + marker(8, "END");
}

// Opens the viewer as F1 would, but directly, so that key 0 is the first key the viewer itself
// reads and before[0] is its opening screen.
Viewing view(const std::vector<Key>& keys) { return run_with(keys, [] { help::show_help(); }); }

// A screen full of different characters and attributes, with a key-help line.
void draw_background() {
    // Neighbouring cells differ in attribute, in character or in both, so a saved screen put back
    // one row or column off is noticed. Cell (1, 1) gets attribute 7 + 1 = 8 and the letter 'a' +
    // 2 = 'c'; the mask keeps attributes below 0x80. Row 25 is left to the key-help line.
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c)
            screen::put_cell(c, r, static_cast<std::uint8_t>((r * 7 + c) & 0x7F),
                          static_cast<std::uint8_t>('a' + (r + c) % 26));
    win::show_key_help("F1-Help F2-Range ESC-Exit");
    // Comes after the loop, which has just written over the clock in row 1.
    screen::force_header_clock();
}

// Gives each test a simulated PC with the standard file opened and a patterned screen to restore.
// The state changed by the tests is global and outlives them, so TearDown puts it back whichever
// way a test ended. A test that needs another file calls open again, which starts over from
// install.
class HelpViewer : public ::testing::Test {
protected:
    void SetUp() override { open(standard_file()); }
    void TearDown() override {
        // run_with takes its hook away itself, but not when body throws something other than
        // Starved.
        sim::set_poll_hook(nullptr);
        win::windows.allocate_save_buffer = std::malloc;
        help::reset_help();
        base::run.unattended_run = false;
    }
    // install resets the PC, so it has to come before the steps that prepare the screen. The
    // background is drawn last, when nothing else will write over it before the test takes its
    // picture.
    void open(const std::string& file) {
        help_fixture::install(file);
        win::window_record detection;
        win::window_op(-7, detection, "", "");
        screen::blink_off();
        help::open_help_file();
        ASSERT_EQ(base::run.help_state, 1);
        draw_background();
    }
};

// Exactly 60 columns wide, the width the tests read back.
const char ONE_PAGE_KEYS[] = "F1►HelpIndex│◄┘/ESC►ExitHelp│[1↔9 A↔Z]/[CTRL─Pu/Pd]►Section│";
// The page keys add 19 columns to the 60 above, which makes 79 and leaves column 80 free for the
// countdown.
const char PAGE_KEYS[] =
    "F1►HelpIndex│◄┘/ESC►ExitHelp│[1↔9 A↔Z]/[CTRL─Pu/Pd]►Section│↑↓PuPdHomeEnd►Page│";

TEST_F(HelpViewer, OpensTheContextSectionCentredOnItsTallestPage) {
    base::run.help_context = 3;
    const Shot background = take();
    const Viewing run = view({ascii(27)});
    ASSERT_FALSE(run.still_open);
    const Shot& s = run.before[0];
    // Six lines: the frame's top on row (20 - 6) / 2 + 2 = 9, the text on rows 10-15.
    EXPECT_EQ(at(s, 8, 1, 80), at(background, 8, 1, 80));
    // The frame spans columns 2 to 78 whatever the title's length: the title is padded with blanks
    // up to its closing "╞" in column 76.
    EXPECT_EQ(at(s, 9, 2, 40), "╒═╡ Help Section 3 ═► Summary screen   ");
    EXPECT_EQ(at(s, 9, 74, 78), "  ╞═╕");
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(at(s, 9 + i, 2, 16), "│ summary " + std::to_string(i) + "    ") << i;
    }
    std::string bottom = "╘";
    // Corner, 75 line characters and corner are the 77 columns from 2 to 78.
    for (int i = 0; i < 75; ++i) bottom += "═";
    EXPECT_EQ(at(s, 16, 2, 78), bottom + "╛");
    // A section of one page: no page counter, no page keys.
    EXPECT_EQ(at(s, 25, 1, 60), ONE_PAGE_KEYS);
    // The title's inside in the highlight, the text bright.
    const win::window_record& text = help::viewer.text_window;
    EXPECT_EQ(text.top, 10);
    // Bit 3 of a text-mode attribute is the intensity of the foreground.
    EXPECT_NE(text.text_attr & 0x08, 0);
    // Columns 4 and 76 hold the two brackets of the title, so its inside runs from 5 to 75. attrs
    // counts columns from 0, hence c - 1.
    for (int c = 5; c <= 75; ++c) EXPECT_EQ(s.attrs[9][c - 1], text.bar_attr) << c;
    EXPECT_EQ(s.attrs[10][3], text.text_attr);
    // The scroll bar of one page over six rows.
    EXPECT_EQ(at(s, 10, 78, 78) + at(s, 11, 78, 78) + at(s, 14, 78, 78) + at(s, 15, 78, 78), "▲▒▒▼");

    // Compares the attributes as well as the text, row 1 with its clock included.
    EXPECT_TRUE(same(run.after, background));
    EXPECT_EQ(base::run.help_context, 3);
}

TEST_F(HelpViewer, PagesWithCounterAndScrollBar) {
    base::run.help_context = 4;  // 45 lines: three pages, the frame on rows 2-23
    const Shot background = take();
    // Each kind of page key is used once or twice, and the third one has nowhere to go: the shots
    // before keys 2 and 3 both show page 3.
    const Viewing run = view({scan(plat::SCAN_PGDN), scan(plat::SCAN_DOWN), scan(plat::SCAN_PGDN),
                          scan(plat::SCAN_UP), scan(plat::SCAN_HOME), scan(plat::SCAN_END),
                          scan(plat::SCAN_PGUP), ascii(13)});
    ASSERT_FALSE(run.still_open);
    struct Step { int page; std::string first_line; };
    const Step steps[] = {{1, "range 1 "}, {2, "range 21 "}, {3, "range 41 "}, {3, "range 41 "},
                          {2, "range 21 "}, {1, "range 1 "}, {3, "range 41 "}, {2, "range 21 "}};
    for (std::size_t i = 0; i < run.before.size(); ++i) {
        const Shot& s = run.before[i];
        const Step& st = steps[i];
        EXPECT_EQ(at(s, 2, 4, 25), "╡ Help Section 4 ═► Ra") << i;
        // The blank at the end of first_line is part of the check: "range 1 " does not match
        // "range 10".
        EXPECT_EQ(at(s, 3, 4, 4 + static_cast<int>(st.first_line.size()) - 1), st.first_line) << i;
        EXPECT_EQ(at(s, 23, 56, 76), "╡ MORE - PAGE  " + std::to_string(st.page) + "/3  ╞") << i;
        EXPECT_EQ(at(s, 25, 1, 79).substr(0, std::string(PAGE_KEYS).size()), PAGE_KEYS) << i;
    }
    // The last page holds five lines; the window below them stays blank.
    EXPECT_EQ(at(run.before[2], 7, 4, 12), "range 45 ");
    // Page 2 filled these rows, so this also shows that turning the page clears what the shorter
    // page does not cover.
    EXPECT_EQ(at(run.before[2], 8, 4, 12), "         ");
    // Down on the last page is the only key here that leads nowhere.
    EXPECT_EQ(sim::beeps().size(), 1u);
    // The scroll bar of page 1, 2 and 3 of 3 over 20 rows: a thumb of 6 rows moving down.
    auto bar = [](const Shot& s) {
        // Column 78 is the right side of the frame; where there is no thumb its "│" shows.
        std::string b;
        for (int r = 3; r <= 22; ++r) b += at(s, r, 78, 78);
        return b;
    };
    // With both arrows the thumb takes seven cells. It starts 0, 20 / 3 = 6 and 40 / 3 = 13 rows
    // down, so on the last page 13 + 7 = 20 ends exactly on the last row.
    EXPECT_EQ(bar(run.before[0]), "▲▒▒▒▒▒▼│││││││││││││");
    EXPECT_EQ(bar(run.before[1]), "││││││▲▒▒▒▒▒▼│││││││");
    EXPECT_EQ(bar(run.before[2]), "│││││││││││││▲▒▒▒▒▒▼");
    EXPECT_TRUE(same(run.after, background));
}

TEST_F(HelpViewer, SectionJumpsRecentreTheFrameAndLeaveTheContext) {
    base::run.help_context = 3;
    const Shot background = take();
    // The nine keys lead to sections 6, 0, 1, 0, 0, 7, 7, 7 and out. Entry i + 1 of steps is what
    // key i brought about.
    const Viewing run = view({ascii('6'), scan(plat::SCAN_F1), scan(plat::SCAN_CTRL_PGDN),
                          scan(plat::SCAN_CTRL_PGUP), scan(plat::SCAN_CTRL_PGUP), ascii('9'),
                          ascii('!'), scan(plat::SCAN_LEFT), ascii(27)});
    ASSERT_FALSE(run.still_open);
    struct Step { int title_row; const char* title; };
    // The title row is (20 - lines) / 2 + 2 in whole numbers, so sections of one and of two lines
    // share row 11: 19 / 2 and 18 / 2 are both 9.
    const Step steps[] = {
        {9, "╡ Help Section 3 ═► Summary screen"},  // six lines
        {11, "╡ Help Section 6 ═► Extended"},       // one line: (20 - 1) / 2 + 2
        {10, "╡ Help Section 0 ═► Index"},          // three lines
        {11, "╡ Help Section 1 ═► Program"},        // two lines
        {10, "╡ Help Section 0 ═► Index"},
        {10, "╡ Help Section 0 ═► Index"},          // Ctrl+PgUp on section 0 beeped
        {11, "╡ Help Section 7 ═► Companion"},      // '9' is beyond the last section
        {11, "╡ Help Section 7 ═► Companion"},      // '!' beeped
        {11, "╡ Help Section 7 ═► Companion"},      // Left did nothing
    };
    for (std::size_t i = 0; i < run.before.size(); ++i) {
        const std::string title = steps[i].title;
        EXPECT_NE(run.before[i].rows[steps[i].title_row].find(title), std::string::npos)
            << i << ": " << run.before[i].rows[steps[i].title_row];
        // Nothing of an earlier, taller frame stays above the new one.
        EXPECT_EQ(run.before[i].rows[steps[i].title_row - 1], background.rows[steps[i].title_row - 1]) << i;
    }
    // Ctrl+PgUp on section 0 and '!' beep; Left does not.
    EXPECT_EQ(sim::beeps().size(), 2u);
    EXPECT_TRUE(same(run.after, background));
    // The viewer was closed in section 7, yet the context is still 3. The second opening below
    // depends on that.
    EXPECT_EQ(base::run.help_context, 3);

    // F1 again on the same screen opens the same section on its first page.
    const Viewing again = view({ascii(27)});
    EXPECT_NE(again.before[0].rows[9].find("Help Section 3"), std::string::npos);
    EXPECT_NE(again.before[0].rows[10].find("summary 1 "), std::string::npos);
}

// The border case of the page size: the twentieth line must not open a second page. The frame is
// at its tallest, with its top on row (20 - 20) / 2 + 2 = 2, the text on rows 3 to 22 and the
// bottom on row 23.
TEST_F(HelpViewer, TwentyLinesAreOnePageWithoutCounter) {
    base::run.help_context = 5;
    const Viewing run = view({scan(plat::SCAN_DOWN), scan(plat::SCAN_PGDN), ascii(27)});
    ASSERT_FALSE(run.still_open);
    const Shot& s = run.before[0];
    EXPECT_EQ(at(s, 2, 4, 23), "╡ Help Section 5 ═► ");
    EXPECT_EQ(at(s, 22, 4, 11), "store 20");
    // Both pieces are 21 columns wide. A counter would stand in the right one and make them
    // differ.
    EXPECT_EQ(at(s, 23, 56, 76), at(s, 23, 3, 23));  // only frame line
    EXPECT_EQ(at(s, 25, 1, 60), ONE_PAGE_KEYS);
    EXPECT_EQ(sim::beeps().size(), 2u);
    // Down and PgDn each beeped and left the page where it was.
    EXPECT_NE(run.before[2].rows[3].find("store 1 "), std::string::npos);
}

TEST_F(HelpViewer, PageCounterOfTwoDigitsAndOfOneHundredPages) {
    // 240 lines make 240 / 20 = 12 pages, 2100 lines would make 105.
    open(marker(0, "Index") + lines(1, "i") + marker(1, "Twelve") + lines(240, "t") +
         marker(2, "Hundred") + lines(2100, "h") + marker(3, "End"));
    base::run.help_context = 1;
    const Viewing twelve = view({scan(plat::SCAN_PGDN), scan(plat::SCAN_PGDN), scan(plat::SCAN_END),
                             ascii(27)});
    // The page stands right-aligned in three columns and the number of pages left-aligned in
    // three, so the counter fills columns 56 to 76 for any of these sizes.
    EXPECT_EQ(at(twelve.before[0], 23, 56, 76), "╡ MORE - PAGE  1/12 ╞");
    EXPECT_EQ(at(twelve.before[2], 23, 56, 76), "╡ MORE - PAGE  3/12 ╞");
    EXPECT_EQ(at(twelve.before[3], 23, 56, 76), "╡ MORE - PAGE 12/12 ╞");
    base::run.help_context = 2;  // 105 pages of text: the first 100 are shown
    const Viewing hundred = view({scan(plat::SCAN_END), scan(plat::SCAN_PGDN), ascii(27)});
    EXPECT_EQ(at(hundred.before[0], 23, 56, 76), "╡ MORE - PAGE  1/100╞");
    EXPECT_EQ(at(hundred.before[1], 23, 56, 76), "╡ MORE - PAGE100/100╞");
    EXPECT_NE(hundred.before[1].rows[3].find("h1981 "), std::string::npos);
    // Three digits on both sides use up the blanks but do not push the frame's corner along.
    EXPECT_EQ(at(hundred.before[1], 23, 77, 78), "═╛");
}

// A "~" in a line starts a screen line of its own, and the frame and the pages count
// screen lines: a section whose only line holds one stands in a frame of two rows, and
// a page of 20 lines whose first line holds one gives its 20th line to the next page.
TEST_F(HelpViewer, TildeBreaksCountAsRowsOfTheFrameAndThePage) {
    // Twenty lines in the file but 21 on the screen, one more than a page holds.
    std::string twenty = "first~second\r\n";
    for (int i = 2; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\r\n";
    open(marker(0, "Index") + lines(1, "i") + marker(1, "One") + "left~right\r\n" + marker(2, "Twenty") +
         twenty + marker(3, "End"));
    base::run.help_context = 1;
    const Viewing one = view({ascii(27)});
    ASSERT_FALSE(one.still_open);
    // Two rows: the frame's top on row (20 - 2) / 2 + 2 = 11, the halves on rows 12 and 13.
    EXPECT_EQ(help::viewer.section.max_lines, 2);
    // The title row comes from the two screen lines; with one line counted the text window would
    // have a single row and "right" no place.
    EXPECT_EQ(at(one.before[0], 11, 2, 24), "╒═╡ Help Section 1 ═► O");
    EXPECT_EQ(at(one.before[0], 12, 2, 11), "│ left    ");
    EXPECT_EQ(at(one.before[0], 13, 2, 11), "│ right   ");
    EXPECT_EQ(at(one.before[0], 14, 2, 3), "╘═");
    EXPECT_EQ(at(one.before[0], 25, 1, 60), ONE_PAGE_KEYS);

    base::run.help_context = 2;
    const Viewing two = view({scan(plat::SCAN_PGDN), ascii(27)});
    ASSERT_FALSE(two.still_open);
    const Shot& first = two.before[0];
    EXPECT_EQ(at(first, 3, 4, 9), "first ");
    EXPECT_EQ(at(first, 4, 4, 10), "second ");
    EXPECT_EQ(at(first, 22, 4, 11), "line 19 ");
    EXPECT_EQ(at(first, 23, 56, 76), "╡ MORE - PAGE  1/2  ╞");
    EXPECT_EQ(at(two.before[1], 3, 4, 11), "line 20 ");
    EXPECT_EQ(at(two.before[1], 23, 56, 76), "╡ MORE - PAGE  2/2  ╞");
}

// Going back from page 100 blanks the column that only three digits use: no digit of
// "100" stays in front of 99, 10 or 9.
TEST_F(HelpViewer, PageCounterBelowOneHundredAfterPageOneHundred) {
    open(marker(0, "Index") + lines(1, "i") + marker(1, "Hundred") + lines(2100, "h") + marker(2, "End"));
    base::run.help_context = 1;
    std::vector<Key> keys = {scan(plat::SCAN_END)};
    // End shows page 100, and 91 steps up lead to 100 - 91 = 9. Shot s therefore shows page 101 -
    // s: shot 2 is page 99, shot 92 page 9.
    for (int i = 0; i < 91; ++i) keys.push_back(scan(plat::SCAN_UP));  // down to page 9
    keys.push_back(ascii(27));
    const Viewing run = view(keys);
    ASSERT_FALSE(run.still_open);
    struct Case { int shot; const char* counter; };
    const Case cases[] = {
        {1, "╡ MORE - PAGE100/100╞"}, {2, "╡ MORE - PAGE 99/100╞"}, {3, "╡ MORE - PAGE 98/100╞"},
        {91, "╡ MORE - PAGE 10/100╞"}, {92, "╡ MORE - PAGE  9/100╞"},
    };
    for (const Case& c : cases) {
        // Stops the test before an index past the recorded shots is used.
        ASSERT_LT(static_cast<std::size_t>(c.shot), run.before.size());
        EXPECT_EQ(at(run.before[c.shot], 23, 56, 76), c.counter) << "shot " << c.shot;
    }
}

// Draws the bar alone, without a viewer or a file; p counts pages from 0. With one row there is
// only "♦", with more the thumb has at least its two arrows. The expected thumb starts p * n /
// pages rows down, rounded down, but at most n - 2, so that both arrows fit: for page 5 of 10 over
// 20 rows that is 10, for page 39 of 40 it is 19, held to 18.
TEST(HelpScrollBar, ThumbForSeveralPageCounts) {
    struct Case { int n, p, pages; const char* bar; };
    const Case cases[] = {
        {1, 0, 1, "♦"},
        {1, 0, 5, "♦"},
        {2, 0, 1, "▲▼"},
        {2, 4, 5, "▲▼"},
        {6, 0, 1, "▲▒▒▒▒▼"},
        {6, 1, 2, "│││▲▒▼"},
        {6, 0, 4, "▲▼││││"},
        {6, 3, 4, "││││▲▼"},
        {20, 0, 3, "▲▒▒▒▒▒▼│││││││││││││"},
        {20, 5, 10, "││││││││││▲▒▼│││││││"},
        {20, 39, 40, "││││││││││││││││││▲▼"},
        {20, 99, 100, "││││││││││││││││││▲▼"},
        {3, 1, 3, "│▲▼"},
    };
    for (const Case& c : cases) {
        // A fresh screen for each case, so that the longer bar of the case before cannot fill the
        // cell checked below the bar.
        sim::reset();
        help::draw_scroll_bar(78, 3, c.n, c.p, c.pages);
        std::string bar;
        for (int r = 3; r < 3 + c.n; ++r) bar += sim::text(r, 78, 78);
        EXPECT_EQ(bar, c.bar) << "n " << c.n << " page " << c.p << " of " << c.pages;
        EXPECT_EQ(sim::text(3 + c.n, 78, 78), " ") << "below the bar, n " << c.n;
    }
}

TEST_F(HelpViewer, FunctionKeysAreRefusedWithACountdown) {
    base::run.help_context = 4;
    // Time has to pass between polls, or the refusal of F10, with no key left to end it, would
    // never count down.
    sim::set_clock_step_ms(250);
    // F5 ended early by 'x', then F10 left to run out: nothing else is queued.
    const Viewing run = view({scan(plat::SCAN_F5), ascii('x'), scan(plat::SCAN_F10)});
    // The second refusal ends by itself; the viewer then waits for a key of its own, and there the
    // keys run out.
    ASSERT_TRUE(run.still_open);
    // The screen on which 'x' was read, thus the refusal of F5 while it was still up.
    const Shot& refusal = run.before[1];
    EXPECT_NE(refusal.rows[25].find(
                  "►►►► PROGRAM FUNCTION KEYS NOT ACTIVE IN HELP ── PRESS ANY KEY TO CONTINUE ◄◄◄◄"),
              std::string::npos)
        << refusal.rows[25];
    // The key that ended the first refusal was dropped: F5 and F10 beep, 'x' does not.
    EXPECT_EQ(sim::beeps().size(), 2u);
    // Five seconds without a key: 5, 4, 3, 2, 1 in the countdown cell, then its old contents.
    std::string seen;
    // The recorder notes changes only, so a digit polled many times appears once and a full
    // countdown reads as one run. The refusal cut short by 'x' may put digits in front of it,
    // hence the search.
    for (std::uint8_t c : help_fixture::countdown_cells()) seen.push_back(static_cast<char>(c));
    EXPECT_NE(seen.find("54321"), std::string::npos) << seen;
    // The first cell recorded dates from before the first refusal, so it is what the countdown has
    // to put back.
    EXPECT_EQ(sim::char_at(80, 25), help_fixture::countdown_cells().front());
    // The viewer stays open on its page with its own key-help line.
    EXPECT_EQ(at(run.after, 25, 1, 79).substr(0, std::string(PAGE_KEYS).size()), PAGE_KEYS);
    EXPECT_EQ(at(run.after, 23, 56, 76), "╡ MORE - PAGE  1/3  ╞");
    EXPECT_NE(run.after.rows[3].find("range 1 "), std::string::npos);
}

TEST_F(HelpViewer, KeyTimeoutClosesTheViewer) {
    // F1 inside a notice that closes itself after 5 seconds: the viewer closes with it.
    base::run.help_context = 3;
    const Shot background = take();
    sim::set_clock_step_ms(100);
    // Set by the test in place of the notice, so that the viewer's own wait is the one that runs
    // into the limit.
    input::set_key_timeout(5, 0);
    // No key at all: only the time-out can close the viewer, and a wait that ignored it would
    // leave still_open set.
    const Viewing run = view({});
    // The limit is not tied to the viewer, so it is lifted here before anything else waits for a
    // key.
    input::clear_key_timeout();
    EXPECT_FALSE(run.still_open);
    // Starts at row 2, because the clock in row 1 has moved on in the meantime.
    EXPECT_TRUE(same(run.after, background, 2));
    // Columns 68 to 72 hold hours and minutes, 74 and 75 the seconds; column 73 between them is
    // left out. The clock went on running while the viewer waited.
    EXPECT_EQ(at(run.after, 1, 68, 72) + at(run.after, 1, 74, 75), "10:0005");
    EXPECT_EQ(base::run.help_context, 3);
}

TEST_F(HelpViewer, F1InsideAMessageBoxOpensItsSectionAndReturnsToIt) {
    base::run.help_context = 5;
    const Shot background = take();
    // A value that no key gives, so a box that never returned an answer is noticed.
    int result = -1;
    // F1 is read by the box, PgDn and Esc by the viewer, and 'y' by the box again. Section 5 has a
    // single page, so PgDn changes nothing but shows that the key did not reach the box.
    const Viewing run = run_with({scan(plat::SCAN_F1), scan(plat::SCAN_PGDN), ascii(27), ascii('y')},
                             [&] { result = win::message_box(" Screen data appended ~"); });
    ASSERT_FALSE(run.still_open);
    // The box returns the letter in upper case.
    EXPECT_EQ(result, 'Y');
    // The notice under the viewer, the viewer on section 5, then the notice again.
    EXPECT_NE(run.before[0].rows[21].find("Screen data appended"), std::string::npos);
    EXPECT_NE(run.before[1].rows[2].find("Help Section 5"), std::string::npos);
    // The viewer covered the notice and had to put it back, not just the screen below it.
    EXPECT_TRUE(same(run.before[3], run.before[0]));
    EXPECT_TRUE(same(run.after, background));
    EXPECT_EQ(base::run.help_context, 5);
}

TEST_F(HelpViewer, ViewerPutsTheCursorBack) {
    // A shape chosen before the viewer opens, so that a cursor merely set to some default on
    // closing would be noticed.
    screen::set_cursor_shape(2);
    view({ascii(27)});
    EXPECT_EQ(screen::video.cursor_kind, 2);
}

TEST_F(HelpViewer, WindowThatCannotOpenClosesTheViewer) {
    struct Case { const char* name; int failing_allocation; };
    // The viewer opens two windows, and each asks for a buffer for what it covers: request 1 is
    // the frame's, request 2 the text window's. In the second case the frame already stands and
    // has to be taken down again.
    const Case cases[] = {{"help frame", 1}, {"help text window", 2}};
    for (const Case& c : cases) {
        open(standard_file());
        base::run.help_context = 3;
        const Shot background = take();
        // Static because the replacement allocator is a plain function pointer: its lambda can
        // capture nothing, but may use statics. Both are set anew for each case.
        static int allocations, failing;
        allocations = 0;
        failing = c.failing_allocation;
        win::windows.allocate_save_buffer = [](std::size_t size) -> void* {
            // Exactly one request fails. Later ones succeed, so the window that reports the error
            // can open.
            return ++allocations == failing ? nullptr : std::malloc(size);
        };
        // The window error waits for a key; F1 there does not open the viewer again.
        const Viewing run = view({scan(plat::SCAN_F1), ascii('x')});
        // The real allocator is back before the checks and before the next case opens its windows.
        win::windows.allocate_save_buffer = std::malloc;
        EXPECT_FALSE(run.still_open) << c.name;
        EXPECT_NE(run.before[0].rows[12].find("Menu buffer overflow"), std::string::npos) << c.name;
        // Both keys have been read by the time the viewer gives up.
        EXPECT_EQ(sim::keys_left(), 0u) << c.name;
        EXPECT_TRUE(same(run.after, background)) << c.name;
        // A window that fails does not switch help off; F1 may be tried again.
        EXPECT_EQ(base::run.help_state, 1) << c.name;
    }
}

TEST_F(HelpViewer, MalformedFilesNeverTrapTheViewer) {
    std::string fifty_five;
    // i % 3 gives sections of 0, 1 and 2 lines in turn, so empty ones are among the 55 as well.
    for (int i = 0; i < 55; ++i) fifty_five += marker(i, "S" + std::to_string(i)) + lines(i % 3, "t");
    std::string large = marker(0, "Large");
    while (large.size() < help::MAX_FILE_BYTES + 100000) large += std::string(70, 'w') + "\r\n";
    // Lies at least 100000 bytes past the limit, so neither this marker nor its line belongs to
    // the part that is read, and section 0 has no marker to end it.
    large += marker(1, "Beyond the limit") + lines(1, "b");
    struct Case { const char* name; std::string file; };
    // Texts with zero bytes are built with an explicit length, since a C string would end at the
    // first one. The cases leave out what the viewer could lean on: the closing marker, a line
    // end, any text at all, or a line of sensible length.
    const Case cases[] = {
        {"no terminating marker", marker(0, "A") + lines(30, "a") + marker(1, "B") + lines(3, "b")},
        {"more than 50 markers", fifty_five},
        {"empty sections", marker(0, "A") + marker(1, "B") + marker(2, "C") + "\r\n" + marker(3, "End")},
        {"marker at the very end", marker(0, "A") + lines(2, "a") + "\x0C"},
        {"a marker without its line end", marker(0, "A") + lines(1, "a") + "\x0C 1"},
        {"one huge line", marker(0, "A") + std::string(5000, 'x') + marker(1, "End")},
        {"tilde rows", marker(0, "A") + std::string(500, '~') + "\r\n" + marker(1, "End")},
        {"nul bytes", marker(0, std::string("A\0B", 3)) + std::string("\0\0\0\r\n", 5) + marker(1, "End")},
        {"larger than the part that is read", large},
    };
    // Goes to both ends of the pages and sections, past them, and back to the index. Esc comes
    // last, so it is the only key that should close the viewer.
    const std::vector<Key> wander = {
        scan(plat::SCAN_END), scan(plat::SCAN_PGDN), scan(plat::SCAN_PGUP), scan(plat::SCAN_CTRL_PGDN),
        scan(plat::SCAN_CTRL_PGDN), scan(plat::SCAN_END), ascii('9'), ascii('Z'), scan(plat::SCAN_DOWN),
        scan(plat::SCAN_F1), scan(plat::SCAN_CTRL_PGUP), ascii(27)};
    for (const Case& c : cases) {
        // Starts over for each file, since SetUp has already opened the standard one.
        help_fixture::install(c.file);
        help::open_help_file();
        ASSERT_EQ(base::run.help_state, 1) << c.name;
        draw_background();
        base::run.help_context = 0xFF;  // beyond every file: the last section
        const Shot background = take();
        const Viewing run = view(wander);
        EXPECT_FALSE(run.still_open) << c.name;
        // All twelve keys were read: the viewer neither closed before Esc nor stopped taking keys.
        EXPECT_EQ(sim::keys_left(), 0u) << c.name;
        EXPECT_TRUE(same(run.after, background)) << c.name;
        help::reset_help();
    }
    // After reset_help the bytes of the last file are given up, and what is left holds no section.
    EXPECT_EQ(help::index_sections(help::help_bytes()).sections, 0);
}

// Has no SetUp, because each test arranges its own directory and file first and then opens help
// itself. TearDown matters all the more: the help state and the unattended flag are global.
class HelpFileSearch : public ::testing::Test {
protected:
    void TearDown() override {
        sim::set_poll_hook(nullptr);
        help::reset_help();
        base::run.unattended_run = false;
    }
    // Binary, so that the line ends reach the file as they are given.
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(HelpFileSearch, MissingFileShowsOneNoticeAndHelpStaysOff) {
    help_fixture::install("");
    draw_background();
    const Viewing run = run_with({ascii('x')}, [] { help::open_help_file(); });
    ASSERT_FALSE(run.still_open);
    EXPECT_EQ(base::run.help_state, 0);
    const std::string path = sim::temp_dir() + "/VOLTALLY.HLP";
    // Blank, path and " not present! " are 1 + path.size() + 14 characters, hence the 15.
    EXPECT_EQ(at(run.before[0], 20, 3, 80).substr(0, path.size() + 15), " " + path + " not present! ");
    EXPECT_EQ(at(run.before[0], 21, 3, 30), " Help WILL NOT be available.");
    EXPECT_EQ(sim::beeps().size(), 1u);
    // From now on F1 does nothing and waits for nothing.
    const Shot before = take();
    // Called with no key queued and outside run_with: a viewer that waited here would throw
    // Starved and fail the test.
    help::show_help();
    EXPECT_TRUE(same(take(), before));
    EXPECT_EQ(sim::beeps().size(), 1u);
}

TEST_F(HelpFileSearch, UnattendedRunShowsNoNotice) {
    help_fixture::install("");
    // Set after install, which resets the program state.
    base::run.unattended_run = true;
    draw_background();
    const Shot before = take();
    help::open_help_file();  // no key queued: a wait would starve
    EXPECT_EQ(base::run.help_state, 0);
    EXPECT_TRUE(same(take(), before));
    EXPECT_TRUE(sim::beeps().empty());
}

TEST_F(HelpFileSearch, OnlyRegularFilesCount) {
    struct Case { const char* name; void (*make)(const std::string& path); };
    // Each of these would hold up a program that simply opened and read it: a FIFO waits for a
    // writer, /dev/zero never ends, and a directory has no text. The link shows that the kind of
    // the target counts, not that of the link.
    const Case cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
        {"link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        help_fixture::install("");
        c.make(sim::temp_dir() + "/VOLTALLY.HLP");
        // The key that dismisses the notice, queued by hand as no screens are needed. That it is
        // gone afterwards is the proof that the notice appeared.
        sim::push_key('x');
        help::open_help_file();
        EXPECT_EQ(base::run.help_state, 0) << c.name;
        EXPECT_EQ(sim::keys_left(), 0u) << c.name << ": the notice was shown";
    }
}

TEST_F(HelpFileSearch, NameWithoutRegardToCaseAndTheInstalledLayout) {
    const std::string file = marker(0, "Found") + lines(1, "f") + marker(1, "End");
    struct Case { const char* name; const char* program_dir; const char* file; };
    // The first two cases differ from VOLTALLY.HLP only in the case of letters. In the third the
    // file is not beside the program but in share/voltally next to its bin directory.
    const Case cases[] = {
        {"lower case beside the program", "/a/", "/a/voltally.hlp"},
        {"mixed case beside the program", "/b/", "/b/VoltAlly.Hlp"},
        {"installed: bin/ and share/voltally/", "/c/bin/", "/c/share/voltally/VOLTALLY.HLP"},
    };
    for (const Case& c : cases) {
        // Installs no file, so that the temporary directory itself offers none and only the one
        // written below can be found.
        help_fixture::install("");
        const std::string dir = sim::temp_dir() + c.program_dir;
        const std::string path = sim::temp_dir() + c.file;
        const std::string folder = path.substr(0, path.rfind('/'));
        // Both directories are made, because in the installed layout the program's and the file's
        // are different ones.
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "' '" + folder + "'").c_str()), 0);
        write(path, file);
        // Replaces the directory that install set, and ends with a slash as that one does.
        std::snprintf(base::run.program_dir, sizeof base::run.program_dir, "%s", dir.c_str());
        help::open_help_file();
        EXPECT_EQ(base::run.help_state, 1) << c.name;
        // One section, closed by the "End" marker, shows that this file was read and not merely
        // found.
        EXPECT_EQ(help::viewer.index.sections, 1) << c.name;
    }
}

TEST_F(HelpFileSearch, FileWithoutSectionsAndALongPath) {
    help_fixture::install("");
    // Seventy characters for one directory name alone make the path too long to be shown whole
    // beside the rest of the message.
    const std::string dir = sim::temp_dir() + "/" + std::string(70, 'd') + "/";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    write(dir + "VOLTALLY.HLP", "just text, no marker line\r\n");
    std::snprintf(base::run.program_dir, sizeof base::run.program_dir, "%s", dir.c_str());
    draw_background();
    const Viewing run = run_with({ascii('x')}, [] { help::open_help_file(); });
    // A file that is there but has no marker line counts as no help, just as a missing one does.
    EXPECT_EQ(base::run.help_state, 0);
    // The path is shortened from its front so that the notice still fits the screen.
    const std::string line = run.before[0].rows[20];
    // The window starts at column 1, so its frame, a blank and the dots are the first characters
    // of the row.
    EXPECT_EQ(line.find("│ ..."), 0u) << line;
    // The end of the path survives, so the file's name can still be read.
    EXPECT_NE(line.find("dd/VOLTALLY.HLP holds no help sections! "), std::string::npos) << line;
    // A notice wider than the screen would be reported on row 12, where window errors appear.
    EXPECT_EQ(run.before[0].rows[12].find("Menu too wide"), std::string::npos);
}

TEST_F(HelpFileSearch, ViewerOpensTheFileItselfWhenNotYetOpened) {
    help_fixture::install(marker(0, "Index") + lines(1, "i") + marker(1, "End"));
    // -1 stands for help not yet looked for, as opposed to 0, looked for and not available, where
    // show_help does nothing.
    base::run.help_state = -1;
    const Viewing run = view({ascii(27)});
    EXPECT_FALSE(run.still_open);
    EXPECT_EQ(base::run.help_state, 1);
    // One line of text puts the title on row (20 - 1) / 2 + 2 = 11.
    EXPECT_NE(run.before[0].rows[11].find("Help Section 0"), std::string::npos);
}

}  // namespace
