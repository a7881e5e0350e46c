// The drive bar chart and the usage bar.
#include "summary/bars.h"

#include <cstdint>

#include "base/settings.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "summary/frame.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace summary {

namespace {

// Draws two text-mode charts from the figures in survey::table: one vertical bar per present drive
// against a labelled scale, and one horizontal bar for all drives together. The drive chart paints
// its background first, then fills the shared scale array and writes its labels, and only then
// turns each drive's bytes into row counts for draw_bar. When the sort is by percentage, every bar
// has full height and shows shares; otherwise its height follows capacity. The usage bar needs
// neither the scale nor the sort order.
constexpr int CHART_ROWS = 20;
constexpr int USAGE_CELLS = 43;

// The literal is split after \xDA because a hex escape takes in every hex digit that follows, here
// the 0 of "0%".
const char usage_scale[] = "\xDA" "0%  10  20  30  40  50  60  70  80  90  100" "\xBF";

__extension__ typedef unsigned __int128 wide_uint;


struct ScaleUnit { double size; const char* label; };

// Kilobytes for small drives, then one decimal unit more per three digits, so the
// top label always fits its four cells.
ScaleUnit scale_unit(double largest) {
    // Each limit is 10,000 of the unit returned, so 9.5e6 bytes are labelled 9500 Kb while 1e7
    // bytes already become 10 Mb.
    if (largest < 1e7) return {1e3, "Kb"};
    if (largest < 1e10) return {1e6, "Mb"};
    if (largest < 1e13) return {1e9, "Gb"};
    if (largest < 1e16) return {1e12, "Tb"};
    if (largest < 1e19) return {1e15, "Pb"};
    return {1e18, "Eb"};
}

// Ascending, entry 0 belonging to the bottom row. It must hold the current unit's values before
// bar_rows is called; percentage mode uses it for labels only.
long long scale[CHART_ROWS];

// Rows of a bar reaching v scale units: the entries at or below v, except that
// reaching scale[18] already fills the whole bar.
int bar_rows(long long v) {
    // With a top of 500 the entries start 0, 26, 52, 78, 105, so v = 100 gives 4 rows, and v =
    // 473, the value of scale[18], gives 20. Entry 0 is 0 here, so even v = 0 gives one row.
    int count = 0;
    for (long long entry : scale)
        if (entry <= v) ++count;
    return count <= 18 ? count : CHART_ROWS;
}

void draw_bar(int column, int bottom_row, char letter, int total_rows, int used_rows,
              bool has_free) {
    const base::Settings& settings = base::settings;
    const std::uint8_t used_attr = base::attr_of(settings.bar_background, settings.utilized_colour);
    const std::uint8_t free_attr = base::attr_of(settings.bar_background, settings.free_colour);
    for (int j = 1; j < used_rows; ++j)
        screen::put_cell(column, bottom_row - j, used_attr, settings.chart_used_char);
    if (has_free)
        for (int j = used_rows; j < total_rows; ++j)
            screen::put_cell(column, bottom_row - j, free_attr, settings.chart_free_char);
    const auto ch = static_cast<std::uint8_t>(letter);
    // The letters go over the fill at both ends of the bar. The top one takes the free colour
    // whenever a byte is free, which keeps free space visible in a taller bar whose used rows
    // reach the full height. In a one-row bar both fall on the same cell and the bottom letter,
    // written second, stays.
    screen::put_cell(column, bottom_row - (total_rows - 1), has_free ? free_attr : used_attr, ch);
    screen::put_cell(column, bottom_row, used_rows > 0 ? used_attr : free_attr, ch);
}

}  // namespace

void draw_drive_bar_chart() {
    const base::Settings& settings = base::settings;
    if (settings.chart_row == 0) return;
    const int x = settings.chart_column;
    const int y = settings.chart_row;

    // The three fills overlap, so their order matters: the densest pattern goes last on row y +
    // 10, which the even-row pass has also painted. In percentage mode that row is the one
    // labelled 50.
    frame.fill_attr = base::attr_of(settings.chart_background, 0x07);
    frame.fill_char = 0xB0;
    fill_area(y, y + 19, x + 4, x + 29);
    frame.fill_char = 0xB1;
    for (int i = 0; i <= 18; i += 2) fill_area(y + i, y + i, x + 4, x + 29);
    frame.fill_char = 0xB2;
    fill_area(y + 10, y + 10, x + 4, x + 29);

    // Orders 4 and 6 are the two that highlight the percentage column in the drive table.
    const bool percent_mode = survey::order.sort_order == 4 || survey::order.sort_order == 6;
    const ScaleUnit unit = scale_unit(survey::table.largest_capacity);
    screen::set_text_attr(base::attr_of(settings.chart_background, settings.heading_colour));
    if (percent_mode) {
        for (int i = 0; i < CHART_ROWS; ++i) scale[i] = 5 * (i + 1);
    } else {
        const long long top = static_cast<long long>(survey::table.largest_capacity / unit.size);
        for (int i = 0; i < CHART_ROWS; ++i) scale[i] = top * i / 19;
    }
    for (int i = 0; i < CHART_ROWS; ++i) {
        screen::move_cursor(x, y + 19 - i);
        screen::write_format("%4lld", scale[i]);
    }
    // Written after the labels because it replaces the two leading blanks of the bottom one: "
    // 0" becomes "Kb 0".
    screen::move_cursor(x, y + 19);
    screen::write_text(percent_mode ? " %" : unit.label);

    for (int position = 1; position <= survey::DRIVE_COUNT; ++position) {
        const int drive = survey::order.drive_order[position];
        // The capacity test also protects the division by capacity below. A skipped position
        // leaves its column empty, since columns follow the sort position.
        if (drive < 1 || drive > survey::DRIVE_COUNT || survey::table.drive_capacity[drive] == 0)
            continue;
        const std::uint64_t capacity = survey::table.drive_capacity[drive];
        const std::uint64_t free_bytes = survey::table.drive_free[drive];
        int total_rows = CHART_ROWS;
        int used_rows = 0;
        if (percent_mode) {
            // 20 x free overflows 64 bits only for drives beyond any real size,
            // but the wide product costs nothing.
            const int free_rows =
                static_cast<int>(static_cast<wide_uint>(free_bytes) * CHART_ROWS / capacity);
            // Free rows round down: a drive 37 % free gets 7 free and 13 used rows, one 4 % free
            // gets 20 used rows.
            used_rows = CHART_ROWS - free_rows;
        } else {
            total_rows = bar_rows(static_cast<long long>(static_cast<double>(capacity) / unit.size));
            // An entirely free drive has to bypass bar_rows, whose minimum of one row would colour
            // the bottom letter as used.
            if (free_bytes != capacity)
                used_rows = bar_rows(
                    static_cast<long long>(static_cast<double>(capacity - free_bytes) / unit.size));
        }
        draw_bar(x + 3 + position, y + 19, static_cast<char>('A' + drive - 1), total_rows,
                 used_rows, free_bytes > 0);
    }
}

void draw_usage_bar() {
    const base::Settings& settings = base::settings;
    if (settings.usage_bar_row == 0) return;
    const int x = settings.table_column;
    const int y = settings.usage_bar_row;

    screen::set_text_attr(base::attr_of(settings.usage_bar_background, settings.heading_colour));
    screen::move_cursor(x, y);
    screen::write_text(usage_scale);
    screen::move_cursor(x, y + 1);
    screen::write_format("%c", 0xC0);
    screen::move_cursor(x + 44, y + 1);
    screen::write_format("%c", 0xD9);

    // With no drive present nothing is used: the whole bar shows free.
    int used_cells = 0;
    if (survey::table.total_capacity > 0) {
        // Any free share above 0.01 % counts as a whole percent.
        const int free_percent =
            static_cast<int>(survey::table.total_free / survey::table.total_capacity * 100 + 0.99);
        // For 25.5 % free, free_percent is 26 and 74 * 43 / 100 gives 31 used cells.
        used_cells = (100 - free_percent) * USAGE_CELLS / 100;
        // From 98 % free upwards the division yields 0, so one cell is forced to keep a small used
        // amount visible.
        if (used_cells == 0 && survey::table.total_free < survey::table.total_capacity) used_cells = 1;
        if (used_cells < 0) used_cells = 0;
    }
    const std::uint8_t used_attr = base::attr_of(settings.bar_background, settings.utilized_colour);
    const std::uint8_t free_attr = base::attr_of(settings.bar_background, settings.free_colour);
    for (int i = 0; i < USAGE_CELLS; ++i)
        screen::put_cell(x + 1 + i, y + 1, i < used_cells ? used_attr : free_attr,
                      i < used_cells ? settings.usage_used_char : settings.usage_free_char);
}

}  // namespace summary
