// The program's entry point: everything happens in the shell.
#include "shell/main_loop.h"

int main(int argc, char** argv) { return shell::program_entry(argc, argv); }
