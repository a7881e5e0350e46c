// The trend window: gathered from the history file, laid out as a chart of used space
// with its projection, drawn into a framed window, stepped through the drives.
#include "summary/trend_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/beep.h"
#include "base/run_state.h"
#include "input/keyboard.h"
#include "platform/constant_init.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "survey/drive_table.h"
#include "windows/key_help.h"

namespace summary {

CONSTANT_INIT TrendWindow trend_window;

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// A fill date further out than this many spans of the history is not drawn: the
// history would shrink to a few columns.
constexpr std::int64_t PROJECTION_SPANS = 3;

constexpr int LETTER_POSITION = 8;  // the "x" of the title
const char TITLE[] = "\xB5 Drive x Trend \xC6";
const char KEY_HELP[] = "F1-Help ESC-Close \x11\xd9-Close \x1b\x1a-Other\xff" "drive";

// Interior rows and columns (from 1) of the window's parts.
constexpr int INFO_ROW = 1;
constexpr int CHART_TOP_ROW = 3;
constexpr int AXIS_ROW = CHART_TOP_ROW + TREND_CHART_ROWS;
constexpr int DATE_ROW = AXIS_ROW + 1;
constexpr int GROWTH_ROW = DATE_ROW + 1;
constexpr int FILL_ROW = GROWTH_ROW + 1;
constexpr int SURVEYS_ROW = FILL_ROW + 1;
constexpr int LABEL_COLUMN = 2;
constexpr int AXIS_COLUMN = 6;
constexpr int PLOT_COLUMN = AXIS_COLUMN + 1;
constexpr int INTERIOR_WIDTH = PLOT_COLUMN + TREND_CHART_COLUMNS + 1;
constexpr int TEXT_COLUMN = 2;

constexpr std::uint8_t FULL_BLOCK = 0xDB, LOWER_HALF = 0xDC, SHADE = 0xB0;
constexpr std::uint8_t VERTICAL = 0xB3, CORNER = 0xC0, HORIZONTAL = 0xC4, TICK = 0xC1;

// The chart rows (from the bottom) that carry a percentage.
struct Label { int row; const char* text; };
constexpr Label LABELS[] = {{11, "100%"}, {9, " 75%"}, {6, " 50%"}, {3, " 25%"}, {0, "  0%"}};

// The body that gives the window its interior: one line of the interior's width, and
// the rest of its rows empty.
std::string window_body() {
    std::string body(INTERIOR_WIDTH, '\xff');
    body += '~';
    return body;
}

// The cells of a UTF-8 text as code page 437, "?" for what has no glyph, at most width.
std::string cells_of(const char* text, std::size_t width) {
    std::string cells;
    for (std::size_t i = 0, size = std::strlen(text); i < size && cells.size() < width;) {
        const plat::Utf8Char c = plat::decode_utf8(text + i, size - i);
        char cell = '?';
        if (c.length != 0 && c.code >= 0x20 && c.code < 0x7F) cell = static_cast<char>(c.code);
        else if (c.length != 0 && c.code >= 0x80) {
            const int b = plat::unicode_to_cp437(c.code);
            if (b > 0) cell = static_cast<char>(b);
        }
        cells += cell;
        i += c.length == 0 ? 1 : c.length;
    }
    return cells;
}

void put_cells(int column, int row, std::uint8_t attr, const std::string& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i)
        screen::put_cell(column + static_cast<int>(i), row, attr, static_cast<std::uint8_t>(cells[i]));
}

int level_of(double used, double capacity) {
    if (!(capacity > 0)) return 0;
    const double share = std::clamp(used / capacity, 0.0, 1.0);
    return static_cast<int>(std::lround(share * TREND_LEVELS));
}

int column_of(std::int64_t time, std::int64_t start, std::int64_t end) {
    if (end <= start) return 0;
    const double at = static_cast<double>(time - start) / static_cast<double>(end - start);
    return std::clamp(static_cast<int>(at * TREND_CHART_COLUMNS), 0, TREND_CHART_COLUMNS - 1);
}

// The present drive after (step 1) or before (step -1) drive within first..last; 0 for none.
int present_drive_from(int drive, int step, int first, int last) {
    for (int d = drive + step; d >= first && d <= last; d += step)
        if (survey::drive_present(d)) return d;
    return 0;
}

}  // namespace

void reset_trend_window() {
    if (trend_window.window.save_buffer != nullptr) std::free(trend_window.window.save_buffer);
    trend_window = TrendWindow{};
}

TrendView trend_of(const survey::HistorySeries* series, const plat::DriveInfo& info) {
    TrendView view;
    view.mount_point = info.mount_point;
    view.type = info.fstype;
    view.source = info.source;
    // A drive that now holds another file system than its history has no history yet.
    if (series == nullptr || series->samples.empty() ||
        (info.ready && !survey::continues_series(*series, info.source, info.figures.size)))
        return view;
    view.has_history = true;
    const std::size_t start = survey::trend_window_start(series->samples);
    view.samples.assign(series->samples.begin() + static_cast<std::ptrdiff_t>(start), series->samples.end());
    view.trend = survey::fit_trend(series->samples);
    return view;
}

TrendView trend_of(const survey::History& history, const plat::DriveInfo& info) {
    return trend_of(survey::find_series(history, info.mount_point), info);
}

TrendHistory read_trend_history(int first, int last) {
    TrendHistory history;
    history.first = first;
    char path[survey::HISTORY_PATH_ROOM], reason[128];
    if (!survey::history_path(path, sizeof path, reason, sizeof reason)) return history;
    history.found = true;
    history.path = path;
    plat::DriveInfo info;
    for (int d = first; d <= last; ++d)
        history.mount_points.emplace_back(plat::last_reading(d, info) ? info.mount_point : "");
    std::vector<std::string_view> asked(history.mount_points.begin(), history.mount_points.end());
    survey::HistoryTails tails = survey::read_history_tails(path, asked, survey::TREND_WINDOW_SECONDS);
    history.series = std::move(tails.series);
    history.series.resize(history.mount_points.size());
    return history;
}

TrendView gather_trend(TrendHistory& history, int drive) {
    plat::DriveInfo info;
    if (!plat::last_reading(drive, info)) {
        TrendView none;
        none.drive = drive;
        return none;
    }
    const std::size_t at = static_cast<std::size_t>(drive - history.first);
    const bool in_range = drive >= history.first && at < history.mount_points.size();
    if (!in_range || history.mount_points[at] != info.mount_point) {
        // Not read for this mount point: its series now, kept for the next look.
        survey::HistorySeries series;
        if (history.found) {
            const std::string_view asked = info.mount_point;
            survey::HistoryTails tails = survey::read_history_tails(history.path.c_str(), std::span(&asked, 1),
                                                                    survey::TREND_WINDOW_SECONDS);
            if (!tails.series.empty()) series = std::move(tails.series.front());
        }
        if (!in_range) {
            TrendView view = trend_of(&series, info);
            view.drive = drive;
            return view;
        }
        history.mount_points[at] = info.mount_point;
        history.series[at] = std::move(series);
    }
    TrendView view = trend_of(&history.series[at], info);
    view.drive = drive;
    return view;
}

std::string full_in_cell(const survey::Trend& trend) {
    switch (trend.answer) {
        case survey::TrendAnswer::not_enough_history: return "-";
        case survey::TrendAnswer::not_filling: return "not filling";
        case survey::TrendAnswer::filling: break;
    }
    const std::int64_t days = survey::whole_days(trend.days_to_full);
    return std::to_string(days) + (days == 1 ? " day" : " days");
}

TrendChart chart_of(const TrendView& view) {
    TrendChart chart;
    std::fill(std::begin(chart.history), std::end(chart.history), -1);
    std::fill(std::begin(chart.projection), std::end(chart.projection), -1);
    if (view.samples.empty()) return chart;
    const survey::HistorySample& newest = view.samples.back();
    chart.start = view.samples.front().time;
    chart.end = newest.time;
    const survey::Trend& t = view.trend;
    const double capacity = static_cast<double>(newest.used) + static_cast<double>(newest.avail);
    if (t.answer == survey::TrendAnswer::filling) {
        const std::int64_t span = std::max<std::int64_t>(newest.time - chart.start, 1);
        const double days = std::min(t.days_to_full, static_cast<double>(PROJECTION_SPANS * span) / SECONDS_PER_DAY);
        chart.reaches_full = t.days_to_full * SECONDS_PER_DAY <= static_cast<double>(PROJECTION_SPANS * span);
        chart.end = newest.time + static_cast<std::int64_t>(std::ceil(days * SECONDS_PER_DAY));
    }
    // Each column shows the last sample of its bucket; a column between samples keeps
    // the one before, so that the history reads as one line.
    int last_level = -1, last_column = -1;
    for (const survey::HistorySample& s : view.samples) {
        const int column = column_of(s.time, chart.start, chart.end);
        const double cap = static_cast<double>(s.used) + static_cast<double>(s.avail);
        for (int c = last_column + 1; c < column; ++c) chart.history[c] = last_level;
        last_level = level_of(static_cast<double>(s.used), cap);
        chart.history[column] = last_level;
        last_column = column;
    }
    chart.newest_column = last_column;
    if (t.answer != survey::TrendAnswer::filling || chart.end <= newest.time) return chart;
    const double width = static_cast<double>(chart.end - chart.start) / TREND_CHART_COLUMNS;
    for (int c = chart.newest_column + 1; c < TREND_CHART_COLUMNS; ++c) {
        // The projection at the bucket's end: the growth from the newest sample on.
        const double time = static_cast<double>(chart.start) + (c + 1) * width;
        const double used = static_cast<double>(newest.used) +
                            t.bytes_per_day * (time - static_cast<double>(newest.time)) / SECONDS_PER_DAY;
        chart.projection[c] = level_of(used, capacity);
    }
    return chart;
}

void date_text(std::int64_t utc, char out[9]) {
    const plat::Date d = plat::local_date(utc);
    std::snprintf(out, 9, "%02d-%02d-%02d", std::clamp(d.month, 0, 99), std::clamp(d.day, 0, 99),
                  ((d.year - 1900) % 100 + 100) % 100);
}

void surveys_text(const TrendView& view, char* out, std::size_t size) {
    if (size == 0) return;
    if (view.samples.empty()) {
        std::snprintf(out, size, "No history of this drive yet");
        return;
    }
    char since[9];
    date_text(view.samples.front().time, since);
    std::snprintf(out, size, "%zu %s since %s", view.samples.size(), view.samples.size() == 1 ? "survey" : "surveys",
                  since);
}

void fill_text(const TrendView& view, char* out, std::size_t size) {
    survey::full_in_text(view.trend, out, size);
    if (view.trend.answer != survey::TrendAnswer::filling) return;
    // Far beyond any calendar a date says nothing.
    const double days = view.trend.days_to_full;
    if (!(days < 365.0 * 1000)) return;
    const std::size_t used = std::strlen(out);
    char date[9];
    date_text(view.trend.newest + static_cast<std::int64_t>(days * SECONDS_PER_DAY), date);
    std::snprintf(out + used, size - used, ", about %s", date);
}

TrendOutcome trend_key(TrendState& state, plat::KeyPair key) {
    if (key == plat::KeyPair{}) return TrendOutcome::close;
    if (key.ascii == plat::ASCII_ESC || key.ascii == plat::ASCII_ENTER) return TrendOutcome::close;
    if (key.ascii != 0) return TrendOutcome::none;
    int step = 0;
    if (key.scan == plat::SCAN_LEFT) step = -1;
    if (key.scan == plat::SCAN_RIGHT) step = 1;
    if (step == 0) return TrendOutcome::none;
    const int next = present_drive_from(state.drive, step, state.first, state.last);
    if (next == 0) return TrendOutcome::beep;
    state.drive = next;
    return TrendOutcome::new_drive;
}

void draw_trend(const TrendView& view, const win::window_record& w) {
    const int x0 = w.left + w.frame - 1;  // interior column c is x0 + c
    const int y0 = w.top + w.frame - 1;
    const auto text_attr = static_cast<std::uint8_t>(w.text_attr);
    const auto bar_attr = static_cast<std::uint8_t>(w.frame_attr);
    for (int row = 1; row <= w.rows; ++row)
        for (int c = 1; c <= w.width; ++c) screen::put_cell(x0 + c, y0 + row, text_attr, ' ');

    std::string info = view.mount_point;
    if (!view.type.empty()) info += "  " + view.type;
    if (!view.source.empty()) info += " on " + view.source;
    put_cells(x0 + TEXT_COLUMN, y0 + INFO_ROW, text_attr,
              cells_of(info.c_str(), static_cast<std::size_t>(w.width - TEXT_COLUMN)));

    const TrendChart chart = chart_of(view);
    for (const Label& label : LABELS)
        put_cells(x0 + LABEL_COLUMN, y0 + CHART_TOP_ROW + TREND_CHART_ROWS - 1 - label.row, text_attr, label.text);
    for (int r = 0; r < TREND_CHART_ROWS; ++r)
        screen::put_cell(x0 + AXIS_COLUMN, y0 + CHART_TOP_ROW + r, text_attr, VERTICAL);
    screen::put_cell(x0 + AXIS_COLUMN, y0 + AXIS_ROW, text_attr, CORNER);
    for (int c = 0; c < TREND_CHART_COLUMNS; ++c) {
        screen::put_cell(x0 + PLOT_COLUMN + c, y0 + AXIS_ROW, text_attr, HORIZONTAL);
        const int row_base = y0 + CHART_TOP_ROW + TREND_CHART_ROWS - 1;  // the chart's bottom row
        if (chart.history[c] >= 0) {
            const int level = chart.history[c];
            for (int r = 0; r < level / 2; ++r) screen::put_cell(x0 + PLOT_COLUMN + c, row_base - r, bar_attr, FULL_BLOCK);
            if (level % 2 == 1) screen::put_cell(x0 + PLOT_COLUMN + c, row_base - level / 2, bar_attr, LOWER_HALF);
        } else if (chart.projection[c] >= 0) {
            // The shade has no half: a cell shows once half of it is reached.
            const int cells = (chart.projection[c] + 1) / 2;
            for (int r = 0; r < cells; ++r) screen::put_cell(x0 + PLOT_COLUMN + c, row_base - r, text_attr, SHADE);
        }
    }

    if (chart.newest_column >= 0) {
        // Dates under the axis: the first sample at the left, the newest under its
        // column, the chart's end at the right when the projection runs on.
        char first[9], newest[9], end[9];
        date_text(chart.start, first);
        date_text(view.samples.back().time, newest);
        date_text(chart.end, end);
        const int right = PLOT_COLUMN + TREND_CHART_COLUMNS - 1;
        const int newest_at = PLOT_COLUMN + chart.newest_column;
        const bool projected = chart.newest_column < TREND_CHART_COLUMNS - 1 && chart.end > view.samples.back().time;
        screen::put_cell(x0 + PLOT_COLUMN, y0 + AXIS_ROW, text_attr, TICK);
        screen::put_cell(x0 + newest_at, y0 + AXIS_ROW, text_attr, TICK);
        put_cells(x0 + PLOT_COLUMN, y0 + DATE_ROW, text_attr, first);
        // The newest date stands centred under its column when it clears the others.
        const int newest_from = std::clamp(newest_at - 4, PLOT_COLUMN, right - 7);
        if (projected) {
            screen::put_cell(x0 + right, y0 + AXIS_ROW, text_attr, TICK);
            put_cells(x0 + right - 7, y0 + DATE_ROW, text_attr, end);
        }
        if (newest_from >= PLOT_COLUMN + 9 && (!projected || newest_from + 8 < right - 8))
            put_cells(x0 + newest_from, y0 + DATE_ROW, text_attr, newest);
    }

    char line[survey::TREND_TEXT_SIZE];
    survey::growth_text(view.trend, line, sizeof line);
    put_cells(x0 + TEXT_COLUMN, y0 + GROWTH_ROW, bar_attr, line);
    fill_text(view, line, sizeof line);
    put_cells(x0 + TEXT_COLUMN, y0 + FILL_ROW, bar_attr, line);
    surveys_text(view, line, sizeof line);
    put_cells(x0 + TEXT_COLUMN, y0 + SURVEYS_ROW, text_attr, line);
}

void show_trend_window(int drive, int first, int last) {
    if (drive < 1 || drive > survey::DRIVE_COUNT) return;
    // What the window holds lives in its state, not on the stack, while keys are waited for.
    TrendWindow& t = trend_window;
    // The series of every drive the window can step to, in one read from the file's end.
    t.history = read_trend_history(first, last);
    t.body = window_body();

    const int context = base::run.help_context;
    base::set_help_context(base::HELP_TREND);
    win::save_help_row();
    win::show_key_help(KEY_HELP);
    TrendState state{drive, first, last};
    char title[sizeof TITLE];
    std::memcpy(title, TITLE, sizeof TITLE);
    title[LETTER_POSITION] = static_cast<char>('A' + drive - 1);
    win::window_record& w = t.window;
    if (win::window_op(win::WIN_OPEN, w, title, t.body.c_str()) == 0) {
        for (TrendOutcome outcome = TrendOutcome::new_drive; outcome != TrendOutcome::close;) {
            if (outcome == TrendOutcome::new_drive) {
                // The title names the drive on show.
                title[LETTER_POSITION] = static_cast<char>('A' + state.drive - 1);
                screen::put_text(w.left + 2, w.top, title);
                t.view = gather_trend(t.history, state.drive);
                draw_trend(t.view, w);
            }
            outcome = trend_key(state, input::get_key());
            if (outcome == TrendOutcome::beep) base::beep();
        }
        win::window_op(win::WIN_CLOSE, w, title, t.body.c_str());
    }
    win::restore_help_row();
    base::set_help_context(context);
    // The history is read afresh at the next F6.
    t.history = TrendHistory{};
    t.view = TrendView{};
}

}  // namespace summary
