// The whole program on the simulated PC for a fuzz target: a PC with two drives, a
// run to its end, and the checks every run must pass.
#pragma once
#include <string>
#include <vector>

namespace fuzz {

// A fresh simulated PC with drives C (with a label) and D, and the program's state as
// at entry.
void fresh_pc();

// Runs the program with these arguments (argv[0] is the simulated program path) until
// it ends; returns its exit status. A wait for a key, which an unattended run must
// never make, aborts.
int run_program(const std::vector<std::string>& args);

// Writes bytes into the file name of the simulated current directory.
void write_file(const char* name, const void* data, unsigned long size);

// Checks that the store file holds exactly one screen, and removes it.
void check_one_screen_stored();

// Aborts with what when condition is false: the fuzzer reports the input.
void check(bool condition, const char* what);

}  // namespace fuzz
