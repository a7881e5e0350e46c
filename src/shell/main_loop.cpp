// The program's entry and its main loop: redraw what is stale, keep the selection
// inside the shown drives, wait for one key and act on it.
#include "shell/main_loop.h"

#include <cstdio>
#include <cstring>

#include "base/format.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "help/viewer.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/usage_flags.h"
#include "screen/clock.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "shell/launch.h"
#include "shell/startup.h"
#include "summary/bars.h"
#include "summary/drive_table_view.h"
#include "summary/frame.h"
#include "summary/store.h"
#include "summary/totals.h"
#include "survey/drive_table.h"
#include "survey/extended_window.h"
#include "survey/history.h"
#include "survey/sort.h"
#include "windows/key_help.h"
#include "windows/line_editor.h"
#include "windows/message.h"
#include "windows/window.h"

namespace shell {

MainLoop loop;

namespace {

const char VERSION[] = "1.32";
constexpr int VERSION_POSITION = 19;  // the "x.yy" of base::run.identification_line

constexpr int HELP_SUMMARY = 3;
constexpr int HELP_RANGE = 4;
constexpr int HELP_STORE = 5;
constexpr int HELP_EXTENDED = 6;

constexpr int KEY_ENTER = 13;
constexpr int KEY_ESC = 27;

constexpr int INDICATOR_COLUMN = 56;  // the ".." of "Sort(..)" in loop.main_key_help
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
    "       voltally [RANGE] --list | --json\n"
    "       voltally --help | -h | -? | /? | --version\n"
    "Shows the capacity, used and free space of the drives on one text screen.\n"
    "\n"
    "  RANGE   drive letters to survey, such as C-F or c-h (default: C to the last drive)\n"
    "  /A      survey, append the screen to the store file and end without a key\n"
    "  /C      colour display without bright backgrounds\n"
    "  /M      monochrome colours\n"
    "  /Gext   read the configuration file VOLTALLY.ext instead of VOLTALLY.CFG\n"
    "  --list     print each drive letter with its mount point, type, source and space\n"
    "  --json     the same as one JSON document\n"
    "  --help, -h, -?, /?  show this text\n"
    "  --version  show the version\n"
    "\n"
    "Environment:\n"
    "  VOLTALLY_DRIVES  the drive letters outright, e.g. C=/;D=/home/me/data\n"
    "                   (default: C is \"/\", D, E, ... the other mounted file systems)\n"
    "  VOLTALLY_HIDE    mount points or types left out, e.g. /snap/*;/boot/efi;vfat\n"
    "  VOLTALLY_STORE   the store file that F3 and /A append to\n"
    "  NO_COLOR         set and not empty: monochrome in the terminal's own colours\n"
    "\n"
    "Exit status: 0 done; 1 the store file could not be written, a drive was not ready\n"
    "or the terminal cannot show the screen; 2 a bad option or drive setting.\n";

const char RANGE_TITLE[] = "\xb5 Edit the selected DRIVE RANGE \xc6";
const char RANGE_TEXT[] =
    "~~~ If floppy drive(s) are included ~   in the range, there must be~"
    "   diskettes in those drive(s).~";
const char RANGE_KEY_HELP[] =
    "F1-Help ESC-Cancel \x11\xd9-Accept CTRL+END-Clear \x1b\x1a Ins Del Home End";
constexpr win::window_record RANGE_WINDOW{.kind = 13, .left = 25, .top = 10, .rows = 6, .colour = 0x107};
constexpr win::field_descriptor RANGE_FIELD{.column = 41, .row = 12, .width = 3, .max_length = 3,
                                            .attr = 0x0F, .restore = 0};

// Writes text in one attribute from (column, row), cut at the right screen edge.
void put_line(int column, int row, std::uint8_t attr, const char* text) {
    for (const char* c = text; *c != '\0' && column <= plat::SCREEN_COLUMNS; ++c, ++column) {
        if (column >= 1) win::put_cell(column, row, attr, static_cast<std::uint8_t>(*c));
    }
}

void compute_shown_bounds() {
    loop.first_shown_drive = survey::DRIVE_COUNT;
    loop.last_shown_drive = 0;
    for (int d = 1; d <= survey::DRIVE_COUNT; ++d) {
        if (!survey::drive_present(d)) continue;
        if (d < loop.first_shown_drive) loop.first_shown_drive = d;
        if (d > loop.last_shown_drive) loop.last_shown_drive = d;
    }
    if (loop.first_shown_drive < base::run.range_start) loop.first_shown_drive = base::run.range_start;
    if (loop.last_shown_drive > base::run.range_end) loop.last_shown_drive = base::run.range_end;
}

void full_redraw() {
    // The start-up has just drawn the frame for the first pass.
    if (!loop.first_pass) summary::draw_summary_frame();
    compute_shown_bounds();
    summary::draw_drive_table();
    summary::draw_totals_box();
    summary::draw_drive_bar_chart();
    summary::draw_usage_bar();
    win::show_key_help(loop.main_key_help);
    loop.redraw_pending = false;
    if (base::settings.selected_row != 0) {
        const auto attr = static_cast<std::uint8_t>(base::settings.selected_background ^ base::settings.heading_colour);
        put_line(base::settings.selected_column, base::settings.selected_row, attr, SELECTED_FRAME_TOP);
        put_line(base::settings.selected_column, base::settings.selected_row + 1, attr, SELECTED_FRAME_BOTTOM);
    }
}

void clamp_selection() {
    if (loop.selected_drive < loop.first_shown_drive) loop.selected_drive = loop.first_shown_drive;
    if (loop.selected_drive > loop.last_shown_drive) loop.selected_drive = loop.last_shown_drive;
}

// A new order redraws only what shows the order.
void resort() {
    survey::sort_drives();
    summary::draw_drive_bar_chart();
    summary::draw_drive_table();
}

void show_sort_indicator() {
    const int order = survey::order.sort_order >= 1 && survey::order.sort_order <= 6 ? survey::order.sort_order : 1;
    // Without a help file the key-help line starts without its "F1-Help " item, so
    // the "(..)" it names stands that much further left.
    const int column = base::run.help_state == 0 ? INDICATOR_COLUMN - HELP_ITEM_LENGTH
                                              : INDICATOR_COLUMN;
    win::put_text(column, 25, SORT_INDICATORS[order]);
}

void store_screen() {
    base::set_help_context(HELP_STORE);
    char path[summary::STORE_PATH_ROOM] = "";
    char reason[128] = "";
    const bool stored = summary::store_screen_data(path, sizeof path, reason, sizeof reason);
    // The history follows a store that worked: a failed one is the news to give.
    char history[survey::HISTORY_PATH_ROOM] = "";
    char history_reason[128] = "";
    const bool kept = !stored || survey::append_history(base::run.range_start, base::run.range_end, history,
                                                        sizeof history, history_reason, sizeof history_reason);
    if (stored && kept) {
        char confirmation[summary::CONFIRMATION_SIZE];
        summary::store_confirmation(path, confirmation, sizeof confirmation);
        input::set_key_timeout(5, 0);
        win::message_box(confirmation);
        input::clear_key_timeout();
        return;
    }
    // A failure waits for a key: the user must see that nothing was kept.
    char notice[summary::NOTICE_SIZE];
    if (!stored)
        summary::store_failure_notice(path, reason, notice, sizeof notice);
    else
        std::snprintf(notice, sizeof notice, " History not appended: %.52s ~", history_reason);
    win::message_box(notice);
}

[[noreturn]] void unattended_store() {
    base::set_help_context(HELP_STORE);
    char path[summary::STORE_PATH_ROOM] = "";
    char reason[128] = "";
    if (summary::store_screen_data(path, sizeof path, reason, sizeof reason) &&
        survey::append_history(base::run.range_start, base::run.range_end, path, sizeof path, reason,
                               sizeof reason))
        shutdown(0);
    // Written once the screen is gone: a full-screen terminal would wipe it.
    char message[summary::FAILURE_MESSAGE_SIZE];
    summary::store_failure_message(path, reason, message, sizeof message);
    shutdown(1, message);
}

void select_by_character(int c) {
    const int m = c & 0x9F;
    if (m >= 1 && m <= survey::DRIVE_COUNT && survey::drive_present(m)) loop.selected_drive = m;
}

// The scans stop at the next drive with a capacity; the sentinels at 0 and 27 end them.
void select_previous() {
    while (loop.selected_drive > 0) {
        --loop.selected_drive;
        if (survey::table.drive_capacity[loop.selected_drive] != 0) break;
    }
    if (loop.selected_drive < loop.first_shown_drive) loop.selected_drive = loop.first_shown_drive;
}

void select_next() {
    while (loop.selected_drive < survey::DRIVE_COUNT + 1) {
        ++loop.selected_drive;
        if (survey::table.drive_capacity[loop.selected_drive] != 0) break;
    }
    if (loop.selected_drive > loop.last_shown_drive) loop.selected_drive = loop.last_shown_drive;
}

char drive_letter(int drive) { return static_cast<char>('A' + drive - 1); }

// The range dialog: the range as "C-F" in a three-character field; Enter takes the
// edited range and reads the drives again, any other ending keeps the range.
void edit_range() {
    win::window_record window = RANGE_WINDOW;
    if (win::window_op(win::WIN_OPEN, window, RANGE_TITLE, RANGE_TEXT) != 0) return;
    char range[4] = {drive_letter(base::run.range_start), '-', drive_letter(base::run.range_end), '\0'};
    base::set_help_context(HELP_RANGE);
    win::show_key_help(RANGE_KEY_HELP);
    if (win::edit_line(RANGE_FIELD, range) == win::EDIT_ENTER) {
        parse_drive_range(range);
        survey::read_drive_data(base::run.range_start, base::run.range_end);
        loop.redraw_pending = true;
    } else {
        win::show_key_help(loop.main_key_help);
    }
    win::window_op(win::WIN_CLOSE, window, RANGE_TITLE, RANGE_TEXT);
}

void dispatch_scan(int scan) {
    switch (scan) {
    case plat::SCAN_F2: edit_range(); break;
    case plat::SCAN_F3: store_screen(); break;
    case plat::SCAN_F4: launch_companion(); break;
    case plat::SCAN_F10:
        survey::table.show_extended_info = true;
        base::set_help_context(HELP_EXTENDED);
        survey::read_drive_data(base::run.range_start, base::run.range_end);
        survey::table.show_extended_info = false;
        loop.redraw_pending = true;
        break;
    case plat::SCAN_HOME:
        loop.selected_drive = loop.first_shown_drive;
        survey::order.sort_order = 1;
        resort();
        break;
    case plat::SCAN_END:
        loop.selected_drive = loop.last_shown_drive;
        survey::order.sort_order = 1;
        resort();
        break;
    case plat::SCAN_UP: case plat::SCAN_PGUP: select_previous(); break;
    case plat::SCAN_DOWN: case plat::SCAN_PGDN: select_next(); break;
    case plat::SCAN_LEFT:
        survey::order.sort_order = survey::order.sort_order <= 1 ? 6 : survey::order.sort_order - 1;
        resort();
        break;
    case plat::SCAN_RIGHT:
        survey::order.sort_order = survey::order.sort_order >= 6 ? 1 : survey::order.sort_order + 1;
        resort();
        break;
    default: break;
    }
}

void run_pass() {
    if (loop.redraw_pending) full_redraw();
    loop.first_pass = false;
    clamp_selection();
    if (survey::drive_present(loop.selected_drive)) summary::draw_selected_drive_values(loop.selected_drive);
    if (base::run.unattended_run) unattended_store();
    base::set_help_context(HELP_SUMMARY);
    show_sort_indicator();
    input::get_key();
    dispatch_key();
}

}  // namespace

int run_long_option(int argc, char** argv, int index) {
    const char* option = argv[index];
    if (std::strcmp(option, "--list") == 0 || std::strcmp(option, "--json") == 0)
        return list_drives(argc, argv, option[2] == 'j');
    if (plat::asks_for_usage(option)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (std::strcmp(option, "--version") == 0) {
        std::printf("voltally %s\n", VERSION);
        return 0;
    }
    char shown[plat::PRINTABLE_LIMIT * 4 + 8];
    std::fprintf(stderr, "voltally: unknown option '%s'\nTry 'voltally --help' for more information.\n",
                 plat::printable(option, shown, sizeof shown));
    return 2;
}

void reset_program() {
    base::reset_settings();
    base::reset_run_state();
    win::reset_video();
    win::reset_console();
    win::reset_clock();
    input::reset_keyboard();
    input::reset_mouse();
    win::reset_windows();
    win::reset_messages();
    win::reset_key_help();
    survey::reset_drive_table();
    survey::reset_sort();
    survey::reset_extended_window();
    summary::reset_frame();
    help::reset_help();
    loop = MainLoop{};
    launcher = Launcher{};
}

void dispatch_key() {
    if (input::keys.key_ascii != 0) {
        // Enter belongs to the companion program; the letter rule would read 13 as M.
        if (input::keys.key_ascii == KEY_ENTER)
            launch_companion();
        else if (input::keys.key_ascii == KEY_ESC)
            loop.quit_requested = true;
        else
            select_by_character(input::keys.key_ascii);
        return;
    }
    dispatch_scan(input::keys.key_scan);
}

int program_entry(int argc, char** argv) {
    // An argument that begins with "--" is a long option, and -h, -? and /? ask for the
    // usage as --help does (other single-dash texts such as -E stay ranges); the first
    // one decides, before anything touches the terminal.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0 || plat::asks_for_usage(argv[i]))
            return run_long_option(argc, argv, i);
    }

    plat::start(argc, argv);
    reset_program();
    base::overlay_text(base::run.identification_line + VERSION_POSITION, VERSION);

    startup(argc, argv);
    // No key can ask for help in an unattended run without a terminal: the file stays
    // unread (F1 would read it first).
    if (!base::run.unattended_run || plat::keys_can_come()) help::open_help_file();
    survey::read_drive_data(base::run.range_start, base::run.range_end);
    while (!loop.quit_requested) run_pass();
    shutdown(0);
}

}  // namespace shell
