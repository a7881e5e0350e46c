// Start-up (drive range, program directory, command line, configuration file, display,
// colours, error handler) and shutdown, the one way out of the program.
#include "shell/startup.h"

#include <cstring>
#include <initializer_list>

#include "input/mouse.h"
#include "platform/platform.h"
#include "shell/config.h"
#include "shell/critical_error.h"
#include "shell/launch.h"
#include "shell/settings.h"
#include "summary/format.h"
#include "summary/frame.h"
#include "windows/console.h"
#include "windows/key_help.h"
#include "windows/screen.h"
#include "windows/window.h"

namespace shell {

int range_start = 3;
int range_end = 3;
bool unattended_run = false;
int requested_video_class = 7;
char config_extension[4] = "CFG";
char program_dir[4096];
char identification_line[80] =
    "\xb5 VOLTALLY Version x.yy  Drive space survey of this machine                 \xc6";
std::uint8_t utilized_highlight, free_highlight;
namespace {
const char MAIN_KEY_HELP_TEMPLATE[] =
    "F1-Help F2-Range F3-Store \x11\xd9-Exit\xff\xff\xff\xff ESC-Exit \x1b\x1a-Sort(..) "
    "[char]\x18\x19-Drive";
}  // namespace
char main_key_help[sizeof MAIN_KEY_HELP_TEMPLATE];

namespace {

constexpr int LAST_DRIVE = 26;
// Where "Exit" and its four hard spaces stand in main_key_help.
constexpr int COMPANION_NAME_POSITION = 29;
constexpr int COMPANION_NAME_SHOWN = 8;
const char BUSY_KEY_HELP[] = "\x11!-Please\xffWait";

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A drive letter by the mask the program uses everywhere: bits 5 and 6 cleared,
// so either case, and some digits and punctuation too, name drives 1..26.
int masked_drive(char c) { return static_cast<unsigned char>(c) & 0x9F; }

void set_program_dir() {
    const char* path = plat::program_path();
    if (path == nullptr) path = "";
    const char* slash = std::strrchr(path, '/');
    std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof program_dir) length = 0;
    std::memcpy(program_dir, path, length);
    program_dir[length] = '\0';
}

void read_switch(const char* argument) {
    switch (argument[1] & ~0x20) {
    case 'A': unattended_run = true; break;
    case 'C': requested_video_class = 3; break;
    case 'M': requested_video_class = 0; break;
    case 'G': {
        // A configuration file extension has room for three characters; more are cut.
        std::size_t length = std::strlen(argument + 2);
        if (length > 3) length = 3;
        std::memcpy(config_extension, argument + 2, length);
        config_extension[length] = '\0';
        break;
    }
    default: break;
    }
}

void read_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '/') {
            if (argument[1] != '\0') read_switch(argument);
        } else {
            parse_drive_range(argument);
        }
    }
}

// The Enter item of the main key-help line names the program that Enter starts, and
// the not-present notice names the program that was looked for.
void name_companion() {
    // The launch runs the name as configured: Linux command names are case-sensitive.
    std::memcpy(companion_command, companion_name, sizeof companion_command);
    for (char* c = companion_name; *c != '\0'; ++c) *c = upper(*c);
    // From the template, so that a start-up run again in one process starts afresh.
    std::memcpy(main_key_help, MAIN_KEY_HELP_TEMPLATE, sizeof MAIN_KEY_HELP_TEMPLATE);
    char shown[COMPANION_NAME_SHOWN + 1] = {};
    std::strncpy(shown, companion_name, COMPANION_NAME_SHOWN);
    summary::overlay_text(main_key_help + COMPANION_NAME_POSITION, shown);
    std::memcpy(not_present_message, NOT_PRESENT_TEMPLATE, sizeof NOT_PRESENT_TEMPLATE);
    summary::overlay_text(not_present_message + 1, companion_name);
}

void adjust_colours(int video_class) {
    if (video_class == 0) {
        // Monochrome overrides whatever the configuration chose: only these show.
        win::blink_off();
        for (std::uint8_t& entry : win::colour_scheme) entry = 0x2F;
        letter_colour = 7;
        capacity_colour = 15;
        utilized_colour = 15;
        free_colour = 7;
        heading_colour = 7;
        utilized_highlight = 0x70;
        free_highlight = 0x0F;
        table_background = totals_background = usage_bar_background = chart_background =
            selected_background = bar_background = 0;
    } else if (video_class == 3) {
        // Without EGA/VGA bit 7 can only blink, so no attribute may carry it.
        for (std::uint8_t& entry : win::colour_scheme) entry &= 0x7F;
        for (std::uint8_t* c : {&letter_colour, &capacity_colour, &utilized_colour, &free_colour,
                                &heading_colour, &table_background, &totals_background,
                                &usage_bar_background, &chart_background, &selected_background,
                                &bar_background})
            *c &= 0x7F;
        utilized_highlight = static_cast<std::uint8_t>((utilized_colour * 16 + 1) & 0x7F);
        free_highlight = static_cast<std::uint8_t>((free_colour * 16 + 1) & 0x7F);
    } else {
        utilized_highlight = static_cast<std::uint8_t>(utilized_colour * 16 + 1);
        free_highlight = static_cast<std::uint8_t>(free_colour * 16 + 1);
        // Bit 7 then selects a bright background.
        win::blink_off();
    }
}

}  // namespace

void parse_drive_range(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    bool end_side = false;
    bool has_dash = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '-') {
            end_side = true;
            has_dash = true;
            continue;
        }
        const int m = masked_drive(*c);
        if (m < 1 || m > LAST_DRIVE) continue;
        if (end_side)
            range_end = m;
        else
            range_start = m;
    }
    if (!has_dash) range_end = range_start;
    if (range_start > range_end) range_end = range_start;
}

void startup(int argc, char** argv) {
    range_start = 3;
    unattended_run = false;
    requested_video_class = 7;
    std::strcpy(config_extension, "CFG");
    // A new run in the same process looks where its own start-up says.
    forget_search_list();

    // Selecting the current drive again is how DOS tells the number of logical drives.
    const int logical_drives = plat::select_drive(plat::current_drive());
    range_end = logical_drives > LAST_DRIVE ? LAST_DRIVE : logical_drives;
    // Fewer drives than C would leave an empty range C..B; show C alone instead.
    if (range_end < range_start) range_end = range_start;

    set_program_dir();
    read_command_line(argc, argv);

    summary::draw_summary_frame();
    win::show_key_help(BUSY_KEY_HELP);

    // After the command line, so that /G names the file; before the mouse, the
    // companion's texts and the colour adjustment, which all build on its values.
    read_config_file();

    // The mouse set-up puts in its six defaults (ratios 128 and 64 among them) while
    // no configuration has given the horizontal ratio.
    input::init_mouse();

    name_companion();

    win::window_record detection;
    adjust_colours(win::window_op(-requested_video_class, detection, "", ""));

    summary::draw_summary_frame();
    win::show_key_help(BUSY_KEY_HELP);

    plat::set_critical_error_handler(device_error_handler);
}

void shutdown(int code, const char* message) {
    win::set_text_attr(win::NORMAL_ATTR);
    win::clear_screen();
    if (win::video_class != 3) win::blink_on();
    win::set_cursor_shape(1);
    plat::exit_program(code, message);
}

}  // namespace shell
