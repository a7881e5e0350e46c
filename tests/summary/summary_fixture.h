// Shared set-up for the summary renderer tests: a fresh simulated PC in the EGA/VGA
// colours, and drive tables written directly as a survey would leave them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/run_state.h"
#include "base/settings.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "support/program.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace summary_test {

struct DriveFigures { char letter; std::uint64_t capacity; std::uint64_t free; };

// An empty table with its sentinels and the identity order.
inline void clear_drives() {
    for (int d = 0; d <= survey::DRIVE_COUNT + 1; ++d) survey::table.drive_capacity[d] = 0;
    for (int d = 0; d <= survey::DRIVE_COUNT; ++d) {
        survey::table.drive_free[d] = 0;
        survey::table.drive_mark[d] = 0;
    }
    survey::table.drive_capacity[0] = 1;
    survey::table.drive_capacity[survey::DRIVE_COUNT + 1] = 1;
    survey::table.total_capacity = survey::table.total_utilized = survey::table.total_free = 0;
    survey::table.largest_capacity = 0;
    survey::order.sort_order = 1;
    for (int p = 1; p <= survey::DRIVE_COUNT; ++p) survey::order.drive_order[p] = p;
}

// Adds a drive and its share of the totals, as the survey sums them.
inline void add_drive(const DriveFigures& f) {
    const int d = f.letter - 'A' + 1;
    survey::table.drive_capacity[d] = f.capacity;
    survey::table.drive_free[d] = f.free;
    survey::table.total_capacity += static_cast<double>(f.capacity);
    survey::table.total_utilized += static_cast<double>(f.capacity - f.free);
    survey::table.total_free += static_cast<double>(f.free);
    if (static_cast<double>(f.capacity) > survey::table.largest_capacity)
        survey::table.largest_capacity = static_cast<double>(f.capacity);
}

inline void set_order(int order) {
    survey::order.sort_order = order;
    survey::sort_drives();
}

class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_test::fresh_pc();  // the default places; some tests move or hide elements
        screen::video.video_class = 7;
        screen::video.blink_state = false;
        base::run.utilized_highlight = static_cast<std::uint8_t>(base::settings.utilized_colour * 16 + 1);
        base::run.free_highlight = static_cast<std::uint8_t>(base::settings.free_colour * 16 + 1);
        clear_drives();
    }
};

// The attribute a summary element gets: its background XOR the drawn foreground.
inline std::uint8_t mix(std::uint8_t background, std::uint8_t foreground) {
    return static_cast<std::uint8_t>(background ^ foreground);
}

}  // namespace summary_test
