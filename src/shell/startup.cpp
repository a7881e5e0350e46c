// Start-up: drive range, program directory, command line, configuration file, mouse,
// the companion's texts, display and colours, the frame.
#include "shell/startup.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/format.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "help/viewer.h"
#include "input/mouse.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "shell/config.h"
#include "summary/frame.h"
#include "survey/sort.h"
#include "windows/key_help.h"
#include "windows/window.h"

namespace shell {

namespace {

constexpr int LAST_DRIVE = 26;
// Where "Exit" and its four hard spaces stand in the main key-help text.
constexpr int COMPANION_NAME_POSITION = 29;
constexpr int COMPANION_NAME_SHOWN = 8;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void set_program_dir() {
    const char* path = plat::program_path();
    if (path == nullptr) path = "";
    const char* slash = std::strrchr(path, '/');
    std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (length >= sizeof base::run.program_dir) length = 0;
    std::memcpy(base::run.program_dir, path, length);
    base::run.program_dir[length] = '\0';
}

void read_switch(const char* argument) {
    switch (argument[1] & ~0x20) {
    case 'A': base::run.unattended_run = true; break;
    case 'C': base::run.requested_video_class = 3; break;
    case 'M': base::run.requested_video_class = 0; break;
    case 'G': {
        // A configuration file extension has room for three characters; more are cut.
        std::size_t length = std::strlen(argument + 2);
        if (length > 3) length = 3;
        std::memcpy(base::run.config_extension, argument + 2, length);
        base::run.config_extension[length] = '\0';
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
            base::parse_drive_range(argument);
        }
    }
}

// The Enter item of the main key-help line names the program that Enter starts, and
// the not-present notice names the program that was looked for.
void name_companion(Started& started) {
    // The launch runs the name as configured: Linux command names are case-sensitive.
    std::memcpy(started.companion.command, base::settings.companion_name, sizeof started.companion.command);
    for (char* c = base::settings.companion_name; *c != '\0'; ++c) *c = upper(*c);
    std::memcpy(started.main_key_help, summary::MAIN_KEY_HELP_TEMPLATE, sizeof summary::MAIN_KEY_HELP_TEMPLATE);
    char shown[COMPANION_NAME_SHOWN + 1] = {};
    std::snprintf(shown, sizeof shown, "%.*s", COMPANION_NAME_SHOWN, base::settings.companion_name);
    base::overlay_text(started.main_key_help + COMPANION_NAME_POSITION, shown);
    std::memcpy(started.companion.not_present_message, NOT_PRESENT_TEMPLATE, sizeof NOT_PRESENT_TEMPLATE);
    base::overlay_text(started.companion.not_present_message + 1, base::settings.companion_name);
}

void adjust_colours(int video_class) {
    if (video_class == 0) {
        // Monochrome overrides whatever the configuration chose: only these show.
        screen::blink_off();
        for (std::uint8_t& entry : base::settings.colour_scheme) entry = 0x2F;
        base::settings.letter_colour = 7;
        base::settings.capacity_colour = 15;
        base::settings.utilized_colour = 15;
        base::settings.free_colour = 7;
        base::settings.heading_colour = 7;
        base::run.utilized_highlight = 0x70;
        base::run.free_highlight = 0x0F;
        base::Settings& s = base::settings;
        s.table_background = s.totals_background = s.usage_bar_background = s.chart_background =
            s.selected_background = s.bar_background = 0;
    } else if (video_class == 3) {
        // Without EGA/VGA bit 7 can only blink, so no attribute may carry it.
        for (std::uint8_t& entry : base::settings.colour_scheme) entry &= 0x7F;
        for (std::uint8_t* c : {&base::settings.letter_colour, &base::settings.capacity_colour, &base::settings.utilized_colour, &base::settings.free_colour,
                                &base::settings.heading_colour, &base::settings.table_background, &base::settings.totals_background,
                                &base::settings.usage_bar_background, &base::settings.chart_background, &base::settings.selected_background,
                                &base::settings.bar_background})
            *c &= 0x7F;
        base::run.utilized_highlight = static_cast<std::uint8_t>((base::settings.utilized_colour * 16 + 1) & 0x7F);
        base::run.free_highlight = static_cast<std::uint8_t>((base::settings.free_colour * 16 + 1) & 0x7F);
    } else {
        base::run.utilized_highlight = static_cast<std::uint8_t>(base::settings.utilized_colour * 16 + 1);
        base::run.free_highlight = static_cast<std::uint8_t>(base::settings.free_colour * 16 + 1);
        // Bit 7 then selects a bright background.
        screen::blink_off();
    }
}

}  // namespace

Started startup(int argc, char** argv) {
    Started started{};
    // A new run in the same process looks where its own start-up says.
    forget_search_list();

    // Fewer drives than C would leave an empty range C..B; show C alone instead.
    const int last = last_logical_drive();
    base::run.range_end = last < base::run.range_start ? base::run.range_start : last;

    set_program_dir();
    // NO_COLOR (set and not empty) asks for no colour, as /M does; a switch on the
    // command line still has the last word.
    const char* no_color = plat::get_env("NO_COLOR");
    if (no_color != nullptr && no_color[0] != '\0') base::run.requested_video_class = 0;
    read_command_line(argc, argv);

    // The busy frame is what a terminal shows while the configuration search waits on a
    // slow directory; without a terminal nobody sees it, and the frame drawn below after
    // the configuration replaces every cell of it.
    if (plat::keys_can_come()) {
        summary::draw_summary_frame();
        win::show_key_help(win::BUSY_KEY_HELP);
    }

    // After the command line, so that /G names the file; before the mouse, the
    // companion's texts and the colour adjustment, which all build on its values.
    read_config_file();
    survey::order.sort_order = base::settings.sort_order;

    // The mouse set-up puts in its six defaults (ratios 128 and 64 among them) while
    // no configuration has given the horizontal ratio.
    input::init_mouse();

    name_companion(started);

    win::window_record detection;
    adjust_colours(win::window_op(-base::run.requested_video_class, detection, "", ""));

    summary::draw_summary_frame();
    win::show_key_help(win::BUSY_KEY_HELP);
    return started;
}

int last_logical_drive() {
    // Selecting the current drive again is how DOS tells the number of logical drives.
    const int logical_drives = plat::select_drive(plat::current_drive());
    return logical_drives > LAST_DRIVE ? LAST_DRIVE : logical_drives < 1 ? 1 : logical_drives;
}

void print_files(int argc, char** argv) {
    set_program_dir();
    read_command_line(argc, argv);
    char shown[plat::PRINTABLE_LIMIT * 4 + 8];
    char other[plat::PRINTABLE_LIMIT * 4 + 8];
    std::puts("\nFiles of this run:");

    const Found config = find_config_file();
    char name[CONFIG_NAME_SIZE];
    config_file_name(name);
    if (config.found)
        std::printf("  configuration  %s\n", plat::printable(config.path, shown, sizeof shown));
    else
        std::printf("  configuration  none: %s is looked for in the current directory,\n"
                    "                 along PATH, beside the program, in ~/.config/voltally/\n"
                    "                 and in /etc/voltally/\n",
                    name);
    if (config.skipped_check != plat::FileCheck::usable)
        std::printf("                 skipped %s: it %s\n",
                    plat::printable(config.skipped_path, other, sizeof other),
                    plat::file_check_text(config.skipped_check));

    char path[4200], reason[256];
    const bool placed = plat::store_path(path, sizeof path, reason, sizeof reason, false);
    std::printf("  store          %s", plat::printable(path, shown, sizeof shown));
    if (!placed) std::printf(" (cannot be used: %s)", reason);
    std::putchar('\n');

    if (help::find_help_file(path, sizeof path))
        std::printf("  help           %s\n", plat::printable(path, shown, sizeof shown));
    else
        std::printf("  help           none: VOLTALLY.HLP is looked for beside the program and\n"
                    "                 in ../share/voltally/ from there\n");
}

}  // namespace shell

