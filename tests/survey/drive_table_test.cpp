// The drive survey: the kinds of drive, the full-width figures and the totals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "base/run_state.h"
#include "platform/sim/sim.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace {

int drive(char letter) { return letter - 'A' + 1; }

class SurveyTable : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        survey::order.sort_order = 1;
    }
    static void read(char first, char last) {
        base::run.range_start = drive(first);
        base::run.range_end = drive(last);
        survey::read_drive_data(base::run.range_start, base::run.range_end);
    }
};

}  // namespace

TEST_F(SurveyTable, KindsOfDrive) {
    struct Case {
        const char* kind;
        bool valid;
        plat::DiskFree reply;
        int param_error;           // -1: the device-parameter request succeeds
        std::uint64_t capacity, free;
        char mark;
    };
    const Case cases[] = {
        {"invalid letter", false, {}, -1, 0, 0, 0},
        {"no clusters", true, sim::disk(4, 512, 0, 0), -1, 0, 0, 0},
        {"ordinary", true, sim::disk(4, 512, 1000, 250), -1, 2048000, 512000, 0},
        {"network (error 1)", true, sim::disk(8, 512, 100, 10), 1, 409600, 40960, '_'},
        {"RAM drive (error 5)", true, sim::disk(1, 512, 100, 99), 5, 51200, 50688, '.'},
        {"other error", true, sim::disk(1, 512, 100, 0), 3, 51200, 0, 0},
        // More available than total blocks (a faulty report): nothing is used, and
        // the capacity is what is available, as df's Used + Avail.
        {"free above capacity", true, sim::disk(1, 512, 100, 150), -1, 76800, 76800, 0},
        // The largest 16-bit figures: the product still fits 32 bits.
        {"largest DOS figures", true, sim::disk(64, 512, 65534, 65534), -1,
         2147418112ull, 2147418112ull, 0},
        // Beyond 4 GB the figures stay exact in 64 bits.
        {"eight terabytes", true, sim::disk(8, 512, 0x80000000u, 0x40000000u), -1,
         8796093022208ull, 4398046511104ull, 0},
        {"largest 32-bit figures", true, sim::disk(0xFFFE, 0xFFFFFFFFu, 0xFFFFFFFFu, 1), -1,
         0xFFFFFFFFFFFFFFFFull, 0xFFFE * 0xFFFFFFFFull, 0},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        if (c.valid) sim::set_drive('D', c.reply);
        if (c.param_error >= 0) sim::set_param_error('D', c.param_error);
        read('D', 'D');
        const int d = drive('D');
        EXPECT_EQ(survey::table.drive_capacity[d], c.capacity) << c.kind;
        EXPECT_EQ(survey::table.drive_free[d], c.free) << c.kind;
        EXPECT_EQ(survey::table.drive_mark[d], c.mark) << c.kind;
        EXPECT_EQ(survey::drive_present(d), c.capacity != 0) << c.kind;
        EXPECT_EQ(survey::table.total_capacity, static_cast<double>(c.capacity)) << c.kind;
        EXPECT_EQ(survey::table.total_free, static_cast<double>(c.free)) << c.kind;
        EXPECT_EQ(survey::table.total_utilized, static_cast<double>(c.capacity - c.free)) << c.kind;
        EXPECT_EQ(survey::table.largest_capacity, static_cast<double>(c.capacity)) << c.kind;
    }
}

TEST_F(SurveyTable, TotalsOverTheRange) {
    sim::set_drive('C', sim::disk(8, 512, 1000, 400));     // 4,096,000 / 1,638,400
    sim::set_drive('D', sim::disk(8, 512, 3000, 3000));    // 12,288,000, all free
    sim::set_drive('F', sim::disk(1, 4096, 0x100000000ull - 1, 7));
    sim::set_drive('G', sim::disk(8, 512, 5000, 1));       // outside the range
    read('C', 'F');
    const std::uint64_t f_capacity = 4096ull * 0xFFFFFFFFull;
    EXPECT_EQ(survey::table.total_capacity, 4096000.0 + 12288000.0 + static_cast<double>(f_capacity));
    EXPECT_EQ(survey::table.total_free, 1638400.0 + 12288000.0 + 7 * 4096.0);
    EXPECT_EQ(survey::table.total_utilized,
              4096000.0 - 1638400.0 + static_cast<double>(f_capacity - 7 * 4096));
    EXPECT_EQ(survey::table.largest_capacity, static_cast<double>(f_capacity));
    EXPECT_FALSE(survey::drive_present(drive('E')));
    EXPECT_FALSE(survey::drive_present(drive('G')));
    EXPECT_EQ(sim::free_space_queries('G'), 0);
}

TEST_F(SurveyTable, RangeOfOneDriveQueriesOnlyThatDrive) {
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        sim::set_drive(letter, sim::disk(4, 512, 1000 + letter, 10));
    read('C', 'C');
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const int d = drive(letter);
        EXPECT_EQ(sim::free_space_queries(letter), letter == 'C' ? 1 : 0) << letter;
        EXPECT_EQ(survey::table.drive_capacity[d] != 0, letter == 'C') << letter;
        if (letter != 'C') {
            EXPECT_EQ(survey::table.drive_free[d], 0u) << letter;
        }
    }
    EXPECT_EQ(survey::table.drive_capacity[0], 1u);
    EXPECT_EQ(survey::table.drive_capacity[27], 1u);
}

TEST_F(SurveyTable, EmptyRangeGivesEmptyTableAndZeroTotals) {
    sim::set_drive('C', sim::disk(4, 512, 1000, 10));
    read('C', 'C');
    read('D', 'E');  // a second reading forgets the first
    for (int d = 1; d <= 26; ++d) EXPECT_EQ(survey::table.drive_capacity[d], 0u) << d;
    EXPECT_EQ(survey::table.total_capacity, 0.0);
    EXPECT_EQ(survey::table.total_utilized, 0.0);
    EXPECT_EQ(survey::table.total_free, 0.0);
    EXPECT_EQ(survey::table.largest_capacity, 0.0);
    EXPECT_EQ(survey::table.drive_capacity[0], 1u);
    EXPECT_EQ(survey::table.drive_capacity[27], 1u);
}

TEST_F(SurveyTable, AcquireReturnsTheRawReplies) {
    sim::set_drive('C', sim::disk(4, 512, 0xFFFF, 77));
    sim::set_param_block('C', 0, 123456789);
    survey::DriveQuery query = survey::acquire_drive(drive('C'));
    EXPECT_TRUE(query.valid);
    EXPECT_EQ(query.free.sectors_per_cluster, 4u);
    EXPECT_EQ(query.free.bytes_per_sector, 512u);
    EXPECT_TRUE(query.free.clusters_known);
    EXPECT_EQ(query.free.clusters_per_drive, 0xFFFFu);
    EXPECT_EQ(query.free.available_clusters, 77u);
    EXPECT_FALSE(query.params.failed);
    EXPECT_EQ(query.params.sectors, 123456789u);

    sim::set_param_error('C', 5);
    query = survey::acquire_drive(drive('C'));
    EXPECT_TRUE(query.params.failed);
    EXPECT_EQ(query.params.error, 5);
    // Without the whole reply the table still learns the kind (a RAM drive), and the
    // query carries no reply.
    query = survey::acquire_drive(drive('C'), false, false);
    EXPECT_EQ(survey::table.drive_mark[drive('C')], '.');
    EXPECT_FALSE(query.params.failed);
    EXPECT_EQ(query.params.error, 0);

    // An invalid drive's replies come back too: the device parameters are asked all the same.
    sim::set_invalid('C');
    sim::set_param_error('C', 15);
    query = survey::acquire_drive(drive('C'));
    EXPECT_FALSE(query.valid);
    EXPECT_EQ(query.free.sectors_per_cluster, 0u);
    EXPECT_FALSE(query.free.clusters_known);
    EXPECT_EQ(query.params.error, 15);
}

// Capacity is used + avail and free is avail, as df counts them: the blocks kept for
// root count neither as utilised nor as free, so utilised / capacity is df's Use%.
TEST_F(SurveyTable, FiguresAgreeWithDf) {
    struct Case {
        const char* what;
        plat::Figures figures;
        std::uint64_t capacity, free;
        int df_percent;  // df's Use%: used / (used + avail), rounded up
    };
    const Case cases[] = {
        {"5 % reserved", {1000000, 600000, 350000, 50000, 950000, 0, 0, false}, 950000, 350000, 64},
        {"no reserve", {1000000, 600000, 400000, 0, 1000000, 0, 0, false}, 1000000, 400000, 60},
        {"full for users, root's blocks left", {1000000, 950000, 0, 50000, 950000, 0, 0, false},
         950000, 0, 100},
        {"empty", {1000000, 0, 950000, 50000, 950000, 0, 0, false}, 950000, 950000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program_test::fresh_pc();
        sim::set_drive('D', sim::disk(8, 512, 1, 1));
        sim::set_figures('D', c.figures);
        read('D', 'D');
        const int d = drive('D');
        EXPECT_EQ(survey::table.drive_capacity[d], c.capacity);
        EXPECT_EQ(survey::table.drive_free[d], c.free);
        const double utilised = static_cast<double>(survey::table.drive_capacity[d] - survey::table.drive_free[d]);
        EXPECT_EQ(survey::table.total_utilized, utilised);
        EXPECT_EQ(utilised, static_cast<double>(c.figures.used));
        const double percent = 100.0 * utilised / static_cast<double>(survey::table.drive_capacity[d]);
        EXPECT_EQ(static_cast<int>(std::ceil(percent)), c.df_percent);
    }
}

namespace {

// What the hooks saw, in order: "?X" before X's queries (with how often X had been
// asked by then), "=X" after them (with the capacity already in the table).
std::string hook_calls;
int answers_wanted;

void record_asking(int d) {
    const char letter = static_cast<char>('A' + d - 1);
    hook_calls += "?" + std::string(1, letter) + std::to_string(sim::free_space_queries(letter)) + " ";
}

bool record_answered(int d, const survey::DriveQuery& query) {
    hook_calls += "=" + std::string(1, static_cast<char>('A' + d - 1));
    hook_calls += !query.valid ? "-" : std::to_string(survey::table.drive_capacity[d]);
    hook_calls += " ";
    return --answers_wanted > 0;
}

}  // namespace

TEST_F(SurveyTable, HooksSeeEachDriveBeforeAndAfterItsQueries) {
    struct Case { const char* hooks; int answers_wanted; const char* calls; };
    const Case cases[] = {
        {"both", 9, "?C0 =C51200 ?D0 =D- ?E0 =E102400 "},
        // The answer hook says when it has seen enough: the survey goes on without it.
        {"both", 2, "?C0 =C51200 ?D0 =D- ?E0 "},
        {"asking", 9, "?C0 ?D0 ?E0 "},
        {"answered", 9, "=C51200 =D- =E102400 "},
        {"none", 9, ""},
    };
    for (const Case& c : cases) {
        program_test::fresh_pc();
        sim::set_drive('C', sim::disk(1, 512, 100, 0));
        sim::set_drive('E', sim::disk(1, 512, 200, 0));
        hook_calls.clear();
        answers_wanted = c.answers_wanted;
        survey::DriveHooks hooks;
        const std::string which = c.hooks;
        if (which == "both" || which == "asking") hooks.asking = record_asking;
        if (which == "both" || which == "answered") hooks.answered = record_answered;
        survey::read_drive_data(drive('C'), drive('E'), hooks);
        EXPECT_EQ(hook_calls, c.calls) << c.hooks << " " << c.answers_wanted;
        // The hooks change nothing of what is gathered.
        EXPECT_EQ(survey::table.total_capacity, 153600.0) << c.hooks;
    }
}
