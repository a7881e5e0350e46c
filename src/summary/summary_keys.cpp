// The summary screen's key table and its actions: selection, sort orders, the range
// dialog, the store, the extended window; Enter and Esc are answered by the loop above.
#include "summary/summary_keys.h"

#include <cstdio>

#include "base/run_state.h"
#include "input/keyboard.h"
#include "platform/platform.h"
#include "summary/refresh.h"
#include "summary/store.h"
#include "summary/trend_window.h"
#include "survey/drive_table.h"
#include "survey/history.h"
#include "survey/sort.h"
#include "windows/key_help.h"
#include "windows/line_editor.h"
#include "windows/message.h"
#include "windows/window.h"

namespace summary {

namespace {

constexpr int SORT_ORDERS = 6;

const char RANGE_TITLE[] = "\xb5 Edit the selected DRIVE RANGE \xc6";
const char RANGE_TEXT[] =
    "~~~ If floppy drive(s) are included ~   in the range, there must be~"
    "   diskettes in those drive(s).~";
const char RANGE_KEY_HELP[] =
    "F1-Help ESC-Cancel \x11\xd9-Accept CTRL+END-Clear \x1b\x1a Ins Del Home End";
constexpr win::window_record RANGE_WINDOW{.kind = 13, .left = 25, .top = 10, .rows = 6, .colour = 0x107};
constexpr win::field_descriptor RANGE_FIELD{.column = 41, .row = 12, .width = 3, .max_length = 3,
                                            .attr = 0x0F, .restore = 0};

char drive_letter(int drive) { return static_cast<char>('A' + drive - 1); }

Reaction launch(SummaryState&) { return LAUNCH; }

Reaction quit(SummaryState&) { return QUIT; }

// The range dialog: the range as "C-F" in a three-character field; Enter takes the
// edited range and reads the drives again, any other ending keeps the range.
Reaction edit_range(SummaryState& state) {
    win::window_record window = RANGE_WINDOW;
    if (win::window_op(win::WIN_OPEN, window, RANGE_TITLE, RANGE_TEXT) != 0) return NOTHING;
    char range[4] = {drive_letter(base::run.range_start), '-', drive_letter(base::run.range_end), '\0'};
    base::set_help_context(base::HELP_RANGE);
    win::show_key_help(RANGE_KEY_HELP);
    Reaction reaction = NOTHING;
    if (win::edit_line(RANGE_FIELD, range) == win::EDIT_ENTER) {
        base::parse_drive_range(range);
        survey_drives(false);
        reaction = EVERYTHING;
    } else {
        win::show_key_help(state.main_key_help);
    }
    win::window_op(win::WIN_CLOSE, window, RANGE_TITLE, RANGE_TEXT);
    return reaction;
}

Reaction store(SummaryState&) {
    base::set_help_context(base::HELP_STORE);
    char path[STORE_PATH_ROOM] = "";
    char reason[128] = "";
    // The store and the history beside it are one question: a directory read looking
    // for another spelling of the one serves the other.
    plat::hold_looks();
    const bool stored = store_screen_data(path, sizeof path, reason, sizeof reason);
    // The history follows a store that worked: a failed one is the news to give.
    char history[survey::HISTORY_PATH_ROOM] = "";
    char history_reason[128] = "";
    const bool kept = !stored || survey::append_history(base::run.range_start, base::run.range_end, path, history,
                                                        sizeof history, history_reason, sizeof history_reason);
    plat::release_looks();
    if (stored && kept) {
        char confirmation[CONFIRMATION_SIZE];
        store_confirmation(path, confirmation, sizeof confirmation);
        input::set_key_timeout(5, 0);
        win::message_box(confirmation);
        input::clear_key_timeout();
        return NOTHING;
    }
    // A failure waits for a key: the user must see that nothing was kept.
    char notice[NOTICE_SIZE];
    if (!stored)
        store_failure_notice(path, reason, notice, sizeof notice);
    else
        history_failure_notice(history, history_reason, notice, sizeof notice);
    win::message_box(notice);
    return NOTHING;
}

// F6: the trend window of the selected drive, which puts the summary back itself.
Reaction trend(SummaryState& state) {
    if (survey::drive_present(state.selected_drive))
        show_trend_window(state.selected_drive, base::run.range_start, base::run.range_end);
    return NOTHING;
}

Reaction extended_information(SummaryState&) {
    base::set_help_context(base::HELP_EXTENDED);
    survey_drives(true);
    return EVERYTHING;
}

Reaction resort(int sort_order) {
    survey::order.sort_order = sort_order;
    survey::sort_drives();
    return CHART | TABLE;
}

Reaction first_drive(SummaryState& state) {
    state.selected_drive = state.first_shown_drive;
    return resort(1);
}

Reaction last_drive(SummaryState& state) {
    state.selected_drive = state.last_shown_drive;
    return resort(1);
}

// The scans stop at the next drive with a capacity; the sentinels at 0 and 27 end them.
Reaction previous_drive(SummaryState& state) {
    while (state.selected_drive > 0) {
        --state.selected_drive;
        if (survey::table.drive_capacity[state.selected_drive] != 0) break;
    }
    if (state.selected_drive < state.first_shown_drive) state.selected_drive = state.first_shown_drive;
    return NOTHING;
}

Reaction next_drive(SummaryState& state) {
    while (state.selected_drive < survey::DRIVE_COUNT + 1) {
        ++state.selected_drive;
        if (survey::table.drive_capacity[state.selected_drive] != 0) break;
    }
    if (state.selected_drive > state.last_shown_drive) state.selected_drive = state.last_shown_drive;
    return NOTHING;
}

Reaction previous_order(SummaryState&) {
    const int now = survey::order.sort_order;
    return resort(now <= 1 ? SORT_ORDERS : now - 1);
}

Reaction next_order(SummaryState&) {
    const int now = survey::order.sort_order;
    return resort(now >= SORT_ORDERS ? 1 : now + 1);
}

Reaction select_by_character(SummaryState& state, int c) {
    const int m = c & 0x9F;
    if (m >= 1 && m <= survey::DRIVE_COUNT && survey::drive_present(m)) state.selected_drive = m;
    return NOTHING;
}

constexpr plat::KeyPair character(int c) { return {c, 0}; }
constexpr plat::KeyPair extended(int scan) { return {0, scan}; }

}  // namespace

// Enter is a row of its own: the letter rule would read its 13 as M.
const Binding SUMMARY_KEYS[] = {
    {character(plat::ASCII_ENTER), launch},
    {character(plat::ASCII_ESC), quit},
    {extended(plat::SCAN_F2), edit_range},
    {extended(plat::SCAN_F3), store},
    {extended(plat::SCAN_F4), launch},
    {extended(plat::SCAN_F5), survey_again},
    {extended(plat::SCAN_F6), trend},
    {extended(plat::SCAN_F10), extended_information},
    {extended(plat::SCAN_HOME), first_drive},
    {extended(plat::SCAN_END), last_drive},
    {extended(plat::SCAN_UP), previous_drive},
    {extended(plat::SCAN_PGUP), previous_drive},
    {extended(plat::SCAN_DOWN), next_drive},
    {extended(plat::SCAN_PGDN), next_drive},
    {extended(plat::SCAN_LEFT), previous_order},
    {extended(plat::SCAN_RIGHT), next_order},
    {input::WAKE_KEY, refresh_figures},
};
const std::size_t SUMMARY_KEY_COUNT = sizeof SUMMARY_KEYS / sizeof SUMMARY_KEYS[0];

Reaction summary_key(SummaryState& state, plat::KeyPair key) {
    // A key with a character goes by its character, whatever scan code came with it.
    const plat::KeyPair looked_up = key.ascii != 0 ? character(key.ascii) : extended(key.scan);
    if (looked_up == plat::KeyPair{}) return NOTHING;  // a time-out
    for (const Binding& binding : SUMMARY_KEYS)
        if (binding.key == looked_up) return binding.act(state);
    if (key.ascii != 0) return select_by_character(state, key.ascii);
    return NOTHING;
}

}  // namespace summary
