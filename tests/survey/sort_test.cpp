// The six display orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace {

// Fills the global drive table, sets a sort order, runs sort_drives() and compares the resulting
// list with the expected letters. load() writes survey::table, sort_drives() works from it and
// from survey::order.sort_order, and listing() turns survey::order.drive_order into text. These
// globals outlive a case, so load() has to come before each sort and clear what the last case
// left.
struct Drive { char letter; std::uint64_t capacity, free; };

// Letters use positions 1 to 26, so C is 3. A capacity of 0 stands for an absent drive, which
// orders 2 to 6 leave out.
void load(const std::vector<Drive>& drives) {
    for (int d = 0; d <= 27; ++d) survey::table.drive_capacity[d] = 0;
    for (int d = 0; d <= 26; ++d) survey::table.drive_free[d] = 0;
    survey::table.drive_capacity[0] = survey::table.drive_capacity[27] = 1;
    for (const Drive& drive : drives) {
        survey::table.drive_capacity[drive.letter - 'A' + 1] = drive.capacity;
        survey::table.drive_free[drive.letter - 'A' + 1] = drive.free;
    }
}

// The listed drives as letters, "-" for an empty position.
std::string listing() {
    std::string text;
    for (int p = 1; p <= 26; ++p)
        text += survey::order.drive_order[p] == -1 ? '-' : static_cast<char>('A' + survey::order.drive_order[p] - 1);
    return text;
}

// Pads to the 26 positions of listing(): DFC is followed by 23 dashes. More than 26 letters would
// make the count wrap.
std::string present_first(const std::string& letters) {
    return letters + std::string(26 - letters.size(), '-');
}

constexpr std::uint64_t GB = 1000000000ull;

}  // namespace

TEST(SortOrders, Cases) {
    program_test::fresh_pc();
    struct Case { const char* what; int order; std::vector<Drive> drives; std::string expected; };
    const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::vector<Drive> three = {{'C', 100, 40}, {'D', 300, 30}, {'F', 200, 150}};
    // In the terabyte utilised case, C and D use 8000 GB and 5000 GB and E uses 4 GB. The low 32
    // bits of those figures are about 2.8, 0.7 and 4.0 thousand million, so a key cut to 32 bits
    // would put E first.
    const Case cases[] = {
        {"letters include absent drives", 1, three, all},
        {"capacity", 2, three, present_first("DFC")},
        {"utilised", 3, three, present_first("DCF")},           // 270, 60, 50
        {"utilised share", 4, three, present_first("DCF")},     // 90 %, 60 %, 25 %
        {"free", 5, three, present_first("FCD")},               // 150, 40, 30
        {"free share", 6, three, present_first("FCD")},         // 75 %, 40 %, 10 %
        {"equal capacity: later letter first", 2, {{'C', 500, 0}, {'E', 500, 1}, {'D', 100, 0}},
         present_first("ECD")},
        {"nothing used ranks after used, later letter first", 3,
         {{'C', 100, 100}, {'D', 100, 90}, {'E', 50, 50}}, present_first("DEC")},
        {"nothing used under the share", 4, {{'C', 100, 100}, {'D', 100, 90}, {'E', 50, 50}},
         present_first("DEC")},
        // 0.004 % truncates to 0 and is raised to 1, like 0 %: the later letter wins.
        {"0.004 % and 0 % tie", 4, {{'C', 100000, 99996}, {'D', 100000, 100000}, {'F', 100, 50}},
         present_first("FDC")},
        {"full drive first by utilised share", 4, {{'C', 100, 50}, {'D', 100, 0}},
         present_first("DC")},
        {"full drive last by free share", 6, {{'C', 100, 50}, {'D', 100, 0}, {'E', 100, 1}},
         present_first("CED")},
        {"no drives", 2, {}, present_first("")},
        // Keys are 64 bits: the low 32 bits alone would rank these the other way round.
        {"capacities above 4 GB", 2, {{'C', 0x100000000ull + 10, 0}, {'D', 0x200000000ull + 5, 0}},
         present_first("DC")},
        {"terabyte utilised", 3, {{'C', 9000 * GB, 1000 * GB}, {'D', 9000 * GB, 4000 * GB},
                                  {'E', 4 * GB + 1, 1}},
         present_first("CDE")},
        {"terabyte free", 5, {{'C', 9000 * GB, 1000 * GB}, {'D', 9000 * GB, 4000 * GB}},
         present_first("DC")},
    };
    for (const Case& c : cases) {
        load(c.drives);
        survey::order.sort_order = c.order;
        // The sort must rewrite all 26 positions: load() does not touch drive_order, and the case
        // without drives expects dashes after a case that listed some.
        survey::sort_drives();
        EXPECT_EQ(listing(), c.expected) << c.what << " (order " << c.order << ")";
        EXPECT_EQ(survey::order.sort_order, c.order) << c.what;
    }
}

TEST(SortOrders, ValueOutsideOneToSixReadsAsLetterOrder) {
    program_test::fresh_pc();
    for (int order : {0, 7, -3, 3001}) {
        load({{'C', 100, 40}, {'D', 300, 30}});
        survey::order.sort_order = order;
        survey::sort_drives();
        // Only C and D are loaded, yet A and Z stand at the ends, as letter order lists absent
        // drives too. The bad value is also replaced by 1, whereas valid orders stay as set.
        EXPECT_EQ(survey::order.drive_order[1], 1) << order;
        EXPECT_EQ(survey::order.drive_order[26], 26) << order;
        EXPECT_EQ(survey::order.sort_order, 1) << order;
    }
}
