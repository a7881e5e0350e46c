// The program's entry and its main loop: redraw what is stale, keep the selection
// inside the shown drives, wait for one key and act on it.
#include "shell/main_loop.h"

#include <cstdio>
#include <cstring>

#include "input/help.h"
#include "input/keyboard.h"
#include "platform/platform.h"
#include "shell/launch.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "summary/bars.h"
#include "summary/drive_table_view.h"
#include "summary/format.h"
#include "summary/frame.h"
#include "summary/store.h"
#include "summary/totals.h"
#include "survey/drive_table.h"
#include "survey/sort.h"
#include "windows/key_help.h"
#include "windows/message.h"
#include "windows/screen.h"

namespace shell {

int selected_drive = 0;
bool redraw_pending = true;
int first_shown_drive = 26, last_shown_drive = 0;
bool quit_requested = false;

namespace {

const char VERSION[] = "1.32";
constexpr int VERSION_POSITION = 19;  // the "x.yy" of identification_line

constexpr int HELP_SUMMARY = 3;
constexpr int HELP_STORE = 5;
constexpr int HELP_EXTENDED = 6;

constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;
constexpr int SCAN_F3 = 61, SCAN_F4 = 62, SCAN_F10 = 68, SCAN_HOME = 71, SCAN_UP = 72,
              SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80,
              SCAN_PGDN = 81;

constexpr int INDICATOR_COLUMN = 56;  // the ".." of "Sort(..)" in main_key_help
constexpr int HELP_ITEM_LENGTH = 8;   // "F1-Help ", left out while help is missing

const char* const SORT_INDICATORS[] = {"DR", "DR", "Ca", "Ut", "%U", "Fr", "%F"};

const char SELECTED_FRAME_TOP[] =
    "\xd5\xb5 DRIVE x \xc6\xcd\xcd\xcd\xcd\xcd\xb5 CAPACITY \xc6\xcd\xcd\xcd\xcd\xcd"
    "\xb5 UTILIZED (     %) \xc6\xb5 FREE (     %) \xc6\xb8";
const char SELECTED_FRAME_BOTTOM[] =
    "\xd4\xb5              \xc6\xb5 1             \xc6\xb5 1             \xc6\xcd\xcd\xcd\xcd"
    "\xb5 1             \xc6\xbe";

const char USAGE[] =
    "Usage: voltally [RANGE] [/A] [/C] [/M] [/Gext]\n"
    "Shows the capacity, used and free space of the drives on one text screen.\n"
    "\n"
    "  RANGE   drive letters to survey, such as C-F (default: C to the last drive)\n"
    "  /A      survey, append the screen to the store file and end without a key\n"
    "  /C      colour display without bright backgrounds\n"
    "  /M      monochrome colours\n"
    "  /Gext   read the configuration file VOLTALLY.ext instead of VOLTALLY.CFG\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Drive letters: C is \"/\", D, E, ... the other mounted file systems; the\n"
    "environment variable VOLTALLY_DRIVES replaces them, e.g. C=/;D=/home/me/data\n";

bool first_pass = true;

// Writes text in one attribute from (column, row), cut at the right screen edge.
void put_line(int column, int row, std::uint8_t attr, const char* text) {
    for (const char* c = text; *c != '\0' && column <= plat::SCREEN_COLUMNS; ++c, ++column) {
        if (column >= 1) win::put_cell(column, row, attr, static_cast<std::uint8_t>(*c));
    }
}

void compute_shown_bounds() {
    first_shown_drive = survey::DRIVE_COUNT;
    last_shown_drive = 0;
    for (int d = 1; d <= survey::DRIVE_COUNT; ++d) {
        if (!survey::drive_present(d)) continue;
        if (d < first_shown_drive) first_shown_drive = d;
        if (d > last_shown_drive) last_shown_drive = d;
    }
    if (first_shown_drive < range_start) first_shown_drive = range_start;
    if (last_shown_drive > range_end) last_shown_drive = range_end;
}

void full_redraw() {
    // The start-up has just drawn the frame for the first pass.
    if (!first_pass) summary::draw_summary_frame();
    compute_shown_bounds();
    summary::draw_drive_table();
    summary::draw_totals_box();
    summary::draw_drive_bar_chart();
    summary::draw_usage_bar();
    win::show_key_help(main_key_help);
    redraw_pending = false;
    if (selected_row != 0) {
        const auto attr = static_cast<std::uint8_t>(selected_background ^ heading_colour);
        put_line(selected_column, selected_row, attr, SELECTED_FRAME_TOP);
        put_line(selected_column, selected_row + 1, attr, SELECTED_FRAME_BOTTOM);
    }
}

void clamp_selection() {
    if (selected_drive < first_shown_drive) selected_drive = first_shown_drive;
    if (selected_drive > last_shown_drive) selected_drive = last_shown_drive;
}

// A new order redraws only what shows the order.
void resort() {
    survey::sort_drives();
    summary::draw_drive_bar_chart();
    summary::draw_drive_table();
}

void show_sort_indicator() {
    const int order = survey::sort_order >= 1 && survey::sort_order <= 6 ? survey::sort_order : 1;
    // Without a help file the key-help line starts without its "F1-Help " item, so
    // the "(..)" it names stands that much further left.
    const int column = input::help_state == 0 ? INDICATOR_COLUMN - HELP_ITEM_LENGTH
                                              : INDICATOR_COLUMN;
    win::put_text(column, 25, SORT_INDICATORS[order]);
}

void store_screen() {
    input::set_help_context(HELP_STORE);
    char reason[128] = "";
    if (summary::store_screen_data(reason, sizeof reason)) {
        input::set_key_timeout(5, 0);
        win::message_box(" Screen data appended to VOLTALLY.DAT ~");
        input::clear_key_timeout();
        return;
    }
    // A failure waits for a key: the user must see that nothing was kept.
    char notice[80];
    std::snprintf(notice, sizeof notice, " Screen data not appended: %.48s ~", reason);
    win::message_box(notice);
}

[[noreturn]] void unattended_store() {
    input::set_help_context(HELP_STORE);
    char reason[128] = "";
    if (summary::store_screen_data(reason, sizeof reason)) shutdown(0);
    char path[4096];
    summary::store_file_path(path, sizeof path);
    // Written once the screen is gone: a full-screen terminal would wipe it.
    char message[4096 + 160];
    std::snprintf(message, sizeof message, "voltally: cannot append to %s: %s\n", path, reason);
    shutdown(1, message);
}

void select_by_character(int c) {
    const int m = c & 0x9F;
    if (m >= 1 && m <= survey::DRIVE_COUNT && survey::drive_present(m)) selected_drive = m;
}

// The scans stop at the next drive with a capacity; the sentinels at 0 and 27 end them.
void select_previous() {
    while (selected_drive > 0) {
        --selected_drive;
        if (survey::drive_capacity[selected_drive] != 0) break;
    }
    if (selected_drive < first_shown_drive) selected_drive = first_shown_drive;
}

void select_next() {
    while (selected_drive < survey::DRIVE_COUNT + 1) {
        ++selected_drive;
        if (survey::drive_capacity[selected_drive] != 0) break;
    }
    if (selected_drive > last_shown_drive) selected_drive = last_shown_drive;
}

void dispatch_scan(int scan) {
    switch (scan) {
    case SCAN_F3: store_screen(); break;
    case SCAN_F4: launch_companion(); break;
    case SCAN_F10:
        survey::show_extended_info = true;
        input::set_help_context(HELP_EXTENDED);
        survey::read_drive_data();
        survey::show_extended_info = false;
        redraw_pending = true;
        break;
    case SCAN_HOME:
        selected_drive = first_shown_drive;
        survey::sort_order = 1;
        resort();
        break;
    case SCAN_END:
        selected_drive = last_shown_drive;
        survey::sort_order = 1;
        resort();
        break;
    case SCAN_UP: case SCAN_PGUP: select_previous(); break;
    case SCAN_DOWN: case SCAN_PGDN: select_next(); break;
    case SCAN_LEFT:
        survey::sort_order = survey::sort_order <= 1 ? 6 : survey::sort_order - 1;
        resort();
        break;
    case SCAN_RIGHT:
        survey::sort_order = survey::sort_order >= 6 ? 1 : survey::sort_order + 1;
        resort();
        break;
    default: break;
    }
}

void run_pass() {
    if (redraw_pending) full_redraw();
    first_pass = false;
    clamp_selection();
    if (survey::drive_present(selected_drive)) summary::draw_selected_drive_values(selected_drive);
    if (unattended_run) unattended_store();
    input::set_help_context(HELP_SUMMARY);
    show_sort_indicator();
    input::get_key();
    dispatch_key();
}

}  // namespace

void dispatch_key() {
    if (input::key_ascii != 0) {
        // Enter belongs to the companion program; the letter rule would read 13 as M.
        if (input::key_ascii == KEY_ENTER)
            launch_companion();
        else if (input::key_ascii == KEY_ESC)
            quit_requested = true;
        else
            select_by_character(input::key_ascii);
        return;
    }
    dispatch_scan(input::key_scan);
}

int program_entry(int argc, char** argv) {
    // The conventional Linux queries answer before anything touches the terminal.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(VERSION);
        return 0;
    }

    plat::start(argc, argv);
    summary::overlay_text(identification_line + VERSION_POSITION, VERSION);

    selected_drive = 0;
    redraw_pending = true;
    first_shown_drive = survey::DRIVE_COUNT;
    last_shown_drive = 0;
    quit_requested = false;
    first_pass = true;

    startup(argc, argv);
    input::open_help_file();
    survey::read_drive_data();
    while (!quit_requested) run_pass();
    shutdown(0);
}

}  // namespace shell
