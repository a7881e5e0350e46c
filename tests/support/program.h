// Runs the whole program on the simulated PC, as a test's one call.
#pragma once
#include <string>
#include <vector>

namespace program_test {

// Runs the program with these arguments (argv[0] is the simulated program path)
// until it ends; returns its exit status. A wait for a key that was never queued
// throws sim::Starved, which run_until_idle uses.
int run_program(const std::vector<std::string>& args);

// Runs the program until it waits for a key that was never queued; the screen
// then shows what the user would see. Fails the test when the program ends instead.
void run_until_idle(const std::vector<std::string>& args);

// A fresh simulated PC and every module of the program in its initial state, for one
// more case in the same process; runs find the help file again.
void fresh_pc();

// Whether runs find a small help file (sections 0 to 7) beside the simulated program,
// as an installed program does; yes until a test says otherwise. A VOLTALLY.HLP the
// test wrote there itself is left as it is.
void give_help_file(bool present);

// Writes VOLTALLY.CFG with these lines (each given its CR LF) into the simulated
// current directory, where the next run's start-up reads it.
void write_config(const std::vector<std::string>& lines);

// Drive number (1 = A) of a letter in either case.
int drive_number(char letter);

}  // namespace program_test
