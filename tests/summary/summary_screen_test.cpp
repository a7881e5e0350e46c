// The summary screen's survey of the range: sorted afterwards, under the busy notice,
// and for F10 with the extended window of each drive that answered; and the drawing by
// reaction.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/run_state.h"
#include "platform/sim/sim.h"
#include "summary/summary_screen.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace {

int drive(char letter) { return letter - 'A' + 1; }

class SummarySurvey : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        survey::order.sort_order = 1;
    }
    static void read(char first, char last, bool extended = false) {
        base::run.range_start = drive(first);
        base::run.range_end = drive(last);
        summary::survey_drives(extended);
    }
};

}  // namespace

TEST_F(SummarySurvey, ReadingSorts) {
    sim::set_drive('C', sim::disk(1, 512, 100, 0));
    sim::set_drive('D', sim::disk(1, 512, 300, 0));
    survey::order.sort_order = 2;
    read('C', 'D');
    EXPECT_EQ(survey::order.drive_order[1], drive('D'));
    EXPECT_EQ(survey::order.drive_order[2], drive('C'));
    EXPECT_EQ(survey::order.drive_order[3], -1);
}

namespace {
std::string notice_row;
std::uint8_t notice_letter;
int handler_calls;
}  // namespace

TEST_F(SummarySurvey, BusyNoticeNamesTheDriveBeingRead) {
    sim::set_drive('C', sim::disk(1, 512, 100, 0));
    sim::set_drive('E', sim::disk(1, 512, 100, 0));
    sim::set_not_ready('E', 1);
    const std::string row21_before = sim::row_text(21);
    notice_row.clear();
    handler_calls = 0;
    // The not-ready error comes from inside E's query: the screen shows that moment.
    plat::set_critical_error_handler([](unsigned) {
        notice_row = sim::row_text(21);
        notice_letter = sim::char_at(18, 21);
        ++handler_calls;
        return 1;
    });
    read('C', 'F');
    EXPECT_EQ(handler_calls, 1);
    EXPECT_NE(notice_row.find(" Reading Drive E Data "), std::string::npos) << notice_row;
    EXPECT_EQ(notice_letter, 'E');
    EXPECT_TRUE(survey::drive_present(drive('E')));  // retried and answered
    // The notice is gone afterwards.
    EXPECT_EQ(sim::row_text(21), row21_before);
}

namespace {
std::string windows_seen;
void note_window() {
    // The title of the extended window: "Drive x Extended Information" on row 14.
    const std::string row = sim::row_text(14);
    const std::size_t at = row.find("Drive ");
    if (at != std::string::npos && row.find("Extended Information") != std::string::npos) {
        const char d = row[at + 6];
        if (windows_seen.empty() || windows_seen.back() != d) windows_seen += d;
    }
}
}  // namespace

TEST_F(SummarySurvey, ExtendedShowsEachDriveThatAnsweredUntilEsc) {
    struct Case { std::string keys; const char* windows; };
    const Case cases[] = {
        {"   ", "CDF"},   // E does not answer: no window for it
        {"\x1b", "C"},    // Esc at the first window: the rest are read without
        {" \x1b", "CD"},
    };
    for (const Case& c : cases) {
        SetUp();
        for (char d : std::string("CDF")) sim::set_drive(d, sim::disk(1, 512, 100, 10));
        for (char k : c.keys) sim::push_key(k);
        windows_seen.clear();
        sim::set_poll_hook(note_window);
        read('C', 'F', true);
        sim::set_poll_hook(nullptr);
        EXPECT_EQ(windows_seen, c.windows) << c.keys.size() << " keys";
        EXPECT_EQ(sim::keys_left(), 0u);
        for (char d : std::string("CDEF")) EXPECT_EQ(sim::free_space_queries(d), 1) << d;
        EXPECT_TRUE(survey::drive_present(drive('F')));
    }
    // Without extended no window and no key.
    SetUp();
    sim::set_drive('C', sim::disk(1, 512, 100, 10));
    windows_seen.clear();
    sim::set_poll_hook(note_window);
    read('C', 'D');
    sim::set_poll_hook(nullptr);
    EXPECT_EQ(windows_seen, "");
}

TEST(SummaryReaction, EverythingWaitsForTheNextPassTheOrderIsDrawnAtOnce) {
    program_test::fresh_pc();
    summary::SummaryState state;
    state.redraw_pending = false;
    summary::draw_reaction(state, summary::NOTHING);
    EXPECT_FALSE(state.redraw_pending);
    summary::draw_reaction(state, summary::TABLE | summary::CHART);
    EXPECT_FALSE(state.redraw_pending);
    summary::draw_reaction(state, summary::EVERYTHING);
    EXPECT_TRUE(state.redraw_pending);
}
