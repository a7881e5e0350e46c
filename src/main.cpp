// The program's entry point: everything happens in the shell.
#include "shell/main_loop.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    const int listed = shell::list_drives_if_asked(argc, argv);
    return listed >= 0 ? listed : shell::program_entry(argc, argv);
}
