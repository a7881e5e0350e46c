// The program's entry, its long options and the one reset point of every module.
#pragma once

namespace shell {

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

}  // namespace shell
