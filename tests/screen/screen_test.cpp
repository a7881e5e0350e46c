// Cell primitives and video state on the simulated PC.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "support/program.h"
#include "windows/window.h"

namespace {

// Checks the cell primitives, the attribute mappings, the cursor shapes, blinking and video
// detection on the simulated PC. The calls consult the global screen::video, so the fixture sets
// class 7, blinking off and cursor kind 1 after the fresh PC, and tests then change the class as
// they need. Results are read from the simulator or straight from video memory, which holds a
// character byte and an attribute byte per cell, row after row.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        screen::video.video_class = 7;
        screen::video.blink_state = false;
        screen::video.cursor_kind = 1;
    }
};

TEST_F(Screen, MonoAttrTable) {
    struct Case { std::uint8_t in, out; };
    // Bit 7 makes no difference here: 0xF0 gives what 0x70 gives, and 0x8F what 0x0F gives.
    // Backgrounds 1 and 2 turn black, while 4, 6 and 7 turn into the reversed 0x70 or 0x78.
    const Case cases[] = {
        {0x70, 0x70}, {0xF0, 0x70}, {0x87, 0x07}, {0x1F, 0x0F}, {0x17, 0x07},
        {0x4F, 0x70}, {0x47, 0x78}, {0x74, 0x78}, {0x2F, 0x0F}, {0x6F, 0x70},
        {0x00, 0x00}, {0x07, 0x07}, {0x0F, 0x0F}, {0x78, 0x78}, {0x8F, 0x0F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::mono_attr(c.in), c.out) << std::hex << "attribute " << int(c.in);
}

TEST_F(Screen, ShadowAttrTable) {
    struct Case { std::uint8_t in, out; };
    // With a background, its nibble becomes the shadow's foreground: 0x9F gives 0x09. On black, a
    // bright foreground loses bit 3, so 0x0C gives 0x04, and a dark one becomes 0x08.
    const Case cases[] = {
        {0x1F, 0x01}, {0x9F, 0x09}, {0x70, 0x07}, {0x10, 0x01}, {0xFF, 0x0F},
        {0x0F, 0x07}, {0x0C, 0x04}, {0x08, 0x00}, {0x07, 0x08}, {0x00, 0x08}, {0x01, 0x08},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::shadow_attr(c.in), c.out) << std::hex << "attribute " << int(c.in);
}

TEST_F(Screen, PutCellOffsets) {
    screen::put_cell(1, 1, 0x1E, 'A');
    screen::put_cell(80, 25, 0x2C, 'Z');
    screen::put_cell(3, 2, 0x4F, 'q');
    const std::uint8_t* video = plat::video_memory();
    EXPECT_EQ(video[0], 'A');
    EXPECT_EQ(video[1], 0x1E);
    // (25 - 1) * 160 + (80 - 1) * 2 = 3998, so this cell takes the last two bytes of the 4000-byte
    // screen.
    EXPECT_EQ(video[3998], 'Z');
    EXPECT_EQ(video[3999], 0x2C);
    EXPECT_EQ(video[(3 - 1) * 2 + 160], 'q');
    EXPECT_EQ(video[(3 - 1) * 2 + 160 + 1], 0x4F);
    EXPECT_EQ(screen::get_char(3, 2), 'q');
    EXPECT_EQ(screen::get_attr(3, 2), 0x4F);
}

TEST_F(Screen, OutsideTheScreenAddressesTheNextRowByOffset) {
    // Column 81 of row 3 has the offset 2 * 160 + 80 * 2 = 480, which is also column 1 of row 4.
    screen::put_char(81, 3, 'X');
    EXPECT_EQ(sim::char_at(1, 4), 'X');
    // Beyond the last byte nothing is written and reads give 0.
    screen::put_cell(81, 25, 0x1F, 'Y');
    EXPECT_EQ(screen::get_char(81, 25), 0);
}

TEST_F(Screen, MonochromeMapsPutAttrButNotRaw) {
    screen::video.video_class = 0;
    screen::put_cell(10, 5, 0x4F, 'A');
    EXPECT_EQ(sim::attr_at(10, 5), 0x70);
    EXPECT_EQ(sim::char_at(10, 5), 'A');
    // The raw call bypasses the mapping that turned the same 0x4F into 0x70 above.
    screen::put_attr_raw(11, 5, 0x4F);
    EXPECT_EQ(sim::attr_at(11, 5), 0x4F);
    screen::put_attr(12, 5, 0x1F);
    EXPECT_EQ(sim::attr_at(12, 5), 0x0F);
}

TEST_F(Screen, ColourClassesWriteAttributesUnchanged) {
    // Both attributes have bit 7 set, so a class that cleared it would fail.
    for (int cls : {3, 7}) {
        screen::video.video_class = cls;
        screen::put_cell(1, 3, 0xCF, 'x');
        screen::put_attr(2, 3, 0x8E);
        EXPECT_EQ(sim::attr_at(1, 3), 0xCF) << "class " << cls;
        EXPECT_EQ(sim::attr_at(2, 3), 0x8E) << "class " << cls;
    }
}

TEST_F(Screen, PutCharKeepsAttributeAndPutTextWritesCharactersOnly) {
    screen::put_cell(5, 7, 0x1E, 'a');
    screen::put_char(5, 7, 'b');
    EXPECT_EQ(sim::attr_at(5, 7), 0x1E);
    EXPECT_EQ(sim::char_at(5, 7), 'b');

    // The attribute equals the column number, which gives every cell of the run its own value to
    // keep.
    for (int c = 20; c <= 26; ++c) screen::put_cell(c, 8, static_cast<std::uint8_t>(c), '.');
    screen::put_text(21, 8, "abc");
    EXPECT_EQ(sim::text(8, 20, 26), ".abc...");
    for (int c = 20; c <= 26; ++c) EXPECT_EQ(sim::attr_at(c, 8), c);

    // The whole screen is compared, because an empty text must not write even one character.
    const std::string before = sim::screen_text();
    screen::put_text(30, 9, "");
    EXPECT_EQ(sim::screen_text(), before);
}

TEST_F(Screen, ShadeCellKeepsCharacter) {
    screen::put_cell(4, 4, 0x1F, 'K');
    screen::shade_cell(4, 4);
    EXPECT_EQ(sim::attr_at(4, 4), 0x01);
    EXPECT_EQ(sim::char_at(4, 4), 'K');
    screen::put_cell(5, 4, 0x07, 'L');
    screen::shade_cell(5, 4);
    EXPECT_EQ(sim::attr_at(5, 4), 0x08);
    EXPECT_EQ(sim::char_at(5, 4), 'L');
}

TEST_F(Screen, CursorShapesPerVideoClass) {
    struct Case { int video_class, kind; std::uint16_t cx; };
    const Case cases[] = {
        {7, 0, 0x2000}, {7, 1, 0x0607}, {7, 2, 0x0007},
        {3, 0, 0x2000}, {3, 1, 0x0607}, {3, 2, 0x0007},
        {0, 0, 0x2000}, {0, 1, 0x0B0C}, {0, 2, 0x000C},
    };
    for (const Case& c : cases) {
        // The list of cursor types must start empty for each case, as exactly one entry is
        // expected. The class is set afterwards so that the reset cannot replace it.
        program_test::fresh_pc();
        screen::video.video_class = c.video_class;
        screen::set_cursor_shape(c.kind);
        ASSERT_EQ(sim::cursor_types().size(), 1u) << "class " << c.video_class << " kind " << c.kind;
        EXPECT_EQ(sim::cursor_types()[0], c.cx) << "class " << c.video_class << " kind " << c.kind;
        EXPECT_EQ(screen::video.cursor_kind, c.kind);
    }
}

TEST_F(Screen, UnknownCursorKindChangesNothing) {
    screen::set_cursor_shape(2);
    // Kinds 3 and -1 must neither reach the hardware nor replace the remembered kind 2.
    screen::set_cursor_shape(3);
    screen::set_cursor_shape(-1);
    EXPECT_EQ(sim::cursor_types().size(), 1u);
    EXPECT_EQ(screen::video.cursor_kind, 2);
}

TEST_F(Screen, BlinkOnAndOff) {
    screen::blink_on();
    EXPECT_TRUE(screen::video.blink_state);
    EXPECT_TRUE(sim::blink_state());
    screen::blink_off();
    EXPECT_FALSE(screen::video.blink_state);
    EXPECT_FALSE(sim::blink_state());
    // The recorded order matters, not just the final state. The extra parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(sim::blink_changes(), (std::vector<bool>{true, false}));
}

TEST_F(Screen, DetectionMasks) {
    struct Case { std::uint16_t equipment; bool ega; int mask; int video_class; std::uint16_t segment; };
    // With an EGA the class is the mask itself, even for equipment 0x30. Without one the equipment
    // decides: bits 4 and 5 both set give class 0, the other values class 3. The segment follows
    // those bits alone, 0xB000 for 0x30 and 0xB800 otherwise.
    const Case cases[] = {
        {0x0020, true, 15, 15, 0xB800}, {0x0020, true, 7, 7, 0xB800},
        {0x0020, true, 3, 3, 0xB800},   {0x0020, true, 0, 0, 0xB800},
        {0x0020, false, 7, 3, 0xB800},  {0x0020, false, 3, 3, 0xB800},
        {0x0030, false, 7, 0, 0xB000},  {0x0030, false, 3, 0, 0xB000},
        {0x0030, true, 7, 7, 0xB000},   {0x0010, false, 7, 3, 0xB800},
        {0x0000, true, 0, 0, 0xB800},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::set_equipment_word(c.equipment);
        sim::set_ega(c.ega);
        EXPECT_EQ(screen::detect_video(c.mask), c.video_class)
            << std::hex << "equipment " << c.equipment << " ega " << c.ega << " mask " << c.mask;
        EXPECT_EQ(screen::video.video_class, c.video_class);
        EXPECT_EQ(screen::video.video_segment, c.segment);
    }
}

TEST_F(Screen, WindowOpDetectsWithTheNegatedCode) {
    win::window_record unused;
    sim::set_ega(true);
    // Code -7 acts as detection mask 7. The record and both texts are only fillers here, and the
    // null buffer checked below shows that no window was opened.
    EXPECT_EQ(win::window_op(-7, unused, "", ""), 7);
    EXPECT_EQ(win::window_op(-3, unused, "", ""), 3);
    EXPECT_EQ(win::window_op(0, unused, "", ""), 0);
    EXPECT_EQ(screen::video.video_class, 0);
    EXPECT_EQ(unused.save_buffer, nullptr);
}

}  // namespace

// Runs of cells write what the same cells written one by one would: on across a row's
// end by the offset formula, nothing beyond the screen, the monochrome mapping for the
// mapped fill only.
TEST_F(Screen, RunsOfCellsWriteAsSingleCellsDo) {
    // Four cells from column 79 cover 79 and 80 of row 3, then 1 and 2 of row 4.
    screen::fill_cells(79, 3, 4, 0x1E, 'x');
    for (int column : {79, 80}) EXPECT_EQ(sim::char_at(column, 3), 'x') << column;
    for (int column : {1, 2}) EXPECT_EQ(sim::attr_at(column, 4), 0x1E) << column;
    EXPECT_NE(sim::char_at(3, 4), 'x');

    screen::fill_cells(79, 25, 5, 0x2F, 'y');  // three cells past the last
    EXPECT_EQ(sim::char_at(80, 25), 'y');
    // Row 0 begins 80 cells before the screen, so of 82 cells the first 80 are dropped and the
    // last two land in columns 1 and 2.
    screen::fill_cells(1, 0, 82, 0x2F, 'z');   // the row before the first: two cells land
    EXPECT_EQ(sim::char_at(1, 1), 'z');
    EXPECT_EQ(sim::char_at(2, 1), 'z');
    EXPECT_NE(sim::char_at(3, 1), 'z');

    screen::video.video_class = 0;
    screen::fill_cells(1, 6, 2, 0x4F, 'm');
    screen::fill_cells_raw(3, 6, 2, 0x4F, 'r');
    EXPECT_EQ(sim::attr_at(1, 6), 0x70);
    EXPECT_EQ(sim::attr_at(3, 6), 0x4F);
}

TEST_F(Screen, CellCopiesGiveZeroOutsideTheScreenAndDropWritesThere) {
    screen::put_cell(80, 25, 0x1F, 'E');
    std::uint8_t cells[8];
    // Only the first of the four cells exists. The buffer is uninitialised, so the six zeros have
    // to come from the call itself.
    screen::read_cells(80, 25, 4, cells);
    const std::uint8_t read[8] = {'E', 0x1F, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(cells, read, sizeof cells), 0);

    const std::uint8_t written[8] = {'a', 0x31, 'b', 0x32, 'c', 0x33, 'd', 0x34};
    screen::write_cells(79, 25, 4, written);
    EXPECT_EQ(sim::char_at(79, 25), 'a');
    EXPECT_EQ(sim::attr_at(80, 25), 0x32);
    // The first pair falls before the screen and is skipped, but it still uses up its two source
    // bytes: 'b' lands in column 1 and 'd' in column 3.
    screen::write_cells(80, 0, 4, written);  // cell (80, 0) lies before the screen
    EXPECT_EQ(sim::char_at(1, 1), 'b');
    EXPECT_EQ(sim::attr_at(3, 1), 0x34);
}
