// The settings: their defaults and how a configuration value is stored by key.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/settings.h"
#include "input/mouse.h"
#include "platform/sim/sim.h"
#include "support/program.h"
#include "survey/sort.h"
#include "windows/window.h"

// Checks the settings table from both ends: the values that stand before any configuration, and
// what a key with a value or text does to them. Each test starts from fresh_pc, because the
// settings are global and would otherwise carry over from one test to the next. Some tests call
// apply_setting directly and read the field back. The others write a configuration, run the whole
// program on the simulated machine and look at the settings, the simulated mouse or the screen
// afterwards.
TEST(Settings, Defaults) {
    program_test::fresh_pc();
    // Foregrounds lie in 0 to 15 and the backgrounds below are multiples of 0x10, so these
    // defaults would pass unchanged through the masks that apply_setting uses for their keys.
    EXPECT_EQ(base::settings.letter_colour, 15);
    EXPECT_EQ(base::settings.capacity_colour, 11);
    EXPECT_EQ(base::settings.utilized_colour, 14);
    EXPECT_EQ(base::settings.free_colour, 10);
    EXPECT_EQ(base::settings.heading_colour, 15);
    EXPECT_EQ(base::settings.table_background, 0x90);
    EXPECT_EQ(base::settings.totals_background, 0x40);
    EXPECT_EQ(base::settings.usage_bar_background, 0);
    EXPECT_EQ(base::settings.chart_background, 0);
    EXPECT_EQ(base::settings.selected_background, 0x10);
    EXPECT_EQ(base::settings.bar_background, 0x70);
    const std::uint8_t scheme[8] = {0x0F, 0x1F, 0x0F, 0x3F, 0x4F, 0x5F, 0x6F, 0x5F};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(base::settings.colour_scheme[i], scheme[i]) << "entry " << i;
    EXPECT_EQ(base::settings.chart_free_char, 0xB3);
    EXPECT_EQ(base::settings.chart_used_char, 0xBA);
    EXPECT_EQ(base::settings.chart_char_403, 0xB1);
    EXPECT_EQ(base::settings.chart_char_404, 0xB2);
    EXPECT_EQ(base::settings.usage_free_char, 0xDF);
    EXPECT_EQ(base::settings.usage_used_char, 0xDC);
    EXPECT_EQ(base::settings.table_column, 34);
    EXPECT_EQ(base::settings.table_row, 2);
    EXPECT_EQ(base::settings.totals_row, 17);
    EXPECT_EQ(base::settings.usage_bar_row, 20);
    EXPECT_EQ(base::settings.chart_column, 2);
    EXPECT_EQ(base::settings.chart_row, 2);
    EXPECT_EQ(base::settings.selected_column, 4);
    EXPECT_EQ(base::settings.selected_row, 22);
    EXPECT_STREQ(base::settings.companion_name, "DIRPILOT.COM");
    EXPECT_EQ(base::settings.sort_order, 1);
}

TEST(Settings, MouseDefaultsArriveAsOneBlockAtStart) {
    program_test::fresh_pc();
    // The key has to be queued before the run starts: Esc ends the program, which is how
    // run_program gets to return 0.
    sim::push_key(27);
    EXPECT_EQ(program_test::run_program({}), 0);
    EXPECT_EQ(base::settings.mouse_ratio_horizontal, 128);
    EXPECT_EQ(base::settings.mouse_ratio_vertical, 64);
    EXPECT_EQ(base::settings.primary_button, 1);
    EXPECT_EQ(base::settings.primary_key, 13);
    EXPECT_EQ(base::settings.secondary_key, 27);
    EXPECT_EQ(base::settings.middle_key, -59);
    // The ratios are read from the simulated mouse too, which shows that they were passed on to it
    // and not merely stored.
    EXPECT_EQ(sim::mouse_ratio_horizontal(), 128);
    EXPECT_EQ(sim::mouse_ratio_vertical(), 64);
}

// Giving the horizontal ratio alone is enough to hold back the whole block of mouse defaults. With
// only 4001 given, the vertical ratio stays 0 instead of becoming 64, and the primary key stays 0
// instead of 13.
TEST(Settings, GivenHorizontalRatioKeepsTheOtherMouseValuesAsGiven) {
    program_test::fresh_pc();
    program_test::write_config({"4001=200"});
    sim::push_key(27);
    EXPECT_EQ(program_test::run_program({}), 0);
    EXPECT_EQ(base::settings.mouse_ratio_horizontal, 200);
    EXPECT_EQ(base::settings.mouse_ratio_vertical, 0);
    EXPECT_EQ(base::settings.primary_key, 0);
}

TEST(Settings, ValuesAreMaskedByKind) {
    program_test::fresh_pc();
    struct Case { int key; int value; int expected; };
    // Each case reads the setting back through a function of the key.
    const auto read = [](int key) -> int {
        switch (key) {
        case 101: return base::settings.letter_colour;
        case 105: return base::settings.heading_colour;
        case 201: return base::settings.table_background;
        case 206: return base::settings.bar_background;
        case 304: return base::settings.colour_scheme[4];
        case 307: return base::settings.colour_scheme[7];
        case 401: return base::settings.chart_free_char;
        case 403: return base::settings.chart_char_403;
        case 406: return base::settings.usage_used_char;
        case 1001: return base::settings.table_column;
        case 1002: return base::settings.table_row;
        case 1042: return base::settings.selected_row;
        case 3001: return base::settings.sort_order;
        case 3002: return base::settings.refresh_seconds;
        case 4004: return base::settings.primary_key;
        case 4006: return base::settings.middle_key;
        // Lies outside the signed 16-bit range and matches no expected value, so a case whose key
        // is missing from the switch fails instead of passing by chance.
        default: return -99999;
        }
    };
    // Numbers wrap instead of being clamped: 70000 - 65536 gives 4464, and 40000 has bit 15 set,
    // so it reads as 40000 - 65536 = -25536. A background keeps bits 4 to 7 only, which turns 1
    // into 0 and 0x1F5 into 0xF0.
    const Case cases[] = {
        {101, 14, 14},   {101, 0x1E, 14},  {105, 31, 15},     // foregrounds: low nibble
        {201, 1, 0},     {201, 16, 0x10},  {201, 0x1F5, 0xF0}, {206, -1, 0xF0},  // backgrounds
        {304, 0x14F, 0x4F}, {307, 0xCE, 0xCE},                  // scheme entries: low byte
        {401, 0x1DB, 0xDB}, {403, 65, 65}, {406, -2, 0xFE},     // characters: low byte
        {1001, 40, 40},  {1002, 0, 0},     {1042, -5, -5},      // numbers: signed 16 bits
        {1001, 70000, 4464}, {1001, 40000, -25536},
        {3001, 9, 9},    {3002, 0, 0},     {3002, 60, 60},
        {4004, 27, 27},   {4006, -68, -68},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(base::apply_setting(c.key, c.value, nullptr)) << c.key;
        EXPECT_EQ(read(c.key), c.expected) << "key " << c.key << " value " << c.value;
    }
}

// The first name is shorter than the default, so it also shows that no tail of the old text
// remains. The second is cut after twelve characters, ten of LONGERNAME plus ".E".
TEST(Settings, CompanionNameIsTextOfAtMostTwelveCharacters) {
    program_test::fresh_pc();
    EXPECT_TRUE(base::apply_setting(2001, 0, "FM.EXE"));
    EXPECT_STREQ(base::settings.companion_name, "FM.EXE");
    EXPECT_TRUE(base::apply_setting(2001, 0, "LONGERNAME.EXE junk"));
    EXPECT_STREQ(base::settings.companion_name, "LONGERNAME.E");
}

TEST(Settings, UnknownKeysChangeNothing) {
    program_test::fresh_pc();
    // The keys just past each group, and the settings next to them that an
    // off-by-one range would write.
    const auto neighbours = [] {
        std::vector<int> values = {base::settings.letter_colour,    base::settings.heading_colour,
                                   base::settings.table_background, base::settings.bar_background,
                                   base::settings.chart_free_char,  base::settings.usage_used_char,
                                   base::settings.table_column,     base::settings.table_row,
                                   base::settings.selected_row,     survey::order.sort_order,
                                   base::settings.mouse_ratio_horizontal, base::settings.middle_key};
        // The full scheme is included because keys 299 and 308 sit on either side of its range.
        for (std::uint8_t entry : base::settings.colour_scheme) values.push_back(entry);
        return values;
    };
    const std::vector<int> before = neighbours();
    // The negative key guards against a lookup that drops the sign: -101 taken as 101 would change
    // the letter colour from 15 to 1.
    for (int key : {0, 100, 106, 200, 207, 299, 308, 400, 407, 1000, 1003, 2000, 2002, 3000, 3003,
                    4000, 4008, -101}) {
        // A number and a text are both supplied, so a key wrongly taken as either kind has
        // something to store.
        EXPECT_FALSE(base::apply_setting(key, 1, "X")) << key;
    }
    EXPECT_EQ(neighbours(), before);
    EXPECT_STREQ(base::settings.companion_name, "DIRPILOT.COM");
}

TEST(Settings, CompanionNameReachesTheKeyHelpLine) {
    program_test::fresh_pc();
    program_test::write_config({"2001=fm.exe"});
    sim::set_drive('C', sim::disk(8, 512, 1000, 10));
    // No key is queued here, so the run stops once idle, with the key-help line still on the
    // screen to be read.
    program_test::run_until_idle({});
    const std::string row = sim::row_text(25);
    // The literal is split before FM because a hex escape takes in every hex digit that follows,
    // and the F would become part of \xba. The configuration gives the name in lower case, yet
    // both the line and the setting hold it in capitals.
    EXPECT_NE(row.find("\xe2\x97\x84\xe2\x94\x98\xe2\x96\xba" "FM.EXE"), std::string::npos) << row;  // ◄┘►FM.EXE
    EXPECT_STREQ(base::settings.companion_name, "FM.EXE");
}
