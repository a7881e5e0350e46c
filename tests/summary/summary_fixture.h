// Shared set-up for the summary renderer tests: a fresh simulated PC in the EGA/VGA
// colours, and drive tables written directly as a survey would leave them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/sim/sim.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "survey/drive_table.h"
#include "survey/sort.h"
#include "windows/screen.h"

namespace summary_test {

struct DriveFigures { char letter; std::uint64_t capacity; std::uint64_t free; };

// An empty table with its sentinels and the identity order.
inline void clear_drives() {
    for (int d = 0; d <= survey::DRIVE_COUNT + 1; ++d) survey::drive_capacity[d] = 0;
    for (int d = 0; d <= survey::DRIVE_COUNT; ++d) {
        survey::drive_free[d] = 0;
        survey::drive_mark[d] = 0;
    }
    survey::drive_capacity[0] = 1;
    survey::drive_capacity[survey::DRIVE_COUNT + 1] = 1;
    survey::total_capacity = survey::total_utilized = survey::total_free = 0;
    survey::largest_capacity = 0;
    survey::sort_order = 1;
    for (int p = 1; p <= survey::DRIVE_COUNT; ++p) survey::drive_order[p] = p;
}

// Adds a drive and its share of the totals, as the survey sums them.
inline void add_drive(const DriveFigures& f) {
    const int d = f.letter - 'A' + 1;
    survey::drive_capacity[d] = f.capacity;
    survey::drive_free[d] = f.free;
    survey::total_capacity += static_cast<double>(f.capacity);
    survey::total_utilized += static_cast<double>(f.capacity - f.free);
    survey::total_free += static_cast<double>(f.free);
    if (static_cast<double>(f.capacity) > survey::largest_capacity)
        survey::largest_capacity = static_cast<double>(f.capacity);
}

inline void set_order(int order) {
    survey::sort_order = order;
    survey::sort_drives();
}

class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // The default places; some tests move or hide elements.
        shell::table_column = 34;
        shell::table_row = 2;
        shell::totals_row = 17;
        shell::usage_bar_row = 20;
        shell::chart_column = 2;
        shell::chart_row = 2;
        shell::selected_column = 4;
        shell::selected_row = 22;
        win::video_class = 7;
        win::blink_state = false;
        shell::utilized_highlight = static_cast<std::uint8_t>(shell::utilized_colour * 16 + 1);
        shell::free_highlight = static_cast<std::uint8_t>(shell::free_colour * 16 + 1);
        clear_drives();
    }
};

// The attribute a summary element gets: its background XOR the drawn foreground.
inline std::uint8_t mix(std::uint8_t background, std::uint8_t foreground) {
    return static_cast<std::uint8_t>(background ^ foreground);
}

}  // namespace summary_test
