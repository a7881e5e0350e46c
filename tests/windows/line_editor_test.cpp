// The line editor: key sequences against the buffer, the cursor, the scroll offset,
// the field's cells and the result; the cursor shapes; the loop over get_key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "support/program.h"
#include "windows/line_editor.h"
#include "windows/window.h"

namespace {

// Feeds key sequences to the line editor and compares the text buffer, the editing state and the
// screen cells with what is expected. Most tests call begin_edit, draw_edit, edit_key through
// press, and end_edit themselves, so they can look at the state between keys; the others queue
// keys in the simulator and let edit_line run the whole loop. The editor works in the caller's own
// buffer, whose unused positions hold a filler byte until end_edit closes the text. A patterned
// row lies under the field, so cells that must be put back or left alone can be recognised.
constexpr int ROW = 12;
constexpr int BS = 8, ENTER = 13, ESC = 27;
// Extended keys are negated scan codes, so one list of ints can mix them with character codes 0 to
// 255; press splits them again.
constexpr int UP = -plat::SCAN_UP, DOWN = -plat::SCAN_DOWN, LEFT = -plat::SCAN_LEFT,
              RIGHT = -plat::SCAN_RIGHT, HOME = -plat::SCAN_HOME, END = -plat::SCAN_END,
              INS = -plat::SCAN_INSERT, DEL = -plat::SCAN_DELETE, CTRL_END = -plat::SCAN_CTRL_END,
              CTRL_HOME = -plat::SCAN_CTRL_HOME, CTRL_INS = -plat::SCAN_CTRL_INSERT,
              F2 = -plat::SCAN_F2, F5 = -plat::SCAN_F5, F10 = -plat::SCAN_F10,
              F1 = -plat::SCAN_F1, F11 = -plat::SCAN_F11;

// The range dialog's field.
win::field_descriptor range_field() { return {41, ROW, 3, 3, 0x0F, 0}; }
// Starts at column 41 of ROW with attribute 0Fh and the restore flag off, which is what the
// cells(41, ...) checks rely on.
win::field_descriptor field(int width, int max_length) { return {41, ROW, width, max_length, 0x0F, 0}; }

// Bytes with the filler written as '.'.
std::string dotted(const char* bytes, int count) {
    // The count is given instead of looking for a terminator, so the filler positions after the
    // text are compared too. The comparison below goes through an unsigned byte because plain char
    // may be signed.
    std::string s(bytes, static_cast<std::size_t>(count));
    for (char& c : s)
        if (static_cast<std::uint8_t>(c) == win::FILLER) c = '.';
    return s;
}

std::string cells(int first, int count) {
    std::string s;
    for (int c = first; c < first + count; ++c) {
        const std::uint8_t ch = sim::char_at(c, ROW);
        s += ch == win::FILLER ? '.' : static_cast<char>(ch);
    }
    return s;
}

std::string keys_text(const std::vector<int>& keys) {
    std::string text;
    for (int k : keys) text += (k < 0 ? "scan " + std::to_string(-k) : std::to_string(k)) + " ";
    return text;
}

// A key pair as edit_key takes it: an ASCII code, or -scan for an extended key.
int press(win::line_edit& e, int key) { return win::edit_key(e, key < 0 ? 0 : key, key < 0 ? -key : 0); }

// A patterned row under the field, so that what the end puts back can be told apart.
std::uint8_t pattern_char(int column) { return static_cast<std::uint8_t>('a' + column % 26); }
// The periods 26 and 7 make neighbouring cells differ in both character and attribute: column 41
// holds 'p' with 16h, column 44 's' with 12h. The attributes run from 10h to 16h and so cannot be
// mistaken for the field's 0Fh.
std::uint8_t pattern_attr(int column) { return static_cast<std::uint8_t>(0x10 + column % 7); }

class LineEditor : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        win::window_record detection;
        win::window_op(-7, detection, "", "");
        // The pattern, the cursor at column 7 of row 3 and the shape 0 are the state the end of an
        // edit is checked against, so they are laid down last.
        for (int c = 1; c <= 80; ++c) screen::put_cell(c, ROW, pattern_attr(c), pattern_char(c));
        screen::move_cursor(7, 3);
        screen::set_cursor_shape(0);  // as an open window leaves it
    }
};

struct Case {
    const char* what;
    win::field_descriptor field;
    const char* text;
    std::vector<int> keys;
    // While the edit runs, after the keys:
    const char* buffer;      // all M positions, the filler as '.'
    // The cursor is a zero-based index into the buffer and scroll is the index shown in the first
    // cell, so the screen column is 41 + cursor - scroll.
    int cursor, scroll;
    bool insert;
    const char* shown;       // the visible cells, the filler as '.'
    // The key that ends it, and afterwards:
    int end_key;
    // 0 stands for Enter, 100 for Esc, 20 for Up and 30 for Down; a function key gives its own
    // number.
    int result;
    // Esc expects the starting text here, the other end keys the edited one.
    const char* final_text;
    const char* final_shown;
};

TEST_F(LineEditor, KeySequences) {
    // The cursor may stand one past the text, but not past the last of the M positions. On a full
    // "C-Z" End gives 2, 'A' makes "C-A" without moving the cursor, and 'B' then replaces that
    // 'A'. The view scrolls just far enough to keep the cursor visible: with five cells, typing
    // ABCDE puts the cursor at 5 and the scroll at 5 - 4 = 1. End on ten letters gives 10 and 6;
    // seven times Left brings the cursor to 3, and the scroll follows it down to 3.
    const Case cases[] = {
        {"range text as it starts", range_field(), "C-Z", {},
         "C-Z", 0, 0, false, "C-Z", ENTER, 0, "C-Z", "C-Z"},
        {"overtype at the start", range_field(), "C-Z", {'D'},
         "D-Z", 1, 0, false, "D-Z", ENTER, 0, "D-Z", "D-Z"},
        {"Del at the first position", range_field(), "C-Z", {DEL},
         "-Z.", 0, 0, false, "-Z.", ENTER, 0, "-Z", "-Z "},
        {"Del at the end of the text", range_field(), "C-", {END, DEL},
         "C-.", 2, 0, false, "C-.", ENTER, 0, "C-", "C- "},
        {"Ctrl+End clears", range_field(), "C-Z", {RIGHT, CTRL_END},
         "...", 0, 0, false, "...", ENTER, 0, "", "   "},
        {"Ctrl+Home clears", range_field(), "C-Z", {END, CTRL_HOME},
         "...", 0, 0, false, "...", ENTER, 0, "", "   "},
        {"typing after a clear", range_field(), "C-Z", {CTRL_END, 'A'},
         "A..", 1, 0, false, "A..", ENTER, 0, "A", "A  "},
        {"End after a clear and a letter", range_field(), "C-Z", {CTRL_END, 'A', HOME, END},
         "A..", 1, 0, false, "A..", ENTER, 0, "A", "A  "},
        {"insert mode on a full text ignores letters", range_field(), "C-Z", {INS, 'X', 'Y'},
         "C-Z", 0, 0, true, "C-Z", ENTER, 0, "C-Z", "C-Z"},
        {"Ins twice is overtype again", range_field(), "C-Z", {INS, INS, 'X'},
         "X-Z", 1, 0, false, "X-Z", ENTER, 0, "X-Z", "X-Z"},
        {"insert in the middle", range_field(), "CZ", {RIGHT, INS, '-'},
         "C-Z", 2, 0, true, "C-Z", ENTER, 0, "C-Z", "C-Z"},
        {"Ctrl+Ins doubles the character under the cursor", range_field(), "CZ", {CTRL_INS},
         "CCZ", 1, 0, true, "CCZ", ENTER, 0, "CCZ", "CCZ"},
        {"Ctrl+Ins after the text only turns insert on", range_field(), "C", {END, CTRL_INS},
         "C..", 1, 0, true, "C..", ENTER, 0, "C", "C  "},
        {"Backspace", range_field(), "C-Z", {RIGHT, RIGHT, BS},
         "CZ.", 1, 0, false, "CZ.", ENTER, 0, "CZ", "CZ "},
        {"Backspace at the start does nothing", range_field(), "C-Z", {BS},
         "C-Z", 0, 0, false, "C-Z", ENTER, 0, "C-Z", "C-Z"},
        {"Left at the start does nothing", range_field(), "C-Z", {LEFT, LEFT},
         "C-Z", 0, 0, false, "C-Z", ENTER, 0, "C-Z", "C-Z"},
        {"Right stops after the last character", range_field(), "C", {RIGHT, RIGHT, RIGHT},
         "C..", 1, 0, false, "C..", ENTER, 0, "C", "C  "},
        {"End on a full text stays on the last position", range_field(), "C-Z", {END, RIGHT},
         "C-Z", 2, 0, false, "C-Z", ENTER, 0, "C-Z", "C-Z"},
        {"overtype past the end of a full text", range_field(), "C-Z", {END, 'A', 'B'},
         "C-B", 2, 0, false, "C-B", ENTER, 0, "C-B", "C-B"},
        {"keys that do nothing here", range_field(), "C-Z", {F1, F11, 0, 7, 31},
         "C-Z", 0, 0, false, "C-Z", ENTER, 0, "C-Z", "C-Z"},
        {"characters up to 255 are typed", range_field(), "", {0xDB, 0x80, ' '},
         "\xDB\x80 ", 2, 0, false, "\xDB\x80 ", ENTER, 0, "\xDB\x80 ", "\xDB\x80 "},
        {"text longer than the maximum is cut", range_field(), "ABCDEF", {},
         "ABC", 0, 0, false, "ABC", ENTER, 0, "ABC", "ABC"},
        {"Esc brings the starting text back", range_field(), "C-Z", {'D', DEL, CTRL_END, 'Q'},
         "Q..", 1, 0, false, "Q..", ESC, 100, "C-Z", "C-Z"},
        {"Esc after a shorter start", range_field(), "C", {'D', 'E', 'F'},
         "DEF", 2, 0, false, "DEF", ESC, 100, "C", "C  "},
        {"Up ends with the edited text", range_field(), "C-Z", {'D'},
         "D-Z", 1, 0, false, "D-Z", UP, 20, "D-Z", "D-Z"},
        {"Down ends with the edited text", range_field(), "C-Z", {DEL},
         "-Z.", 0, 0, false, "-Z.", DOWN, 30, "-Z", "-Z "},
        {"F2 ends with 2", range_field(), "C-Z", {'E'},
         "E-Z", 1, 0, false, "E-Z", F2, 2, "E-Z", "E-Z"},
        {"F5 ends with 5", range_field(), "C-Z", {},
         "C-Z", 0, 0, false, "C-Z", F5, 5, "C-Z", "C-Z"},
        {"F10 ends with 10", range_field(), "C-Z", {},
         "C-Z", 0, 0, false, "C-Z", F10, 10, "C-Z", "C-Z"},
        // Width 5, maximum 20: the view scrolls to keep the cursor in the last cell.
        {"typing five characters scrolls by one", field(5, 20), "", {'A', 'B', 'C', 'D', 'E'},
         "ABCDE...............", 5, 1, false, "BCDE.", ENTER, 0, "ABCDE", "BCDE "},
        {"four characters do not scroll yet", field(5, 20), "", {'A', 'B', 'C', 'D'},
         "ABCD................", 4, 0, false, "ABCD.", ENTER, 0, "ABCD", "ABCD "},
        {"End scrolls to the end of the text", field(5, 20), "ABCDEFGHIJ", {END},
         "ABCDEFGHIJ..........", 10, 6, false, "GHIJ.", ENTER, 0, "ABCDEFGHIJ", "GHIJ "},
        {"Home scrolls back", field(5, 20), "ABCDEFGHIJ", {END, HOME},
         "ABCDEFGHIJ..........", 0, 0, false, "ABCDE", ENTER, 0, "ABCDEFGHIJ", "ABCDE"},
        {"Left scrolls back one", field(5, 20), "ABCDEFGHIJ", {END, LEFT, LEFT, LEFT, LEFT, LEFT, LEFT, LEFT},
         "ABCDEFGHIJ..........", 3, 3, false, "DEFGH", ENTER, 0, "ABCDEFGHIJ", "DEFGH"},
        {"overtyping in a scrolled view", field(5, 20), "", {'A', 'B', 'C', 'D', 'E', 'F'},
         "ABCDEF..............", 6, 2, false, "CDEF.", ENTER, 0, "ABCDEF", "CDEF "},
        {"the cursor stops on the last of twenty", field(5, 20), "ABCDEFGHIJKLMNOPQRST", {END, 'X'},
         "ABCDEFGHIJKLMNOPQRSX", 19, 15, false, "PQRSX", ENTER, 0, "ABCDEFGHIJKLMNOPQRSX", "PQRSX"},
        {"insert shifts the rest right", field(5, 20), "ABCDE", {INS, 'x', 'y'},
         "xyABCDE.............", 2, 0, true, "xyABC", ENTER, 0, "xyABCDE", "xyABC"},
        {"Del pulls the rest left", field(5, 20), "ABCDEFG", {RIGHT, DEL, DEL},
         "ADEFG...............", 1, 0, false, "ADEFG", ENTER, 0, "ADEFG", "ADEFG"},
        {"Ctrl+End resets the scroll", field(5, 20), "ABCDEFGHIJ", {END, CTRL_END},
         "....................", 0, 0, false, ".....", ENTER, 0, "", "     "},
        {"a width above the maximum shows M cells", field(8, 4), "AB", {},
         "AB..", 0, 0, false, "AB..", ENTER, 0, "AB", "AB  "},
    };
    for (const Case& c : cases) {
        // The fixture runs once per test, so each case calls it again to get a fresh row, cursor
        // and shape.
        SetUp();
        SCOPED_TRACE(std::string(c.what) + ": keys " + keys_text(c.keys));
        // The buffer must hold the starting text, which may be longer than the maximum, and also M
        // + 1 bytes for the filled buffer and its terminator; the largest M here is 20.
        char text[64] = {};
        std::strcpy(text, c.text);
        win::line_edit e;
        ASSERT_TRUE(win::begin_edit(e, c.field, text));
        win::draw_edit(e);
        for (int key : c.keys) {
            // A key that should do nothing also has to return EDIT_GOES_ON. An early end would
            // make the checks below meaningless, so the case stops here.
            ASSERT_EQ(press(e, key), win::EDIT_GOES_ON) << "key " << key;
            win::draw_edit(e);
        }
        const int m = c.field.max_length;
        EXPECT_EQ(dotted(text, m), c.buffer);
        // While the edit runs, the terminator stands at position M, behind the filler, and not
        // behind the last typed character.
        EXPECT_EQ(text[m], '\0');
        EXPECT_EQ(e.cursor, c.cursor);
        EXPECT_EQ(e.scroll, c.scroll);
        EXPECT_EQ(e.insert, c.insert);
        // e.width is the width begin_edit settled on, not the one asked for: a field of 8 cells
        // with M = 4 has 4.
        EXPECT_EQ(cells(41, e.width), c.shown);
        EXPECT_EQ(screen::cursor_column(), 41 + c.cursor - c.scroll);
        EXPECT_EQ(screen::cursor_row(), ROW);
        // Kind 2 goes with insert mode and kind 1 with overtype; kind 0 is the hidden cursor from
        // before the edit.
        EXPECT_EQ(screen::video.cursor_kind, c.insert ? 2 : 1);

        // The end key only reports its result. The text is closed, or set back after Esc, by
        // end_edit, which therefore needs the same result.
        ASSERT_EQ(press(e, c.end_key), c.result);
        win::end_edit(e, c.result);
        EXPECT_STREQ(text, c.final_text);
        EXPECT_EQ(cells(41, e.width), c.final_shown);
        // With the restore flag off the text stays on the screen in the field's colour, and the
        // filler cells have become blanks.
        for (int col = 41; col < 41 + e.width; ++col) EXPECT_EQ(sim::attr_at(col, ROW), 0x0F) << col;
        // The cell after the field, where a "+" may have stood, is put back.
        const int after = 41 + e.width;
        EXPECT_EQ(sim::char_at(after, ROW), pattern_char(after));
        EXPECT_EQ(sim::attr_at(after, ROW), pattern_attr(after));
        EXPECT_EQ(screen::cursor_column(), 7);
        EXPECT_EQ(screen::cursor_row(), 3);
        EXPECT_EQ(screen::video.cursor_kind, 0);
    }
}

TEST_F(LineEditor, FieldGeometry) {
    struct Geometry {
        win::field_descriptor field;
        int column, row, width;
        // True when the field has fewer cells than the text may have characters; the '+' then
        // stands in the cell right after the field.
        bool plus;
    };
    // Column 78 is the last one a field may use, which leaves 79 for the '+'. From column 41 that
    // gives 78 - 41 + 1 = 38 cells, from column 10 it gives 69. Width 0 asks for all of them, but
    // the maximum length still limits it: 10 characters get 10 cells and no '+'. Positions off the
    // screen are pulled to the nearest allowed column and row.
    const Geometry cases[] = {
        {{41, 12, 3, 3, 0x0F, 0}, 41, 12, 3, false},
        {{41, 12, 5, 20, 0x0F, 0}, 41, 12, 5, true},
        {{41, 12, 0, 60, 0x0F, 0}, 41, 12, 38, true},   // the rest of the row up to column 78
        {{41, 12, 0, 10, 0x0F, 0}, 41, 12, 10, false},  // but never more cells than M
        {{41, 12, 40, 50, 0x0F, 0}, 41, 12, 38, true},  // a width past the edge ends at 78
        {{90, 12, 3, 3, 0x0F, 0}, 78, 12, 1, true},     // column above 78: 78, one cell left
        {{10, 40, 3, 3, 0x0F, 0}, 10, 25, 3, false},    // row below the screen: the last row
        {{-5, 0, 3, 3, 0x0F, 0}, 1, 1, 3, false},
        {{10, 12, -4, 3, 0x0F, 0}, 10, 12, 1, true},    // a negative width: one cell
        {{10, 12, 100, 100, 0x0F, 0}, 10, 12, 69, true},
    };
    for (const Geometry& g : cases) {
        SetUp();
        SCOPED_TRACE("field at " + std::to_string(g.field.column) + "," + std::to_string(g.field.row) +
                     " width " + std::to_string(g.field.width) + " max " + std::to_string(g.field.max_length));
        // Room for the largest maximum in the table, 100, and the terminator.
        char text[128] = "";
        win::line_edit e;
        ASSERT_TRUE(win::begin_edit(e, g.field, text));
        EXPECT_EQ(e.column, g.column);
        EXPECT_EQ(e.row, g.row);
        EXPECT_EQ(e.width, g.width);
        win::draw_edit(e);
        for (int c = g.column; c < g.column + g.width; ++c) {
            EXPECT_EQ(sim::char_at(c, g.row), win::FILLER) << c;
            EXPECT_EQ(sim::attr_at(c, g.row), 0x0F) << c;
        }
        const int after = g.column + g.width;
        EXPECT_LE(after, 79);
        if (g.plus) {
            EXPECT_EQ(sim::char_at(after, g.row), '+');
            EXPECT_EQ(sim::attr_at(after, g.row), 0x0F);
        } else if (g.row == ROW) {
            // The pattern lies on ROW alone, so fields moved to another row skip this check.
            EXPECT_EQ(sim::char_at(after, g.row), pattern_char(after));
        }
        // Typing to the end of the buffer never writes past the field.
        for (int i = 0; i < g.field.max_length + 2; ++i) press(e, 'x'), win::draw_edit(e);
        // Two more characters than fit were typed. They replace the last one, so the length stops
        // at M, and no filler is left in the buffer.
        EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(g.field.max_length));
        EXPECT_GE(screen::cursor_column(), g.column);
        EXPECT_LT(screen::cursor_column(), g.column + g.width);
        win::end_edit(e, win::EDIT_ENTER);
        EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(g.field.max_length));
        if (g.row == ROW) {
            // The check starts at the '+' cell itself, so it also shows that the end of the edit
            // removed the '+'.
            for (int c = after; c <= 80; ++c) EXPECT_EQ(sim::char_at(c, ROW), pattern_char(c)) << c;
            for (int c = 1; c < g.column; ++c) EXPECT_EQ(sim::char_at(c, ROW), pattern_char(c)) << c;
        }
    }
}

TEST_F(LineEditor, OvertypeShowsAtOnceWithoutARedraw) {
    char text[4] = "C-Z";
    win::line_edit e;
    ASSERT_TRUE(win::begin_edit(e, range_field(), text));
    win::draw_edit(e);
    // Drawing clears the flag, so from here on it tells what the next key asks for.
    ASSERT_FALSE(e.redraw);
    // A stray cell value shows whether the field was drawn again.
    screen::put_char(43, ROW, '#');
    ASSERT_EQ(press(e, 'D'), win::EDIT_GOES_ON);
    EXPECT_EQ(sim::char_at(41, ROW), 'D');   // before any draw
    EXPECT_FALSE(e.redraw);
    win::draw_edit(e);
    // The '#' is still there, so this draw did not write the field again; the 'D' had been put on
    // the screen by the key itself.
    EXPECT_EQ(cells(41, 3), "D-#");
    // Del redraws the whole field.
    ASSERT_EQ(press(e, DEL), win::EDIT_GOES_ON);
    EXPECT_TRUE(e.redraw);
    win::draw_edit(e);
    // The buffer held "D-Z" all along, as the '#' was only on the screen. Del at position 1 takes
    // the dash out, and the full redraw shows the rest with one filler.
    EXPECT_EQ(cells(41, 3), "DZ.");
}

TEST_F(LineEditor, RestoreFlagPutsBackTheWholeField) {
    char text[8] = "AB";
    win::field_descriptor f = field(5, 7);
    f.restore = 1;
    // The screen under the field holds a filler byte of its own: it must survive.
    screen::put_char(43, ROW, win::FILLER);
    win::line_edit e;
    ASSERT_TRUE(win::begin_edit(e, f, text));
    win::draw_edit(e);
    EXPECT_EQ(cells(41, 5), "AB...");
    // Five cells for seven characters, so column 46 is covered by the '+' and has to be put back
    // as well.
    EXPECT_EQ(sim::char_at(46, ROW), '+');
    press(e, 'X');
    win::end_edit(e, win::EDIT_ENTER);
    EXPECT_STREQ(text, "XB");
    // An end that turned filler cells into blanks after putting the screen back would wipe the one
    // at column 43, which belongs to the screen below. The attributes return too, unlike in a
    // field without the flag.
    for (int c = 41; c <= 46; ++c) {
        EXPECT_EQ(sim::char_at(c, ROW), c == 43 ? win::FILLER : pattern_char(c)) << c;
        EXPECT_EQ(sim::attr_at(c, ROW), pattern_attr(c)) << c;
    }
}

TEST_F(LineEditor, CursorShapes) {
    // Overtype shows the underline cursor, insert the block; the end brings back the
    // shape from before (hidden, as the dialog's window left it).
    const std::size_t before = sim::cursor_types().size();
    // Insert mode puts the 'x' before the "C", where overtype would have replaced it; the second
    // Ins returns to overtype before Enter.
    sim::push_scan(plat::SCAN_INSERT);
    sim::push_key('x');
    sim::push_scan(plat::SCAN_INSERT);
    sim::push_key(ENTER);
    char text[4] = "C";
    EXPECT_EQ(win::edit_line(range_field(), text), win::EDIT_ENTER);
    EXPECT_STREQ(text, "xC");
    // Takes just the shapes set since the edit began, without those from the set-up.
    std::vector<std::uint16_t> shapes(sim::cursor_types().begin() + static_cast<long>(before),
                                      sim::cursor_types().end());
    // Each draw sets the shape of the mode; the first and the last differ.
    ASSERT_GE(shapes.size(), 4u);
    EXPECT_EQ(shapes.front(), 0x0607);                 // underline
    EXPECT_NE(std::find(shapes.begin(), shapes.end(), 0x0007), shapes.end());  // block
    EXPECT_EQ(shapes[shapes.size() - 2], 0x0607);      // overtype again before Enter
    EXPECT_EQ(shapes.back(), 0x2000);                  // hidden, as before
    EXPECT_EQ(screen::video.cursor_kind, 0);
}

TEST_F(LineEditor, LoopReadsKeysThroughGetKey) {
    // The Part's Del example through the real key wait: Del, then Enter.
    sim::push_scan(plat::SCAN_DELETE);
    sim::push_key(ENTER);
    char text[4] = "C-Z";
    EXPECT_EQ(win::edit_line(range_field(), text), win::EDIT_ENTER);
    EXPECT_STREQ(text, "-Z");
    EXPECT_EQ(cells(41, 3), "-Z ");
    // Del and Enter were both taken from the queue and nothing more was asked for, so the second
    // edit starts with an empty one.
    EXPECT_EQ(sim::keys_left(), 0u);
    // Esc after changes: 100 and the starting text on the screen.
    for (int key : {'Q', 'R'}) sim::push_key(key);
    sim::push_key(ESC);
    // The starting text is now the "-Z" left by the first edit, not "C-Z". 'Q' and 'R' have
    // replaced both characters by the time Esc comes, so the old text has to come from a copy kept
    // since the start.
    EXPECT_EQ(win::edit_line(range_field(), text), win::EDIT_ESC);
    EXPECT_STREQ(text, "-Z");
    EXPECT_EQ(cells(41, 3), "-Z ");
}

TEST_F(LineEditor, NoRoomForAnyCharacter) {
    char text[4] = "AB";
    for (int max_length : {0, -3}) {
        // No key is queued, so edit_line has to give up before it waits for one. It reports Esc,
        // so the caller sees a cancelled edit, and neither the text nor the row is touched.
        EXPECT_EQ(win::edit_line(field(3, max_length), text), win::EDIT_ESC) << max_length;
        EXPECT_STREQ(text, "AB");
        for (int c = 41; c <= 44; ++c) EXPECT_EQ(sim::char_at(c, ROW), pattern_char(c)) << c;
    }
    EXPECT_EQ(sim::keys_left(), 0u);
}

TEST_F(LineEditor, LongestTextIsTaken) {
    // One byte more than the longest text, for the terminator set below.
    std::vector<char> text(win::EDIT_MAX_LENGTH + 1, 'a');
    text.back() = '\0';
    win::line_edit e;
    ASSERT_TRUE(win::begin_edit(e, field(10, win::EDIT_MAX_LENGTH), text.data()));
    EXPECT_EQ(e.length, win::EDIT_MAX_LENGTH);
    press(e, END);
    EXPECT_EQ(e.cursor, win::EDIT_MAX_LENGTH - 1);
    // The text is full, so End stops on its last character. With ten cells that one stands in the
    // last cell, and the scroll is nine less than the cursor.
    EXPECT_EQ(e.scroll, win::EDIT_MAX_LENGTH - 10);
    press(e, BS);
    win::end_edit(e, win::EDIT_ENTER);
    // Backspace removed the character before the cursor and pulled the last one left, so exactly
    // one is missing and the terminator has moved with it.
    EXPECT_EQ(std::strlen(text.data()), static_cast<std::size_t>(win::EDIT_MAX_LENGTH - 1));
}

}  // namespace
