// The program's entry point: everything happens in the shell; its code ends the
// process the way every other end does.
#include "platform/platform.h"
#include "shell/main_loop.h"

int main(int argc, char** argv) { plat::exit_program(shell::program_entry(argc, argv)); }
