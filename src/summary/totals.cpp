// The totals box and the selected-drive line's figures.
#include "summary/totals.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/format.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "summary/frame.h"
#include "survey/drive_table.h"

namespace summary {

namespace {

// Draws two parts of the summary: a three-row box of byte totals over the surveyed range, and a
// two-row line with one drive's letter, volume label and figures. Both work by overlay: a fixed
// template with its lines and captions goes down first, then the numbers are written over it at
// offsets counted in the template, so template texts and offsets must change together. The box is
// redrawn whole on each call. The drive line is split, its frame drawn on a full redraw and its
// values on each pass, so the values must cover whatever the previous drive left there. All
// figures come from the survey table, and positions and colours from the settings.
const char totals_capacity_row[] =
    "\xDA" "Total Bytes CAPACITY = "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" "\xBF";
const char totals_utilized_row[] =
    "\xB3" "Total Bytes UTILIZED =                     " "\xB3";
const char totals_free_row[] =
    "\xC0" "\xC4\xC4\xC4\xC4" "Total Bytes FREE = "
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" "\xD9";

// Counted from the box's left edge: one border cell and the 23 characters of "Total Bytes CAPACITY
// = " put the first value cell at 24. With 20 value cells, 24 to 43, the right border falls on 44,
// and the other two rows are laid out to the same width of 45.
constexpr int TOTALS_VALUE_OFFSET = 24;
constexpr int TOTALS_VALUE_ROOM = 20;   // up to the box's right edge
constexpr int SELECTED_VALUE_ROOM = 13;
constexpr int LABEL_ROOM = 12;

const char SELECTED_FRAME_TOP[] =
    "\xd5\xb5 DRIVE x \xc6\xcd\xcd\xcd\xcd\xcd\xb5 CAPACITY \xc6\xcd\xcd\xcd\xcd\xcd"
    "\xb5 UTILIZED (     %) \xc6\xb5 FREE (     %) \xc6\xb8";
// The "1" in each field stands at offset 19, 36 or 57, exactly where the byte counts are written,
// so the first values drawn replace it.
const char SELECTED_FRAME_BOTTOM[] =
    "\xd4\xb5              \xc6\xb5 1             \xc6\xb5 1             \xc6\xcd\xcd\xcd\xcd"
    "\xb5 1             \xc6\xbe";

// Writes text in one attribute from (column, row), cut at the right screen edge.
void put_line(int column, int row, std::uint8_t attr, const char* text) {
    for (const char* c = text; *c != '\0' && column <= plat::SCREEN_COLUMNS; ++c, ++column) {
        // Cells left of the screen are skipped while the column still advances, so the visible
        // rest keeps its place. The cast keeps box characters above 0x7F from turning negative
        // where char is signed.
        if (column >= 1) screen::put_cell(column, row, attr, static_cast<std::uint8_t>(*c));
    }
}

// A byte count and its " (nn%)" in the 20 cells of the totals box.
void write_total(int column, int row, double value, int percent) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " (%d%%)", percent);
    char count[32];
    // The suffix is made first because it decides the room left for the count: " (38%)" takes 6 of
    // the 20 cells and leaves 14, " (100%)" leaves 13.
    base::format_byte_count(value, TOTALS_VALUE_ROOM - static_cast<int>(std::strlen(suffix)), count);
    screen::move_cursor(column, row);
    screen::write_format("%s%s", count, suffix);
}

// A percentage as "%5.1f%%" writes it, at the cursor (cut as snprintf cuts).
void write_percent(double percent) {
    char text[40];
    int length = base::format_one_decimal(percent, 5, text, sizeof text - 1);
    if (length < 0) length = 0;
    // Stopping at 38 of the 40 bytes leaves index 38 for the percent sign and 39 for the
    // terminator.
    if (length > static_cast<int>(sizeof text) - 2) length = static_cast<int>(sizeof text) - 2;
    text[length] = '%';
    text[length + 1] = '\0';
    screen::write_text(text);
}

// A byte count left-aligned in the 13 cells of the selected-drive line.
void write_selected_count(int column, int row, double value) {
    char count[32];
    base::format_byte_count(value, SELECTED_VALUE_ROOM, count);
    screen::move_cursor(column, row);
    // The padding to 13 cells wipes the tail of a longer count from the drive shown before.
    screen::write_format("%-13s", count);
}

}  // namespace

void draw_totals_box() {
    const base::Settings& settings = base::settings;
    if (settings.totals_row == 0) return;
    const int x = settings.table_column;
    const int y = settings.totals_row;

    frame.fill_char = ' ';
    frame.fill_attr = settings.totals_background;
    fill_area(y, y + 2, x, x + 44);

    screen::set_text_attr(base::attr_of(settings.totals_background, settings.heading_colour));
    screen::move_cursor(x, y);
    screen::write_text(totals_capacity_row);
    screen::move_cursor(x, y + 1);
    screen::write_text(totals_utilized_row);
    screen::move_cursor(x, y + 2);
    screen::write_text(totals_free_row);

    screen::set_text_attr(base::attr_of(settings.totals_background, settings.capacity_colour));
    char count[32];
    base::format_byte_count(survey::table.total_capacity, TOTALS_VALUE_ROOM, count);
    screen::move_cursor(x + TOTALS_VALUE_OFFSET, y);
    screen::write_text(count);

    // No drive present: there is no share to compute, and none is shown as 0%.
    int free_percent = 0;
    int used_percent = 0;
    if (survey::table.total_capacity > 0) {
        // Only the free share is rounded; the used share is the remainder, so the two add up to
        // 100. With 30 free of 80, 37.5 becomes 38 and used is 62, where rounding both would give
        // 38 and 63.
        free_percent = static_cast<int>(survey::table.total_free / survey::table.total_capacity * 100 + 0.5);
        used_percent = 100 - free_percent;
    }
    screen::set_text_attr(base::run.utilized_highlight);
    write_total(x + TOTALS_VALUE_OFFSET, y + 1, survey::table.total_utilized, used_percent);
    screen::set_text_attr(base::run.free_highlight);
    write_total(x + TOTALS_VALUE_OFFSET, y + 2, survey::table.total_free, free_percent);
}

void draw_selected_drive_frame() {
    const base::Settings& settings = base::settings;
    if (settings.selected_row == 0) return;
    const auto attr = static_cast<std::uint8_t>(settings.selected_background ^ settings.heading_colour);
    put_line(settings.selected_column, settings.selected_row, attr, SELECTED_FRAME_TOP);
    put_line(settings.selected_column, settings.selected_row + 1, attr, SELECTED_FRAME_BOTTOM);
}

void draw_selected_drive_values(int drive) {
    const base::Settings& settings = base::settings;
    if (settings.selected_row == 0) return;
    if (!survey::drive_present(drive)) return;
    const int x = settings.selected_column;
    const int y = settings.selected_row;
    const char letter = static_cast<char>('A' + drive - 1);

    screen::set_text_attr(base::attr_of(settings.selected_background, settings.letter_colour));
    screen::move_cursor(x + 9, y);
    screen::write_format("%c", letter);

    char pattern[] = "X:*.*";
    pattern[0] = letter;
    // Room for an 8.3 name: 8 characters, the dot, 3 more and the terminator. A label such as
    // "BACKUPDI.SK" is closed up in place to "BACKUPDISK".
    char label[13];
    if (plat::find_first(pattern, plat::ATTR_VOLUME, label)) {
        // DOS hands back a long label in 8.3 form; the dot is not part of it.
        if (std::strlen(label) > 8) std::memmove(label + 8, label + 9, std::strlen(label + 9) + 1);
    } else {
        std::memset(label, ' ', LABEL_ROOM);
        label[LABEL_ROOM] = '\0';
    }
    screen::move_cursor(x + 3, y + 1);
    // Blanks all 12 label cells first, since a short label would leave the end of a longer one
    // standing.
    screen::write_format("%*s", LABEL_ROOM, "");
    screen::move_cursor(x + 3, y + 1);
    screen::write_text(label);

    const std::uint64_t capacity = survey::table.drive_capacity[drive];
    const std::uint64_t free_bytes = survey::table.drive_free[drive];
    // Converting before multiplying by 100 keeps a large byte count from overflowing 64 bits.
    const double free_percent =
        static_cast<double>(free_bytes) * 100 / static_cast<double>(capacity);

    screen::set_text_attr(base::attr_of(settings.selected_background, settings.capacity_colour));
    write_selected_count(x + 19, y + 1, static_cast<double>(capacity));

    screen::set_text_attr(base::attr_of(settings.selected_background, settings.utilized_colour));
    write_selected_count(x + 36, y + 1, static_cast<double>(capacity - free_bytes));
    screen::move_cursor(x + 46, y);
    // Five digits' width and the percent sign fill offsets 46 to 51, the gap between the frame's
    // brackets.
    write_percent(100 - free_percent);

    screen::set_text_attr(base::attr_of(settings.selected_background, settings.free_colour));
    write_selected_count(x + 57, y + 1, static_cast<double>(free_bytes));
    screen::move_cursor(x + 63, y);
    write_percent(free_percent);
}

}  // namespace summary
