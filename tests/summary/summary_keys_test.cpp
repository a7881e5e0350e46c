// The summary screen's key table: what each key does to the screen's state and what it
// asks to redraw, one key at a time, without running the program.
#include <gtest/gtest.h>

#include <string>

#include "base/run_state.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "summary/summary_keys.h"
#include "summary/summary_screen.h"
#include "support/key_pair.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace {

using key_test::character;
using key_test::extended;
using summary::Reaction;

int drive(char letter) { return letter - 'A' + 1; }
char letter(int d) { return d == 0 ? '0' : static_cast<char>('A' + d - 1); }

// C, E and H answer in the range C..J; the screen shows C to H.
class SummaryKeys : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();
        sim::set_logical_drives(10);
        for (char d : std::string("CEH")) sim::set_drive(d, sim::disk(8, 512, 1000 + d, 300));
        base::run.range_start = drive('C');
        base::run.range_end = drive('J');
        survey::read_drive_data(base::run.range_start, base::run.range_end);
        survey::sort_drives();
        state.first_shown_drive = drive('C');
        state.last_shown_drive = drive('H');
    }
    summary::SummaryState state;
};

std::string reaction_text(Reaction r) {
    if (r == summary::NOTHING) return "nothing";
    std::string text;
    const struct { Reaction flag; const char* name; } names[] = {
        {summary::TABLE, "table"}, {summary::CHART, "chart"}, {summary::EVERYTHING, "everything"},
        {summary::LAUNCH, "launch"}, {summary::QUIT, "quit"},
    };
    for (const auto& n : names)
        if (r & n.flag) text += (text.empty() ? "" : "+") + std::string(n.name);
    return text;
}

TEST_F(SummaryKeys, EachKeyGivesItsReactionAndNewState) {
    struct Case {
        char selected;       // before
        int sort_order;      // before
        plat::KeyPair key;
        const char* reaction;
        char selected_after;
        int sort_order_after;
    };
    const Case cases[] = {
        // Characters select the drive of their masked code, when it is present.
        {'C', 1, character('e'), "nothing", 'E', 1},
        {'C', 1, character('H'), "nothing", 'H', 1},
        {'C', 1, character('d'), "nothing", 'C', 1},   // D is absent
        {'C', 1, character('\b'), "nothing", 'H', 1},  // 8: H
        {'C', 1, character('\t'), "nothing", 'C', 1},  // 9: I, absent
        {'E', 1, character(' '), "nothing", 'E', 1},
        // A character goes by its character whatever scan code came with it.
        {'E', 1, {'h', plat::SCAN_UP}, "nothing", 'H', 1},
        // Enter is no letter (13 would be M): it and F4 start the companion; Esc ends.
        {'E', 3, character(plat::ASCII_ENTER), "launch", 'E', 3},
        {'E', 3, extended(plat::SCAN_F4), "launch", 'E', 3},
        {'E', 3, character(plat::ASCII_ESC), "quit", 'E', 3},
        // Up and Down go to the next present drive and stay at the shown ends.
        {'C', 1, extended(plat::SCAN_DOWN), "nothing", 'E', 1},
        {'E', 1, extended(plat::SCAN_PGDN), "nothing", 'H', 1},
        {'H', 1, extended(plat::SCAN_DOWN), "nothing", 'H', 1},
        {'H', 1, extended(plat::SCAN_UP), "nothing", 'E', 1},
        {'E', 1, extended(plat::SCAN_PGUP), "nothing", 'C', 1},
        {'C', 1, extended(plat::SCAN_UP), "nothing", 'C', 1},
        // Home and End select the shown ends and go back to the letter order.
        {'H', 3, extended(plat::SCAN_HOME), "table+chart", 'C', 1},
        {'C', 5, extended(plat::SCAN_END), "table+chart", 'H', 1},
        // Left and Right cycle the six orders.
        {'E', 1, extended(plat::SCAN_LEFT), "table+chart", 'E', 6},
        {'E', 4, extended(plat::SCAN_LEFT), "table+chart", 'E', 3},
        {'E', 6, extended(plat::SCAN_RIGHT), "table+chart", 'E', 1},
        {'E', 2, extended(plat::SCAN_RIGHT), "table+chart", 'E', 3},
        // A time-out, F1 (the keyboard layer's own) and keys without a row do nothing.
        {'E', 2, key_test::NO_KEY, "nothing", 'E', 2},
        {'E', 2, extended(plat::SCAN_F1), "nothing", 'E', 2},
        {'E', 2, extended(plat::SCAN_F9), "nothing", 'E', 2},
        {'E', 2, extended(plat::SCAN_INSERT), "nothing", 'E', 2},
    };
    for (const Case& c : cases) {
        SetUp();
        state.selected_drive = drive(c.selected);
        survey::order.sort_order = c.sort_order;
        survey::sort_drives();
        const Reaction r = summary::summary_key(state, c.key);
        const std::string label = std::string("from ") + c.selected + " order " +
                                  std::to_string(c.sort_order) + " key (" + std::to_string(c.key.ascii) +
                                  ", " + std::to_string(c.key.scan) + ")";
        EXPECT_EQ(reaction_text(r), c.reaction) << label;
        EXPECT_EQ(letter(state.selected_drive), c.selected_after) << label;
        EXPECT_EQ(survey::order.sort_order, c.sort_order_after) << label;
        // The order shown is the one set: Home and the sort keys re-sort at once.
        const int first = survey::order.drive_order[1];
        if (c.sort_order_after == 1) {
            EXPECT_EQ(first, 1) << label;
        }
        EXPECT_EQ(state.first_shown_drive, drive('C')) << label;
        EXPECT_EQ(state.last_shown_drive, drive('H')) << label;
        EXPECT_EQ(sim::keys_left(), 0u) << label;
    }
}

TEST_F(SummaryKeys, DialogKeysWaitForTheirOwnKeys) {
    struct Case {
        const char* what;
        plat::KeyPair key;
        std::string typed;   // queued for the key's window
        const char* reaction;
        char range_start, range_end;
        int queries_of_e;    // the survey that a new range or F10 makes
    };
    const Case cases[] = {
        {"F2 Esc keeps the range", extended(plat::SCAN_F2), "\x1b", "nothing", 'C', 'J', 1},
        {"F2 Enter reads the new range", extended(plat::SCAN_F2), "\x0b" "D-E\r", "everything", 'D', 'E', 2},
        {"F10 reads again with the windows", extended(plat::SCAN_F10), "\x1b", "everything", 'C', 'J', 2},
        {"F3 stores and confirms", extended(plat::SCAN_F3), "x", "nothing", 'C', 'J', 1},
    };
    for (const Case& c : cases) {
        SetUp();
        state.selected_drive = drive('E');
        // Ctrl+End clears the field first; it is an extended key.
        for (char ch : c.typed) {
            if (ch == '\x0b')
                sim::push_scan(plat::SCAN_CTRL_END);
            else
                sim::push_key(static_cast<unsigned char>(ch));
        }
        const Reaction r = summary::summary_key(state, c.key);
        EXPECT_EQ(reaction_text(r), c.reaction) << c.what;
        EXPECT_EQ(letter(base::run.range_start), c.range_start) << c.what;
        EXPECT_EQ(letter(base::run.range_end), c.range_end) << c.what;
        EXPECT_EQ(sim::free_space_queries('E'), c.queries_of_e) << c.what;
        EXPECT_EQ(sim::keys_left(), 0u) << c.what;
        // The selection is the loop's to clamp at the next redraw.
        EXPECT_EQ(letter(state.selected_drive), 'E') << c.what;
    }
}

TEST(SummaryKeyTable, EveryKeyHasOneRow) {
    for (std::size_t i = 0; i < summary::SUMMARY_KEY_COUNT; ++i) {
        const plat::KeyPair key = summary::SUMMARY_KEYS[i].key;
        // A row is either a character or an extended key, never both or neither.
        EXPECT_NE(key.ascii == 0, key.scan == 0) << "row " << i;
        for (std::size_t j = i + 1; j < summary::SUMMARY_KEY_COUNT; ++j)
            EXPECT_NE(key, summary::SUMMARY_KEYS[j].key) << "rows " << i << " and " << j;
    }
}

}  // namespace
