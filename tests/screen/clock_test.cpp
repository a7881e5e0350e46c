// The header clock: fields written at once when forced, then only where they changed.
#include <gtest/gtest.h>

#include <string>

#include "screen/clock.h"
#include "screen/screen.h"
#include "summary/summary_fixture.h"

namespace {

using summary_test::SummaryTest;

// Drives the header clock with simulated time and reads row 1 back: the date in columns 59 to 66,
// the time in 68 to 72, the seconds in 74 and 75. A forced write first gives the clock a known
// drawn state; a later update then writes only the fields that changed. Tests of partial updates
// put the markers in after the forced write, since a marker that survives proves that its field
// was left alone.
class HeaderClock : public SummaryTest {
protected:
    // The title's fields, with markers in place so that any write shows.
    void mark_fields() {
        screen::put_text(59, 1, "########");
        screen::put_text(68, 1, "#####");
        // The dot in column 73 lies outside all three field readers but inside the 17-character
        // texts compared below.
        screen::put_text(73, 1, ".##");
    }
    std::string date() { return sim::text(1, 59, 66); }
    std::string time() { return sim::text(1, 68, 72); }
    std::string seconds() { return sim::text(1, 74, 75); }
};

TEST_F(HeaderClock, ForceWritesDateTimeAndSeconds) {
    sim::set_clock(2026, 12, 22, 10, 7, 9);
    mark_fields();
    screen::force_header_clock();
    EXPECT_EQ(date(), "12-22-26");
    EXPECT_EQ(time(), "10:07");
    EXPECT_EQ(seconds(), "09");
    EXPECT_EQ(sim::text(1, 59, 75), "12-22-26 10:07.09");
}

TEST_F(HeaderClock, SameSecondWritesNothing) {
    screen::force_header_clock();
    mark_fields();
    screen::update_header_clock();
    sim::advance_clock_ms(990);  // 10:00:00.99, still the same second
    screen::update_header_clock();
    EXPECT_EQ(sim::text(1, 59, 75), "######## #####.##");
}

TEST_F(HeaderClock, NewSecondWritesOnlyTheSeconds) {
    sim::set_clock(2026, 12, 22, 10, 0, 58);
    screen::force_header_clock();
    mark_fields();
    // From 58 to 59 the minute stays the same, so only the seconds may lose their markers.
    sim::advance_clock_ms(1000);
    screen::update_header_clock();
    EXPECT_EQ(seconds(), "59");
    EXPECT_EQ(date(), "########");
    EXPECT_EQ(time(), "#####");
}

TEST_F(HeaderClock, NewMinuteWritesDateAndTime) {
    sim::set_clock(2026, 12, 22, 10, 0, 59);
    screen::force_header_clock();
    mark_fields();
    // One second after 10:00:59 carries into 10:01:00; the date is rewritten too, although the day
    // is the same.
    sim::advance_clock_ms(1000);
    screen::update_header_clock();
    EXPECT_EQ(sim::text(1, 59, 75), "12-22-26 10:01.00");
}

TEST_F(HeaderClock, CatchesUpAfterABusyStretch) {
    screen::force_header_clock();
    mark_fields();
    sim::advance_clock_ms((5 * 60 + 17) * 1000L);  // no poll while busy
    screen::update_header_clock();
    EXPECT_EQ(sim::text(1, 59, 75), "12-22-26 10:05.17");
}

TEST_F(HeaderClock, DateChangesWithTheFirstUpdateAfterMidnight) {
    sim::set_clock(2026, 12, 31, 23, 59, 59);
    // The markers are not used here, so the dot that the comparison expects is put in by hand.
    screen::put_text(73, 1, ".");
    screen::force_header_clock();
    EXPECT_EQ(sim::text(1, 59, 75), "12-31-26 23:59.59");
    sim::advance_clock_ms(1000);
    screen::update_header_clock();
    EXPECT_EQ(sim::text(1, 59, 75), "01-01-27 00:00.00");
}

TEST_F(HeaderClock, YearShowsItsLastTwoDigits) {
    struct Case { int year; const char* text; };
    // 2000, 2001 and 2003 need a leading zero: 2001 must give "01", not "1".
    const Case cases[] = {{2000, "03-04-00"}, {2001, "03-04-01"}, {1995, "03-04-95"},
                          {2003, "03-04-03"}, {2099, "03-04-99"}};
    for (const Case& c : cases) {
        sim::set_clock(c.year, 3, 4, 5, 6, 7);
        screen::force_header_clock();
        EXPECT_EQ(date(), c.text) << "year " << c.year;
        EXPECT_EQ(time(), "05:06") << "year " << c.year;
    }
}

TEST_F(HeaderClock, WritesCharactersOnly) {
    // An attribute unlike the usual ones fills the whole field range, so a write that touched
    // colours would show.
    for (int column = 59; column <= 75; ++column) screen::put_cell(column, 1, 0x5C, ' ');
    screen::force_header_clock();
    for (int column = 59; column <= 75; ++column)
        EXPECT_EQ(sim::attr_at(column, 1), 0x5C) << "column " << column;
}

}  // namespace
