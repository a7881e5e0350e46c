// The drive table of the summary screen: two columns of 13 drive rows.
#include "summary/drive_table_view.h"

#include <cstdint>
#include <cstdio>

#include "base/format.h"
#include "base/settings.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "survey/drive_table.h"
#include "survey/sort.h"

namespace summary {

namespace {

const char heading_1[] = "D Cap  Utilized   Free\xB3" "D Cap  Utilized   Free";
const char heading_2[] = "R  Mb  Mb/Kb  %  Mb/Kb\xB3" "R  Mb  Mb/Kb  %  Mb/Kb";

constexpr double MEGABYTE = 1000000.0;
constexpr std::uint8_t BACKGROUND_CHAR = 0xB0;
constexpr std::uint8_t BACKGROUND_ATTR = 0x07;
constexpr std::uint8_t SEPARATOR_CHAR = 0xB3;

struct Highlight { int first, last; };
// Offsets within a drive row of the column that the sort order is by.
const Highlight highlights[7] = {
    {-1, -1}, {0, 0}, {1, 4}, {5, 11}, {12, 14}, {15, 21}, {12, 14},
};


}  // namespace

// Whole megabytes rounded to nearest while they fit the four cells, else whole
// gigabytes, terabytes or petabytes with their letter. Exabytes follow petabytes so
// that even the largest 64-bit count (18E) keeps to the four cells.
void capacity_text(std::uint64_t capacity, char text[32]) {
    const double bytes = static_cast<double>(capacity);
    long long shown = static_cast<long long>(bytes / MEGABYTE + 0.5);
    if (shown <= 9999) {
        base::format_decimal(shown, 4, text);
        return;
    }
    struct Unit { double size; char letter; };
    static const Unit units[] = {{1e9, 'G'}, {1e12, 'T'}, {1e15, 'P'}, {1e18, 'E'}};
    for (const Unit& unit : units) {
        shown = static_cast<long long>(bytes / unit.size + 0.5);
        if (shown <= 999 || unit.letter == 'E') {
            const int length = base::format_decimal(shown, 3, text);
            text[length] = unit.letter;
            text[length + 1] = '\0';
            return;
        }
    }
}

// The amount in megabytes (or kilobytes below one) as "%6.1f" and its unit letter;
// figures too wide for six cells move on to gigabytes, then terabytes. Petabytes and
// exabytes follow, so that file systems reporting tens of petabytes (object-store
// mounts do) keep to the field as well.
void amount_text(double megabytes, char text[24]) {
    // The figure and its letter, cut to the 23 characters text holds as snprintf cuts.
    const auto with_unit = [&](double amount, char unit) {
        char figure[64];
        const int length = base::format_one_decimal(amount, 6, figure, sizeof figure);
        int kept = 0;
        for (; kept < length && kept < 23; ++kept) text[kept] = figure[kept];
        if (kept < 23) text[kept++] = unit;
        text[kept] = '\0';
        return length + 1;
    };
    if (megabytes < 1) {
        with_unit(megabytes * 1000, 'k');
        return;
    }
    static const char units[] = {'m', 'g', 't', 'p', 'e'};
    double amount = megabytes;
    for (char unit : units) {
        const int width = with_unit(amount, unit);
        if (width <= 7 || unit == 'e') return;
        amount /= 1000.0;
    }
}

namespace {

void draw_drive_row(int drive, int column, int row) {
    const base::Settings& settings = base::settings;
    const std::uint64_t capacity = survey::table.drive_capacity[drive];
    const std::uint64_t free_bytes = survey::table.drive_free[drive];
    const double capacity_mb = static_cast<double>(capacity) / MEGABYTE;
    const double used_amount = static_cast<double>(capacity - free_bytes) / MEGABYTE;
    const double free_amount = static_cast<double>(free_bytes) / MEGABYTE;
    // The percentage comes from the megabyte figures, before any change of unit.
    const int free_percent = static_cast<int>(free_amount / capacity_mb * 100 + 0.5);

    char capacity_field[32];
    char used_field[24];
    char free_field[24];
    capacity_text(capacity, capacity_field);
    amount_text(used_amount, used_field);
    amount_text(free_amount, free_field);

    screen::move_cursor(column, row);
    screen::set_text_attr(base::attr_of(settings.table_background, settings.letter_colour));
    const char letter[2] = {static_cast<char>('A' + drive - 1), '\0'};
    screen::write_text(letter);
    screen::set_text_attr(base::attr_of(settings.table_background, settings.capacity_colour));
    screen::write_text(capacity_field);
    screen::set_text_attr(base::attr_of(settings.table_background, settings.utilized_colour));
    screen::write_text(used_field);
    const int used_percent = 100 - free_percent;
    char percent_field[16];
    if (used_percent >= 0) base::format_decimal(used_percent, 3, percent_field);
    else std::snprintf(percent_field, sizeof percent_field, "%3d", used_percent);
    screen::write_text(percent_field);
    screen::set_text_attr(base::attr_of(settings.table_background, settings.free_colour));
    screen::write_text(free_field);

    if (survey::order.sort_order >= 1 && survey::order.sort_order <= 6) {
        const Highlight h = highlights[survey::order.sort_order];
        // The field's foreground becomes the background, with black text on it.
        const std::uint8_t attr =
            static_cast<std::uint8_t>((screen::get_attr(column + h.first, row) & 0x0F) << 4);
        for (int offset = h.first; offset <= h.last; ++offset)
            screen::put_attr(column + offset, row, attr);
    }

    const char mark = survey::table.drive_mark[drive];
    if (mark != 0) {
        for (int offset = 0; offset <= 19; ++offset)
            if (screen::get_char(column + offset, row) == ' ')
                screen::put_char(column + offset, row, static_cast<std::uint8_t>(mark));
    }
}

}  // namespace

void draw_drive_table() {
    const base::Settings& settings = base::settings;
    if (settings.table_row == 0) return;
    const int c = settings.table_column;
    const int r = settings.table_row;

    screen::set_text_attr(settings.heading_colour);
    screen::move_cursor(c, r);
    screen::write_text(heading_1);
    screen::move_cursor(c, r + 1);
    screen::write_text(heading_2);

    for (int row = r + 2; row <= r + 14; ++row) screen::fill_cells(c, row, 45, BACKGROUND_ATTR, BACKGROUND_CHAR);

    screen::set_text_attr(base::attr_of(settings.table_background, settings.heading_colour));
    const char separator[2] = {static_cast<char>(SEPARATOR_CHAR), '\0'};
    for (int row = r + 2; row <= r + 14; ++row) {
        screen::move_cursor(c + 22, row);
        screen::write_text(separator);
    }

    for (int position = 1; position <= survey::DRIVE_COUNT; ++position) {
        const int drive = survey::order.drive_order[position];
        if (drive <= 0 || drive > survey::DRIVE_COUNT || survey::table.drive_capacity[drive] == 0)
            continue;
        if (position <= 13)
            draw_drive_row(drive, c, r + 1 + position);
        else
            draw_drive_row(drive, c + 23, r + position - 12);
    }
}

}  // namespace summary
