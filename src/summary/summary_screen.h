// The summary screen: its state (selection, shown drives, what needs redrawing), what a
// key's action asks to redraw, the drawing by that answer, and the survey of the range
// with what the user sees meanwhile.
#pragma once

namespace summary {

// What an action did, as flags: what to redraw, and what the loop above must do.
enum Reaction : unsigned {
    NOTHING = 0,
    TABLE = 1,        // redraw the drive table now
    CHART = 2,        // redraw the bar chart now
    EVERYTHING = 4,   // the figures changed: redraw the whole summary at the next pass
    LAUNCH = 8,       // start the companion program on the selected drive
    QUIT = 16,        // leave the summary: the program ends
};
constexpr Reaction operator|(Reaction a, Reaction b) { return static_cast<Reaction>(+a | +b); }

// The summary's key-help text as the start-up makes it: the Enter item names the
// companion program.
inline constexpr char MAIN_KEY_HELP_TEMPLATE[] =
    "F1-Help F2-Range F3-Store \x11\xd9-Exit\xff\xff\xff\xff ESC-Exit \x1b\x1a-Sort(..) "
    "[char]\x18\x19-Drive";

struct SummaryState {
    int selected_drive = 0;                            // 1..26; 0 while no drive of the range is present
    bool redraw_pending = true;                        // the next pass redraws the whole summary
    int first_shown_drive = 26, last_shown_drive = 0;  // present drives of the range, at the last redraw
    bool first_pass = true;                            // the start-up has just drawn the frame
    char main_key_help[sizeof MAIN_KEY_HELP_TEMPLATE] = "";  // given by the start-up
};
extern SummaryState screen;

// The summary screen as at program entry.
void reset_summary_screen();

// The first part of a pass of the loop: the whole summary when a redraw is pending,
// the selection kept inside the shown drives, the selected drive's figures.
void draw_pass(SummaryState& state);
// The second part, just before the wait: help context and the sort order's indicator.
void prepare_wait();
// Acts on the drawing part of an action's answer: the chart and the table now, the
// whole summary at the next pass.
void draw_reaction(SummaryState& state, Reaction reaction);

// Reads the drives of the range under the busy notice and sorts them; with extended,
// the extended window shows each drive that answered, until Esc there.
void survey_drives(bool extended);

}  // namespace summary
