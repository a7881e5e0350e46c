// The program's entry and its main loop with the key dispatch.
#pragma once

namespace shell {

// The summary's key-help text as the start-up makes it: the Enter item names the
// companion program.
inline constexpr char MAIN_KEY_HELP_TEMPLATE[] =
    "F1-Help F2-Range F3-Store \x11\xd9-Exit\xff\xff\xff\xff ESC-Exit \x1b\x1a-Sort(..) "
    "[char]\x18\x19-Drive";

struct MainLoop {
    int selected_drive = 0;                       // 1..26; 0 while no drive of the range is present
    bool redraw_pending = true;                   // the next pass redraws the whole summary
    int first_shown_drive = 26, last_shown_drive = 0;  // present drives of the range, at the last redraw
    bool quit_requested = false;                  // set by Esc
    bool first_pass = true;                       // the start-up has just drawn the frame
    char main_key_help[sizeof MAIN_KEY_HELP_TEMPLATE] = "";  // made by the start-up
};
extern MainLoop loop;

// Every module's state as at program entry: the one reset point of the program.
void reset_program();

// Runs the whole program; never returns except for --help and --version.
int program_entry(int argc, char** argv);
// The program with the screen (argv holds no long option); with metrics_file, an
// unattended run that also writes the metrics of its survey there. Never returns.
[[noreturn]] void run_program(int argc, char** argv, const char* metrics_file);
// Answers the long option argv[option] ("--help", "--version", "--list", "--json")
// on the standard streams without the screen; returns the exit status (2 for an
// unknown option).
int run_long_option(int argc, char** argv, int option);
// Acts on the key pair of the last get_key on the summary screen.
void dispatch_key();

}  // namespace shell
