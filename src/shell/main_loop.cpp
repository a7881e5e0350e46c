// The program's entry, its long options, the one reset point of every module, and the
// loop of the summary screen: draw by reaction, wait, look the key up.
#include "shell/main_loop.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <string>

#include "base/format.h"
#include "base/run_state.h"
#include "base/settings.h"
#include "help/viewer.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/usage_flags.h"
#include "screen/clock.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "shell/critical_error.h"
#include "shell/launch.h"
#include "shell/listing.h"
#include "shell/monitoring.h"
#include "shell/startup.h"
#include "summary/frame.h"
#include "summary/store.h"
#include "summary/summary_keys.h"
#include "summary/refresh.h"
#include "summary/summary_screen.h"
#include "summary/trend_window.h"
#include "survey/drive_table.h"
#include "survey/extended_window.h"
#include "survey/history.h"
#include "survey/sort.h"
#include "windows/key_help.h"
#include "windows/message.h"
#include "windows/window.h"

namespace shell {

namespace {

const char VERSION[] = "1.32";
constexpr int VERSION_POSITION = 19;  // the "x.yy" of base::run.identification_line

// What the start-up gave the run, for the screens that follow.
struct Program {
    Companion companion;
};
Program program;

const char USAGE[] =
    "Usage: voltally [RANGE] [/A] [/C] [/M] [/Gext] [--prometheus=FILE]\n"
    "       voltally [RANGE] --list | --json | --prometheus[=FILE] | --check ...\n"
    "       voltally --help | -h | -? | /? | --version\n"
    "Shows the capacity, used and free space of the drives on one text screen.\n"
    "\n"
    "  RANGE   drive letters such as C-F or c-h (default: C to the last drive)\n"
    "  /A      survey, append the screen to the store file and end without a key\n"
    "  /C      colour display without bright backgrounds\n"
    "  /M      monochrome colours\n"
    "  /Gext   read the configuration file VOLTALLY.ext instead of VOLTALLY.CFG\n"
    "  --list     print each drive letter with its mount point, type, source and space\n"
    "  --json     the same as one JSON document\n"
    "  --prometheus[=FILE]  the drives as Prometheus metrics, on standard output or\n"
    "             replacing FILE (a name ending in .prom) for node_exporter; with /A\n"
    "             from the survey that is stored\n"
    "  --check    one line for Nagios-style monitors, status 0 OK, 1 WARNING,\n"
    "             2 CRITICAL, 3 UNKNOWN; its limits --warn=PCT and --crit=PCT\n"
    "             (percent used, 90 and 95) and --days=N (full within, 7)\n"
    "  --help, -h, -?, /?  show this text\n"
    "  --version  show the version\n"
    "\n"
    "Environment:\n"
    "  VOLTALLY_DRIVES  the drive letters outright, e.g. C=/;D=/home/me/data\n"
    "                   (default: C is \"/\", D, E, ... the other file systems)\n"
    "  VOLTALLY_HIDE    mount points or types left out, e.g. /snap/*;/boot/efi;vfat\n"
    "  VOLTALLY_STORE   the store file that F3 and /A append to\n"
    "  NO_COLOR         set and not empty: monochrome in the terminal's own colours\n"
    "\n"
    "Exit status: 0 done; 1 the store file or the metrics could not be written, a\n"
    "drive was not ready or the terminal cannot show the screen; 2 a bad option or\n"
    "drive setting. --check ends with the check's status.\n";

[[noreturn]] void unattended_store() {
    base::set_help_context(base::HELP_STORE);
    char path[summary::STORE_PATH_ROOM] = "";
    char history[survey::HISTORY_PATH_ROOM] = "";
    char reason[128] = "";
    // The store and the history beside it are one question: a directory read looking
    // for another spelling of the one serves the other.
    plat::hold_looks();
    const bool written = summary::store_screen_data(path, sizeof path, reason, sizeof reason);
    const bool stored = written && survey::append_history(base::run.range_start, base::run.range_end, path,
                                                          history, sizeof history, reason, sizeof reason);
    plat::release_looks();
    // Written once the screen is gone: a full-screen terminal would wipe it.
    char message[summary::FAILURE_MESSAGE_SIZE + METRICS_MESSAGE_SIZE] = "";
    if (!stored)
        summary::store_failure_message(written ? history : path, reason, message, summary::FAILURE_MESSAGE_SIZE);
    // The metrics of the same survey go out whether or not the store could be written.
    const std::size_t used = std::strlen(message);
    const int metrics_status = write_unattended_metrics(message + used, sizeof message - used);
    shutdown(stored ? metrics_status : 1, message[0] != '\0' ? message : nullptr);
}

// Enter and F4 start the companion; one that ran may have changed every drive.
summary::Reaction launch(summary::SummaryState& state) {
    if (!launch_companion(state.selected_drive, program.companion)) return summary::NOTHING;
    summary::survey_drives(false);
    return summary::EVERYTHING;
}

void run_summary() {
    summary::SummaryState& state = summary::screen;
    for (;;) {
        summary::draw_pass(state);
        if (base::run.unattended_run) unattended_store();
        summary::prepare_wait();
        summary::Reaction reaction = summary::summary_key(state, summary::wait_for_summary_key());
        if (reaction & summary::LAUNCH) reaction = reaction | launch(state);
        if (reaction & summary::QUIT) return;
        summary::draw_reaction(state, reaction);
    }
}

// For an output without the screen: the backend without a terminal, every module's
// state reset, the range from the range arguments; without one every mapped letter,
// A and B too.
void start_without_screen(int argc, char** argv) {
    plat::start_without_screen(argc, argv);
    reset_program();
    const int last = last_logical_drive();
    base::run.range_end = last < base::run.range_start ? base::run.range_start : last;
    bool ranged = false;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '/' && std::strncmp(argv[i], "--", 2) != 0) {
            base::parse_drive_range(argv[i]);
            ranged = true;
        }
    if (!ranged) {
        base::run.range_start = 1;
        base::run.range_end = last;
    }
}

// --prometheus and --check: the outputs without the screen, or with /A the unattended
// run that writes the metrics of its own survey after its store.
int run_monitoring(int argc, char** argv) {
    // The unattended run ends without coming back here: what it keeps of the command
    // line stays for the rest of the program.
    static std::string file;
    static std::vector<char*> rest;
    {
        const MonitoringRequest request = read_monitoring_options(argc, argv);
        if (!request.problem.empty()) return refuse_request(request);
        if (!request.unattended) {
            start_without_screen(argc, argv);
            return run_outputs(request);
        }
        file = request.prometheus_file;
    }
    rest = without_monitoring_options(argc, argv);
    run_program(static_cast<int>(rest.size()) - 1, rest.data(), file.c_str());
}

}  // namespace

int device_error_handler(unsigned ax) {
    if (!ask_retry(ax)) shutdown();
    return 1;
}

void shutdown(int code, const char* message) {
    screen::set_text_attr(screen::NORMAL_ATTR);
    screen::clear_screen();
    if (screen::video.video_class != 3) screen::blink_on();
    screen::set_cursor_shape(1);
    plat::exit_program(code, message);
}

int run_long_option(int argc, char** argv, int index) {
    const char* option = argv[index];
    if (std::strcmp(option, "--list") == 0 || std::strcmp(option, "--json") == 0) {
        start_without_screen(argc, argv);
        return print_drive_list(option[2] == 'j');
    }
    if (is_monitoring_option(option)) return run_monitoring(argc, argv);
    if (plat::asks_for_usage(option)) {
        std::fputs(USAGE, stdout);
        start_without_screen(argc, argv);
        print_files(argc, argv);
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
    screen::reset_video();
    screen::reset_console();
    screen::reset_clock();
    input::reset_keyboard();
    input::reset_mouse();
    win::reset_windows();
    win::reset_messages();
    win::reset_key_help();
    survey::reset_drive_table();
    survey::reset_sort();
    survey::reset_extended_window();
    summary::reset_frame();
    summary::reset_trend_window();
    summary::reset_refresh();
    help::reset_help();
    summary::reset_summary_screen();
    reset_monitoring();
    forget_search_list();
    program = Program{};
}

int program_entry(int argc, char** argv) {
    // An argument that begins with "--" is a long option, and -h, -? and /? ask for the
    // usage as --help does (other single-dash texts such as -E stay ranges); the first
    // one decides, before anything touches the terminal.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0 || plat::asks_for_usage(argv[i]))
            return run_long_option(argc, argv, i);
    }

    run_program(argc, argv, nullptr);
}

void run_program(int argc, char** argv, const char* metrics_file) {
    plat::start(argc, argv);
    reset_program();
    if (metrics_file != nullptr) arm_unattended_metrics(metrics_file);
    base::overlay_text(base::run.identification_line + VERSION_POSITION, VERSION);

    const Started started = startup(argc, argv);
    program.companion = started.companion;
    std::memcpy(summary::screen.main_key_help, started.main_key_help, sizeof started.main_key_help);
    // From here on a drive that is not ready asks the user, and F1 in every key wait
    // opens help: the keyboard layer knows the viewer only so.
    plat::set_critical_error_handler(metrics_file != nullptr ? unattended_metrics_not_ready : device_error_handler);
    input::keys.help_viewer = help::show_help;
    // No key can ask for help in an unattended run without a terminal: the file stays
    // unread (F1 would read it first).
    if (!base::run.unattended_run || plat::keys_can_come()) help::open_help_file();
    const double survey_started = unattended_metrics_clock();
    summary::survey_drives(false);
    note_unattended_survey(unattended_metrics_clock() - survey_started);
    run_summary();
    shutdown(0);
}

}  // namespace shell
