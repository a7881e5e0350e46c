// The window object: layout, drawing, nesting, shadows and the error display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "support/program.h"
#include "windows/window.h"

namespace {

// Holds the letters and attributes of the whole screen, so one == covers every cell. Indexes count
// from 0 while the sim functions count from 1: row 23, column 26 is attrs[22][25].
struct Snapshot {
    std::vector<std::string> text;
    std::vector<std::vector<std::uint8_t>> attrs;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    Snapshot s;
    for (int row = 1; row <= 25; ++row) {
        s.text.push_back(sim::row_text(row));
        s.attrs.push_back(sim::row_attrs(row));
    }
    return s;
}

// A patterned screen, so that every restored cell is checked against a distinct value.
void fill_pattern() {
    // The mask keeps bit 7 of the attribute clear, and as 80 columns span fewer than 128 values,
    // no two cells of a row share an attribute. The letters a-z take one byte each, which lets
    // tests index a row's text by column.
    for (int row = 1; row <= 25; ++row)
        for (int c = 1; c <= 80; ++c)
            screen::put_cell(c, row, static_cast<std::uint8_t>((row * 7 + c) & 0x7F),
                          static_cast<std::uint8_t>('a' + (row + c) % 26));
}

void* no_memory(std::size_t) { return nullptr; }

// Gives each test a fresh machine in video class 7 with blinking off; tests that need another
// class call set_class themselves.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        win::window_record detection;
        win::window_op(-7, detection, "", "");
        screen::blink_off();
    }
    // A window_op code of zero or below selects the video class instead of working on a window: -3
    // gives class 3. The test takes nothing back from the record.
    void set_class(int video_class) {
        win::window_record detection;
        win::window_op(-video_class, detection, "", "");
    }
    // Fields not set here keep their defaults. That matters for the three attributes, which the
    // layout fills in from the colour scheme only when colour has the 100h bit.
    static win::window_record record(int kind, int left, int top, int rows, unsigned colour) {
        win::window_record w;
        w.kind = kind;
        w.left = left;
        w.top = top;
        w.rows = rows;
        w.colour = colour;
        return w;
    }
    // Runs an operation that shows a window error, and returns row 12 as it stood while
    // the error waited for its key (no key is queued, so the wait starves).
    static std::string row12_during_error(win::window_record& w, int code, const char* title,
                                          const char* text) {
        EXPECT_THROW(win::window_op(code, w, title, text), sim::Starved);
        return sim::row_text(12);
    }
};

TEST_F(Window, LayoutSizesAndPositions) {
    // Text after the last '~' is dropped, so "abc~de" is one line of 3. Lines beyond the row count
    // go into further columns, one blank apart: 5 lines of 12 in 3 rows need two columns, 2 * 13 -
    // 1 = 25. The title's length plus 2 is the least width. A window that would run off the screen
    // is moved back: an interior of 30 ends at column 79 with its frame and leaves 80 for the
    // shadow, so left 60 becomes 48.
    struct Case {
        int kind, left, top, rows;
        const char* title;
        const char* text;
        int frame, lines, line_width, width, new_left, new_top;
    };
    const Case cases[] = {
        {11, 2, 20, 1, "\xB4 MESSAGE \xC3", " Reading Drive . Data ~", 1, 1, 22, 22, 2, 20},
        {11, 2, 10, 2, "\xB4 MESSAGE \xC3", "no line here", 1, 0, 0, 13, 2, 10},
        {11, 2, 10, 1, "", "abc~de", 1, 1, 3, 3, 2, 10},
        {2, 1, 1, 22, "123456789012345678901234567890123456789012345678901234567890123456789012345", "", 1, 0, 0, 77, 1, 1},
        {12, 60, 3, 1, "TTTTTTTTTTTTTTTTTTTTTTTTTTTT", "x~", 1, 1, 1, 30, 48, 3},
        {12, 10, 20, 5, "", "a~b~c~d~e~", 1, 5, 1, 2, 10, 18},
        {12, 10, 22, 3, "", "a~b~c~", 1, 3, 1, 2, 10, 20},
        {21, 4, 2, 2, "", "a~b~c~d~", 0, 4, 1, 3, 4, 2},
        {20, 70, 24, 1, "", "0123456789012345~", 0, 1, 16, 16, 65, 24},
        {1, 1, 1, 3, "", "~~longest line~~short~", 1, 5, 12, 25, 1, 1},
        {11, 2, 10, 1, "", "~", 1, 1, 0, 2, 2, 10},
        {11, 2, 10, 1, "ttt", "", 1, 0, 0, 5, 2, 10},
    };
    for (const Case& c : cases) {
        win::window_record w = record(c.kind, c.left, c.top, c.rows, 0x104);
        const std::string where = std::string("title '") + c.title + "' text '" + c.text + "'";
        // Layout alone changes only the record: nothing is drawn and no save buffer is allocated.
        const Snapshot before = snapshot();
        EXPECT_EQ(win::window_op(win::WIN_LAYOUT, w, c.title, c.text), 0) << where;
        EXPECT_EQ(w.frame, c.frame) << where;
        EXPECT_EQ(w.lines, c.lines) << where;
        EXPECT_EQ(w.line_width, c.line_width) << where;
        EXPECT_EQ(w.width, c.width) << where;
        EXPECT_EQ(w.left, c.new_left) << where;
        EXPECT_EQ(w.top, c.new_top) << where;
        EXPECT_EQ(w.save_buffer, nullptr) << where;
        EXPECT_TRUE(snapshot() == before) << where;
    }
}

TEST_F(Window, LayoutColours) {
    // These are attribute bytes with the background in the high half. In classes 3 and 7 the bar
    // swaps the halves (1Fh gives F1h), and a foreground of F becomes 7 for the text. Class 3
    // without blinking also drops bit 7, so CEh gives text 4Eh and bar 6Ch. Class 0 comes down to
    // backgrounds 0 and 7. The fill equals the text attribute in every case.
    struct Case {
        int video_class;
        bool blink;
        std::uint8_t scheme;
        int frame_attr, text_attr, fill, bar_attr;
    };
    const Case cases[] = {
        {7, false, 0x1F, 0x1F, 0x17, 0x17, 0xF1},
        {7, false, 0x0F, 0x0F, 0x07, 0x07, 0xF0},
        {7, false, 0xE1, 0xE0, 0xE1, 0xE1, 0x1E},
        {7, false, 0xF4, 0xF0, 0xF4, 0xF4, 0x4F},
        {7, false, 0x4F, 0x4F, 0x47, 0x47, 0xF4},
        {7, true, 0xCE, 0xCF, 0xCE, 0xCE, 0xEC},
        {3, false, 0xCE, 0x4F, 0x4E, 0x4E, 0x6C},
        {3, true, 0xCE, 0xCF, 0xCE, 0xCE, 0xEC},
        {0, false, 0x2F, 0x0F, 0x07, 0x07, 0x78},
        {0, false, 0x70, 0x7F, 0x70, 0x70, 0x0F},
        {0, false, 0x4F, 0x70, 0x78, 0x78, 0x0F},
    };
    for (const Case& c : cases) {
        set_class(c.video_class);
        if (c.blink) screen::blink_on(); else screen::blink_off();
        base::settings.colour_scheme[3] = c.scheme;
        // 10Bh & 7 is 3, hence the scheme written to entry 3. The layout replaces colour with the
        // fill attribute, so the scheme number is gone afterwards and each case needs a new
        // record.
        win::window_record w = record(12, 10, 5, 1, 0x10B);  // only the low three bits count
        ASSERT_EQ(win::window_op(win::WIN_LAYOUT, w, "t", "x~"), 0);
        const std::string where = "class " + std::to_string(c.video_class) + " blink " +
                                  std::to_string(c.blink) + " scheme " + std::to_string(c.scheme);
        EXPECT_EQ(w.frame_attr, c.frame_attr) << where;
        EXPECT_EQ(w.text_attr, c.text_attr) << where;
        EXPECT_EQ(w.colour, static_cast<unsigned>(c.fill)) << where;
        EXPECT_EQ(w.bar_attr, c.bar_attr) << where;
    }
}

TEST_F(Window, DirectColoursAndTheirDefaults) {
    // Without the 100h bit in colour the caller's attributes are used as given. When they are left
    // unset, fixed ones take their place, and the 13h in colour gives way to 70h as well.
    win::window_record given = record(12, 10, 5, 1, 0x13);
    given.frame_attr = 0x1E;
    given.text_attr = 0x1B;
    given.bar_attr = 0x31;
    win::window_op(win::WIN_LAYOUT, given, "", "x~");
    EXPECT_EQ(given.frame_attr, 0x1E);
    EXPECT_EQ(given.text_attr, 0x1B);
    EXPECT_EQ(given.colour, 0x13u);
    EXPECT_EQ(given.bar_attr, 0x31);

    win::window_record unset = record(12, 10, 5, 1, 0x13);
    win::window_op(win::WIN_LAYOUT, unset, "", "x~");
    EXPECT_EQ(unset.frame_attr, 0x7F);
    EXPECT_EQ(unset.text_attr, 0x70);
    EXPECT_EQ(unset.colour, 0x70u);
    EXPECT_EQ(unset.bar_attr, 0x0F);
}

TEST_F(Window, OpenDrawsFrameTitleShadowAndText) {
    fill_pattern();
    const Snapshot before = snapshot();
    win::window_record w = record(11, 2, 20, 1, 0x104);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "\xB4 MESSAGE \xC3", " Reading Drive . Data ~"), 0);
    EXPECT_NE(w.save_buffer, nullptr);
    EXPECT_EQ(sim::text(20, 2, 25), "┌─┤ MESSAGE ├──────────┐");
    EXPECT_EQ(sim::text(21, 2, 25), "│ Reading Drive . Data │");
    EXPECT_EQ(sim::text(22, 2, 25), "└──────────────────────┘");
    EXPECT_EQ(sim::char_at(18, 21), '.');
    for (int c = 2; c <= 25; ++c) {
        EXPECT_EQ(sim::attr_at(c, 20), 0x4F) << c;
        EXPECT_EQ(sim::attr_at(c, 22), 0x4F) << c;
    }
    EXPECT_EQ(sim::attr_at(2, 21), 0x4F);
    for (int c = 3; c <= 24; ++c) EXPECT_EQ(sim::attr_at(c, 21), 0x47) << c;
    // The shadow: column 26 for rows 21-22 and row 23 for columns 3-26, in shadow colours
    // over the characters that were there.
    for (int row = 21; row <= 22; ++row) {
        EXPECT_EQ(sim::char_at(26, row), before.text[row - 1][25]);
        EXPECT_EQ(sim::attr_at(26, row), screen::shadow_attr(before.attrs[row - 1][25])) << row;
    }
    for (int c = 3; c <= 26; ++c)
        EXPECT_EQ(sim::attr_at(c, 23), screen::shadow_attr(before.attrs[22][c - 1])) << c;
    // The shadow is shifted one column right and one row down, so the cell below the left edge,
    // the one beside the top edge and the one past the shadow keep their attributes.
    EXPECT_EQ(sim::attr_at(2, 23), before.attrs[22][1]);
    EXPECT_EQ(sim::attr_at(26, 20), before.attrs[19][25]);
    EXPECT_EQ(sim::attr_at(27, 21), before.attrs[20][26]);
    EXPECT_EQ(screen::video.cursor_kind, 0);
    EXPECT_EQ(sim::cursor_types().back(), 0x2000);
    EXPECT_EQ(w.current, 0);

    ASSERT_EQ(win::window_op(win::WIN_CLOSE, w, "", ""), 0);
    EXPECT_EQ(w.save_buffer, nullptr);
    // Equality over the whole screen shows that the close also restores the cells under the
    // shadow, not just the 24 by 3 box.
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(Window, CloseKeepLeavesTheDrawingAndRestoresCursorAndAttribute) {
    // The cursor is placed before the open and moved afterwards, so its return to column 7, row 9
    // shows that the window remembered it. The attribute is checked against the constant
    // NORMAL_ATTR, not against the 1Eh set here.
    screen::move_cursor(7, 9);
    screen::set_text_attr(0x1E);
    win::window_record w = record(2, 1, 1, 3, 0x102);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "frame", "one~two~"), 0);
    screen::move_cursor(40, 2);
    screen::set_text_attr(0x4F);
    const Snapshot drawn = snapshot();
    ASSERT_EQ(win::window_op(win::WIN_CLOSE_KEEP, w, "", ""), 0);
    EXPECT_TRUE(snapshot() == drawn);
    EXPECT_EQ(w.save_buffer, nullptr);
    EXPECT_EQ(screen::cursor_column(), 7);
    EXPECT_EQ(screen::cursor_row(), 9);
    EXPECT_EQ(screen::text_attr(), screen::NORMAL_ATTR);
}

TEST_F(Window, FrameStylesPerVideoClass) {
    // The class changes the characters of some kinds only: 5 and 9 use codes from 86h to A3h in
    // class 7 but line characters in class 3, while 1 and 13 use line characters in class 7 too.
    // The interior is 4 wide, which puts the right edge in column 15.
    struct Case { int kind, video_class; const char* top_left_to_right; std::uint8_t vertical; };
    const Case cases[] = {
        {5, 3, "\xD5\xCD\xB8", 0xB3}, {5, 7, "\x86\x8A\x87", 0x8B}, {5, 0, "\xD5\xCD\xB8", 0xB3},
        {7, 3, "\xDA\xC4\xBF", 0xB3}, {9, 3, "\xC9\xCD\xBB", 0xBA}, {9, 7, "\x9E\xA2\x9F", 0xA3},
        {1, 7, "\xDA\xC4\xBF", 0xB3}, {13, 7, "\xC9\xCD\xBB", 0xBA}, {10, 7, "   ", 0x20},
        {14, 7, "\x80\x84\x81", 0x85},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        set_class(c.video_class);
        win::window_record w = record(c.kind, 10, 5, 1, 0x101);
        ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "", "abcd~"), 0);
        const std::string where = "kind " + std::to_string(c.kind) + " class " + std::to_string(c.video_class);
        EXPECT_EQ(sim::char_at(10, 5), static_cast<std::uint8_t>(c.top_left_to_right[0])) << where;
        EXPECT_EQ(sim::char_at(11, 5), static_cast<std::uint8_t>(c.top_left_to_right[1])) << where;
        EXPECT_EQ(sim::char_at(15, 5), static_cast<std::uint8_t>(c.top_left_to_right[2])) << where;
        EXPECT_EQ(sim::char_at(10, 6), c.vertical) << where;
        EXPECT_EQ(sim::char_at(15, 6), c.vertical) << where;
        win::window_op(win::WIN_CLOSE, w, "", "");
    }
}

TEST_F(Window, BottomCornersOfStyleFour) {
    // The corner codes run clockwise: 80h and 81h at the top, as the kind 14 case above shows,
    // then 82h at the bottom right and 83h at the bottom left. The bottom edge therefore reads
    // 83h, 84h, 82h.
    win::window_record w = record(4, 10, 5, 1, 0x101);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "", "ab~"), 0);
    EXPECT_EQ(sim::char_at(10, 7), 0x83);
    EXPECT_EQ(sim::char_at(11, 7), 0x84);
    EXPECT_EQ(sim::char_at(13, 7), 0x82);
    win::window_op(win::WIN_CLOSE, w, "", "");
}

TEST_F(Window, MousePresentMarksTheTopEdge) {
    // With a mouse present the second cell of the top edge shows a mark, and the bottom edge stays
    // plain. The flag has to be set before the open, which draws the frame.
    input::mouse.mouse_present = 0xFFFF;
    win::window_record w = record(1, 10, 5, 1, 0x101);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "", "abcd~"), 0);
    EXPECT_EQ(sim::text(5, 10, 15), "┌■───┐");
    EXPECT_EQ(sim::text(7, 10, 15), "└────┘");
    win::window_op(win::WIN_CLOSE, w, "", "");
}

TEST_F(Window, UnframedKind20HasShadowAndSavesOneMoreColumnAndRow) {
    fill_pattern();
    const Snapshot before = snapshot();
    win::window_record w = record(20, 10, 5, 2, 0x101);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "", "abc~de~"), 0);
    EXPECT_EQ(w.frame, 0);
    EXPECT_EQ(w.width, 3);
    EXPECT_EQ(sim::text(5, 10, 12), "abc");
    EXPECT_EQ(sim::text(6, 10, 12), "de ");
    // Shadow: column 13 for row 6, row 7 for columns 11-13.
    EXPECT_EQ(sim::attr_at(13, 5), before.attrs[4][12]);
    EXPECT_EQ(sim::attr_at(13, 6), screen::shadow_attr(before.attrs[5][12]));
    EXPECT_EQ(sim::attr_at(10, 7), before.attrs[6][9]);
    for (int c = 11; c <= 13; ++c) EXPECT_EQ(sim::attr_at(c, 7), screen::shadow_attr(before.attrs[6][c - 1])) << c;
    win::window_op(win::WIN_CLOSE, w, "", "");
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(Window, Kind21HasNeitherFrameNorShadow) {
    fill_pattern();
    const Snapshot before = snapshot();
    win::window_record w = record(21, 10, 5, 1, 0x101);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "", "abc~"), 0);
    // Columns 9, 13 and 14 still hold the pattern, so no frame was drawn. A shadow under this
    // single row would start at column 11 of row 6, the cell checked last.
    EXPECT_EQ(sim::text(5, 9, 14), before.text[4].substr(8, 1) + "abc" + before.text[4].substr(12, 2));
    EXPECT_EQ(sim::attr_at(13, 5), before.attrs[4][12]);
    EXPECT_EQ(sim::attr_at(11, 6), before.attrs[5][10]);
    win::window_op(win::WIN_CLOSE, w, "", "");
}

TEST_F(Window, LinesFlowIntoColumnsWhenTheInteriorIsWide) {
    // Without a frame the title is not drawn, yet its 10 characters plus 2 set the width. All five
    // lines then fit in the first row, and the second stays blank although two rows are asked for.
    win::window_record w = record(21, 10, 5, 2, 0x101);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "0123456789", "a~b~c~d~e~"), 0);
    // width 12, line_width 1: six lines a row, in cells of two columns.
    EXPECT_EQ(w.width, 12);
    EXPECT_EQ(sim::text(5, 10, 21), "a b c d e   ");
    EXPECT_EQ(sim::text(6, 10, 21), std::string(12, ' '));
    win::window_op(win::WIN_CLOSE, w, "", "");
}

TEST_F(Window, NestedWindowsCloseInReverseOrder) {
    fill_pattern();
    const Snapshot original = snapshot();
    // Each window saves what it covers when it opens, so the inner one holds cells of the outer
    // one, in columns 15-25 and rows 6-10. If the outer one closed first, the inner one would
    // later put those cells back on the screen.
    win::window_record outer = record(12, 5, 3, 6, 0x101);
    win::window_record inner = record(13, 15, 6, 4, 0x107);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, outer, "outer", "first line of outer~second~"), 0);
    const Snapshot with_outer = snapshot();
    ASSERT_EQ(win::window_op(win::WIN_OPEN, inner, "inner", "inner text that overlaps~x~"), 0);
    EXPECT_FALSE(snapshot() == with_outer);
    win::window_op(win::WIN_CLOSE, inner, "", "");
    EXPECT_TRUE(snapshot() == with_outer);
    win::window_op(win::WIN_CLOSE, outer, "", "");
    EXPECT_TRUE(snapshot() == original);
}

TEST_F(Window, ShadowsAtTheBottomRightEdge) {
    fill_pattern();
    const Snapshot before = snapshot();
    // The frame is 10 columns by 4 rows and the shadow adds one of each, so the last start that
    // fits is column 80 - 10 = 70 and row 25 - 4 = 21.
    win::window_record w = record(11, 75, 24, 2, 0x104);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "", "abcdefgh~ijk~"), 0);
    // Moved back so that frame and shadow end exactly in column 80 and row 25.
    EXPECT_EQ(w.left, 70);
    EXPECT_EQ(w.top, 21);
    EXPECT_EQ(sim::char_at(70, 21), 0xDA);
    EXPECT_EQ(sim::char_at(79, 24), 0xD9);
    for (int row = 22; row <= 24; ++row)
        EXPECT_EQ(sim::attr_at(80, row), screen::shadow_attr(before.attrs[row - 1][79])) << row;
    for (int c = 71; c <= 80; ++c)
        EXPECT_EQ(sim::attr_at(c, 25), screen::shadow_attr(before.attrs[24][c - 1])) << c;
    EXPECT_EQ(sim::attr_at(80, 21), before.attrs[20][79]);
    EXPECT_EQ(sim::attr_at(70, 25), before.attrs[24][69]);
    // Nothing spilled past the screen into the first rows.
    EXPECT_EQ(sim::row_attrs(1), before.attrs[0]);
    win::window_op(win::WIN_CLOSE, w, "", "");
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(Window, ShadowAtTheTopLeftCorner) {
    fill_pattern();
    const Snapshot before = snapshot();
    // The frame covers columns 1-4 and rows 1-3. The shadow is column 5 from row 2 down and row 4
    // from column 2 on, so column 5 of row 1 and column 1 of row 4 must stay as they were.
    win::window_record w = record(12, 1, 1, 1, 0x104);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "", "ab~"), 0);
    EXPECT_EQ(sim::char_at(1, 1), 0xD5);
    EXPECT_EQ(sim::attr_at(5, 1), before.attrs[0][4]);
    EXPECT_EQ(sim::attr_at(5, 2), screen::shadow_attr(before.attrs[1][4]));
    EXPECT_EQ(sim::attr_at(1, 4), before.attrs[3][0]);
    EXPECT_EQ(sim::attr_at(2, 4), screen::shadow_attr(before.attrs[3][1]));
    win::window_op(win::WIN_CLOSE, w, "", "");
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(Window, ErrorCases) {
    // The widths come from the titles, length plus 2: 76 gives 78, one more than a framed window
    // can have, and 79 gives 81, one more than the screen has. For framed windows the message
    // counts the frame as well, so 78 is reported as 80.
    struct Case {
        const char* what;
        int code;
        int kind;
        std::string title;
        const char* message;
        int result;
    };
    const Case cases[] = {
        {"width 78 framed", win::WIN_OPEN, 12, std::string(76, 'w'), "Menu too wide[ 80] for the screen", 2},
        {"width 78 layout", win::WIN_LAYOUT, 2, std::string(76, 'w'), "Menu too wide[ 80] for the screen", 2},
        {"width 81 unframed", win::WIN_OPEN, 21, std::string(79, 'w'), "Menu too wide[ 80] for the screen", 2},
        {"four digits", win::WIN_OPEN, 12, std::string(1000, 'w'), "Menu too wide[1004 for the screen", 2},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        fill_pattern();
        const Snapshot before = snapshot();
        win::window_record w = record(c.kind, 4, 6, 1, 0x104);
        // The error waits for a key before the call returns. With one queued, this half of the
        // loop checks the result and the restored screen; the second half queues none, so that the
        // message can be read.
        sim::push_key('x');
        EXPECT_EQ(win::window_op(c.code, w, c.title.c_str(), "a~"), c.result) << c.what;
        EXPECT_EQ(w.save_buffer, nullptr) << c.what;
        EXPECT_EQ(w.left, 4) << c.what;
        EXPECT_EQ(w.top, 6) << c.what;
        EXPECT_EQ(w.frame_attr, 0x4F) << c.what;  // colours are laid out all the same
        EXPECT_TRUE(snapshot() == before) << c.what;
        EXPECT_EQ(sim::keys_left(), 0u) << c.what;
        EXPECT_EQ(sim::beeps().size(), 1u) << c.what;

        program_test::fresh_pc();
        // A new record is needed because the first run has already written its attributes into w.
        win::window_record again = record(c.kind, 4, 6, 1, 0x104);
        const std::string row = row12_during_error(again, c.code, c.title.c_str(), "a~");
        const std::string expected = std::string(c.message) + "  ═►PRESS ANY KEY TO CONTINUE";
        EXPECT_EQ(row.substr(5, expected.size()), expected) << c.what;
    }
}

TEST_F(Window, TooWideMessageColours) {
    win::window_record w = record(12, 4, 6, 1, 0x104);
    row12_during_error(w, win::WIN_OPEN, std::string(76, 'w').c_str(), "a~");
    // The message has 33 characters from column 6, so message_end is 39, the first cell of the
    // prompt, whose attribute is 70h with bit 7 set. Two blanks, two cells of arrow and 25
    // characters take the prompt to column 67, which is message_end + 28.
    const int message_end = 6 + static_cast<int>(std::strlen("Menu too wide[ 80] for the screen"));
    EXPECT_EQ(sim::attr_at(6, 12), 0x70);
    EXPECT_EQ(sim::attr_at(message_end - 1, 12), 0x70);
    EXPECT_EQ(sim::attr_at(message_end, 12), 0xF0);
    EXPECT_EQ(sim::char_at(message_end + 2, 12), 0xCD);
    EXPECT_EQ(sim::char_at(message_end + 3, 12), 0x10);
    EXPECT_EQ(sim::attr_at(message_end + 28, 12), 0xF0);
    EXPECT_EQ(sim::attr_at(5, 12), 0);
}

TEST_F(Window, WidestFramedWindowThatFits) {
    // A title of 75 gives 77 inside, 79 with the frame and 80 with the shadow, so only column 1 is
    // left, whatever the record asks for.
    win::window_record w = record(12, 30, 6, 1, 0x104);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, std::string(75, 'w').c_str(), "a~"), 0);
    EXPECT_EQ(w.width, 77);
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(sim::char_at(79, 6), 0xB8);
    win::window_op(win::WIN_CLOSE, w, "", "");
}

TEST_F(Window, NoMemoryForTheSaveBuffer) {
    fill_pattern();
    const Snapshot before = snapshot();
    // This hook is global and stays set for the second attempt further down. The result 3 tells
    // this failure from the 2 for a window that is too wide.
    win::windows.allocate_save_buffer = no_memory;
    win::window_record w = record(12, 4, 6, 1, 0x104);
    sim::push_key(27);
    EXPECT_EQ(win::window_op(win::WIN_OPEN, w, "t", "abc~"), 3);
    EXPECT_EQ(w.save_buffer, nullptr);
    EXPECT_EQ(w.width, 3);  // the layout was done
    EXPECT_TRUE(snapshot() == before);

    win::window_record again = record(12, 4, 6, 1, 0x104);
    EXPECT_NE(row12_during_error(again, win::WIN_OPEN, "t", "abc~")
                  .find("Menu buffer overflow - menu ingored  ═►PRESS ANY KEY TO CONTINUE"),
              std::string::npos);
}

TEST_F(Window, ClosingAClosedWindow) {
    win::window_record w = record(12, 4, 6, 1, 0x104);
    ASSERT_EQ(win::window_op(win::WIN_OPEN, w, "t", "abc~"), 0);
    ASSERT_EQ(win::window_op(win::WIN_CLOSE, w, "", ""), 0);
    fill_pattern();
    const Snapshot before = snapshot();
    // Closing again shows an error and takes a key but still returns 0, so a caller cannot tell
    // from the result. WIN_CLOSE_KEEP does the same, which makes two beeps in all.
    sim::push_key('q');
    EXPECT_EQ(win::window_op(win::WIN_CLOSE, w, "", ""), 0);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(sim::keys_left(), 0u);
    sim::push_key('r');
    EXPECT_EQ(win::window_op(win::WIN_CLOSE_KEEP, w, "", ""), 0);
    EXPECT_EQ(sim::beeps().size(), 2u);

    win::window_record never = record(12, 4, 6, 1, 0x104);
    EXPECT_NE(row12_during_error(never, win::WIN_CLOSE, "", "").find("Cannot close this window  ═►PRESS"),
              std::string::npos);
}

TEST_F(Window, ErrorWaitShowsTheF1KeyAsNothing) {
    // F1 in the error's key wait finds no help; the wait goes on to the next key.
    win::window_record w = record(12, 4, 6, 1, 0x104);
    // If F1 ended the wait, the 'k' would be left over and the count at the end would be 1.
    sim::push_scan(plat::SCAN_F1);
    sim::push_key('k');
    win::window_op(win::WIN_CLOSE, w, "", "");
    EXPECT_EQ(sim::keys_left(), 0u);  // F1 and the 'k' that ended the wait
}

}  // namespace
