// The key-help line's mark-up and its save stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_state.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "support/program.h"
#include "windows/key_help.h"

namespace {

// Puts key-help texts on row 25 of the simulated screen and reads the cells back to check
// characters and attributes. In the mark-up a dash ends a key name and becomes an arrow, a space
// after a description becomes a bar, and FFh stays inside a part as a hard space. Other tests save
// the row, which blanks it, and restore it later from a small stack. The fixture sets the video
// class and the help state before each test; both steer what is drawn, so a test that needs other
// values sets them before drawing.
const char MAIN_HELP[] =
    "F1-Help F2-Range F3-Store \x11\xd9-Exit\xff\xff\xff\xff ESC-Exit \x1b\x1a-Sort(..) [char]\x18\x19-Drive";
const char RANGE_HELP[] = "F1-Help ESC-Cancel \x11\xd9-Accept CTRL+END-Clear \x1b\x1a Ins Del Home End";

class KeyHelp : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        screen::video.video_class = 7;
        base::run.help_state = 1;
    }
    // The attribute codes of columns first..last of row 25: 'k' 74h, 't' 70h.
    static std::string attr_codes(int first, int last) {
        std::string codes;
        for (int c = first; c <= last; ++c) {
            const std::uint8_t a = sim::attr_at(c, 25);
            // Any other attribute gives '?', so a wrong colour fails the comparison at its own
            // position in the string.
            codes += a == 0x74 ? 'k' : a == 0x70 ? 't' : '?';
        }
        return codes;
    }
};

TEST_F(KeyHelp, KeyNamesDescriptionsAndSeparators) {
    win::show_key_help("F1-Help ESC-Cancel");
    EXPECT_EQ(sim::text(25, 1, 20), "F1►Help│ESC►Cancel│ ");
    // The arrow takes the key colour and the bar the description colour: "F1►" is three k, "Help│"
    // five t, "ESC►" four k and "Cancel│" seven t.
    EXPECT_EQ(attr_codes(1, 19), "kkkttttt" "kkkkttttttt");
    EXPECT_EQ(sim::text(25, 20, 79), std::string(60, ' '));
    EXPECT_EQ(attr_codes(20, 79), std::string(60, 't'));
}

TEST_F(KeyHelp, HardSpacesStayInsideADescription) {
    // The literal is split before "drive" because 'd' is a hex digit and would otherwise become
    // part of the \xff escape.
    win::show_key_help("Any\xffother\xffkey-Read/Display\xffnext\xff" "drive");
    EXPECT_EQ(sim::text(25, 1, 37), "Any other key►Read/Display next drive");
    EXPECT_EQ(sim::char_at(4, 25), 0xFF);
    EXPECT_EQ(attr_codes(1, 14), "kkkkkkkkkkkkkk");
    EXPECT_EQ(attr_codes(15, 38), std::string(24, 't'));
    EXPECT_EQ(sim::char_at(38, 25), 0xB3);
}

TEST_F(KeyHelp, TrailingTextWithoutDashStaysInKeyColour) {
    win::show_key_help(RANGE_HELP);
    const std::string line = sim::row_text(25);
    const std::size_t tail = line.find("←→ Ins Del Home End");
    ASSERT_NE(tail, std::string::npos) << line;
    // "\x1b\x1a Ins Del Home End" is 19 characters, starting after "CTRL+END►Clear│".
    const int first = static_cast<int>(std::string(RANGE_HELP).find('\x1b')) + 1;
    // The index in the mark-up also gives the column, since a dash or space is replaced one for
    // one. The tail starts at index 44, so it fills columns 45 to 63 and the closing bar stands at
    // 64. Its spaces stay spaces, because no dash has started a description.
    EXPECT_EQ(attr_codes(first, first + 18), std::string(19, 'k'));
    EXPECT_EQ(sim::char_at(first + 19, 25), 0xB3);
    EXPECT_EQ(attr_codes(first + 19, 79), std::string(79 - first - 18, 't'));
}

TEST_F(KeyHelp, MissingHelpFileDropsTheF1Entry) {
    struct Case { int help_state; const char* start; };
    const Case cases[] = {{0, "F2►Range│F3►Store│"}, {1, "F1►Help│F2►Range│"}, {-1, "F1►Help│F2►Range│"}};
    for (const Case& c : cases) {
        base::run.help_state = c.help_state;
        win::show_key_help(MAIN_HELP);
        // rfind from position 0 can match only at the start of the row, so this is a starts-with
        // test. Just the state 0 drops the entry; -1 keeps it as 1 does.
        EXPECT_EQ(sim::row_text(25).rfind(c.start, 0), 0u) << "help_state " << c.help_state << ": " << sim::row_text(25);
    }
}

TEST_F(KeyHelp, ExactlyTheF1EntryWithoutHelpFileLeavesOnlyTheBar) {
    base::run.help_state = 0;
    // All eight characters, the space included, are skipped, and the rest is drawn like an empty
    // text.
    win::show_key_help("F1-Help ");
    EXPECT_EQ(sim::char_at(1, 25), 0xB3);
    EXPECT_EQ(sim::text(25, 2, 79), std::string(78, ' '));
    EXPECT_EQ(attr_codes(1, 79), std::string(79, 't'));
}

TEST_F(KeyHelp, ShortTextsWithoutHelpAreNotCut) {
    base::run.help_state = 0;
    win::show_key_help("F1-Help");  // seven characters: nothing to skip
    EXPECT_EQ(sim::text(25, 1, 8), "F1►Help│");
    win::show_key_help("ESC-Cancel Help");
    EXPECT_EQ(sim::text(25, 1, 16), "ESC►Cancel│Help│");
}

TEST_F(KeyHelp, EmptyTextGivesABarAtColumnOne) {
    // A marker in column 80 shows whether clearing the rest of the row stops at column 79.
    screen::put_cell(80, 25, 0x0F, '7');
    win::show_key_help("");
    EXPECT_EQ(sim::char_at(1, 25), 0xB3);
    EXPECT_EQ(sim::text(25, 2, 79), std::string(78, ' '));
    EXPECT_EQ(attr_codes(1, 79), std::string(79, 't'));
    EXPECT_EQ(sim::char_at(80, 25), '7');  // the countdown cell is never touched
    EXPECT_EQ(sim::attr_at(80, 25), 0x0F);
}

TEST_F(KeyHelp, LongTextIsCutAtColumn79WithoutBar) {
    std::string text = "K-";
    text += std::string(90, 'd');
    win::show_key_help(text.c_str());
    // One key letter, the arrow and 77 of the 90 letters fill the 79 columns, which leaves no cell
    // for the closing bar.
    EXPECT_EQ(sim::text(25, 1, 79), "K►" + std::string(77, 'd'));
    EXPECT_EQ(sim::char_at(80, 25), 0);
}

TEST_F(KeyHelp, SaveBlanksAndRestoreGivesTheRowBackExactly) {
    win::show_key_help(MAIN_HELP);
    const std::string text = sim::row_text(25);
    const std::vector<std::uint8_t> attrs = sim::row_attrs(25);
    win::save_help_row();
    EXPECT_EQ(sim::text(25, 1, 79), std::string(79, ' '));
    EXPECT_EQ(attr_codes(1, 79), std::string(79, 't'));
    // Other text goes over the blanked row first, so the restore has to bring back characters as
    // well as colours.
    win::show_key_help("X-Y");
    win::restore_help_row();
    EXPECT_EQ(sim::row_text(25), text);
    EXPECT_EQ(sim::row_attrs(25), attrs);
}

TEST_F(KeyHelp, RestoreOnMonochromeIsExact) {
    screen::video.video_class = 0;
    win::show_key_help(MAIN_HELP);
    const std::vector<std::uint8_t> attrs = sim::row_attrs(25);
    EXPECT_EQ(attrs[0], 0x78);  // key names map to the dim monochrome reverse
    win::save_help_row();
    win::restore_help_row();
    EXPECT_EQ(sim::row_attrs(25), attrs);
}

TEST_F(KeyHelp, NestedSavesRestoreInReverseOrder) {
    win::show_key_help("A-first");
    const std::string first = sim::row_text(25);
    win::save_help_row();
    win::show_key_help("B-second");
    const std::string second = sim::row_text(25);
    win::save_help_row();
    win::show_key_help("C-third");
    win::restore_help_row();
    EXPECT_EQ(sim::row_text(25), second);
    win::restore_help_row();
    EXPECT_EQ(sim::row_text(25), first);
}

TEST_F(KeyHelp, SixthSaveAndUnmatchedRestoreAreRefused) {
    win::restore_help_row();  // nothing saved: no effect
    EXPECT_EQ(sim::char_at(1, 25), 0);

    std::vector<std::string> rows;
    for (int level = 1; level <= 5; ++level) {
        // Each level gets its own digit, "1-level" to "5-level", so a restore from the wrong level
        // is noticed.
        const std::string text = std::string(1, char('0' + level)) + "-level";
        win::show_key_help(text.c_str());
        rows.push_back(sim::row_text(25));
        win::save_help_row();
    }
    win::show_key_help("6-top");
    const std::string top = sim::row_text(25);
    win::save_help_row();  // sixth: refused, the row stays as it is
    EXPECT_EQ(sim::row_text(25), top);
    // The refused save still has to be counted. Otherwise this restore would take level 5 off the
    // stack, and the pairs outside it would each get the wrong row.
    win::restore_help_row();  // its partner is refused too
    EXPECT_EQ(sim::row_text(25), top);
    for (int level = 5; level >= 1; --level) {
        win::restore_help_row();
        EXPECT_EQ(sim::row_text(25), rows[level - 1]) << "level " << level;
    }
    win::show_key_help("7-after");
    const std::string after = sim::row_text(25);
    // One restore too many must leave the depth at zero, or the save that follows would not find
    // its place.
    win::restore_help_row();  // stack empty again
    EXPECT_EQ(sim::row_text(25), after);
    win::save_help_row();  // and usable again
    EXPECT_EQ(sim::text(25, 1, 79), std::string(79, ' '));
    win::restore_help_row();
    EXPECT_EQ(sim::row_text(25), after);
}

}  // namespace
