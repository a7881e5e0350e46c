// The program: its entry, its long options, the one reset point of every module, the
// loop of the summary screen and the one way out.
#pragma once

namespace shell {

// Every module's state as at program entry: the one reset point of the program.
void reset_program();

// Runs the whole program; never returns except for --help and --version.
int program_entry(int argc, char** argv);
// The program with the screen (argv holds no long option); with metrics_file, an
// unattended run that also writes the metrics of its survey there. Never returns.
[[noreturn]] void run_program(int argc, char** argv, const char* metrics_file);
// The critical-error handler: the not-ready prompt; Abort ends the program.
int device_error_handler(unsigned ax);
// Restores the screen state and ends the program with code; message, when given,
// goes to standard error once the screen is gone.
[[noreturn]] void shutdown(int code = 0, const char* message = nullptr);
// Answers the long option argv[option] ("--help", "--version", "--list", "--json")
// on the standard streams without the screen; returns the exit status (2 for an
// unknown option).
int run_long_option(int argc, char** argv, int option);

}  // namespace shell
