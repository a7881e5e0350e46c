// The summary screen's state, its drawing by reaction, and the survey of the range under
// the busy notice and, for F10, the extended window.
#include "summary/summary_screen.h"

#include "base/run_state.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "summary/bars.h"
#include "summary/drive_table_view.h"
#include "summary/frame.h"
#include "summary/totals.h"
#include "survey/drive_table.h"
#include "survey/extended_window.h"
#include "survey/sort.h"
#include "windows/key_help.h"
#include "windows/message.h"

namespace summary {

SummaryState screen;

void reset_summary_screen() { screen = SummaryState{}; }

namespace {

constexpr int INDICATOR_COLUMN = 56;  // the ".." of "Sort(..)" in the main key-help text
constexpr int HELP_ITEM_LENGTH = 8;   // "F1-Help ", left out while help is missing

const char* const SORT_INDICATORS[] = {"DR", "DR", "Ca", "Ut", "%U", "Fr", "%F"};

void compute_shown_bounds(SummaryState& state) {
    state.first_shown_drive = survey::DRIVE_COUNT;
    state.last_shown_drive = 0;
    for (int d = 1; d <= survey::DRIVE_COUNT; ++d) {
        if (!survey::drive_present(d)) continue;
        if (d < state.first_shown_drive) state.first_shown_drive = d;
        if (d > state.last_shown_drive) state.last_shown_drive = d;
    }
    if (state.first_shown_drive < base::run.range_start) state.first_shown_drive = base::run.range_start;
    if (state.last_shown_drive > base::run.range_end) state.last_shown_drive = base::run.range_end;
}

void full_redraw(SummaryState& state) {
    // The start-up has just drawn the frame for the first pass.
    if (!state.first_pass) draw_summary_frame();
    compute_shown_bounds(state);
    draw_drive_table();
    draw_totals_box();
    draw_drive_bar_chart();
    draw_usage_bar();
    win::show_key_help(state.main_key_help);
    state.redraw_pending = false;
    draw_selected_drive_frame();
}

void clamp_selection(SummaryState& state) {
    if (state.selected_drive < state.first_shown_drive) state.selected_drive = state.first_shown_drive;
    if (state.selected_drive > state.last_shown_drive) state.selected_drive = state.last_shown_drive;
}

// The survey's hooks: the drive being asked in the busy notice, and for F10 the
// figures of each drive that answered.
void show_drive_asked(int drive) { win::busy_notice_drive(drive); }

bool show_drive_answer(int drive, const survey::DriveQuery& query) {
    if (!query.valid) return true;
    return survey::show_extended_window(drive, query);
}

}  // namespace

void draw_pass(SummaryState& state) {
    if (state.redraw_pending) full_redraw(state);
    state.first_pass = false;
    clamp_selection(state);
    if (survey::drive_present(state.selected_drive)) draw_selected_drive_values(state.selected_drive);
}

void prepare_wait() {
    base::set_help_context(base::HELP_SUMMARY);
    const int order = survey::order.sort_order >= 1 && survey::order.sort_order <= 6 ? survey::order.sort_order : 1;
    // Without a help file the key-help line starts without its "F1-Help " item, so
    // the "(..)" it names stands that much further left.
    const int column = base::run.help_state == 0 ? INDICATOR_COLUMN - HELP_ITEM_LENGTH
                                                 : INDICATOR_COLUMN;
    screen::put_text(column, plat::SCREEN_ROWS, SORT_INDICATORS[order]);
}

void draw_reaction(SummaryState& state, Reaction reaction) {
    // A new order redraws only what shows the order, the chart first.
    if (reaction & CHART) draw_drive_bar_chart();
    if (reaction & TABLE) draw_drive_table();
    if (reaction & EVERYTHING) state.redraw_pending = true;
}

void survey_drives(bool extended) {
    survey::DriveHooks hooks;
    hooks.asking = show_drive_asked;
    if (extended) hooks.answered = show_drive_answer;
    win::busy_notice_open();
    survey::read_drive_data(base::run.range_start, base::run.range_end, hooks);
    survey::sort_drives();
    win::message_close();
}

}  // namespace summary
