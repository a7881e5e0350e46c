// Running a command line: the current drive's directory is checked first (a drive
// that does not answer raises the critical error), then the terminal is handed over
// in its normal modes, the command runs through the user's shell in that directory,
// and the whole screen comes back afterwards.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host/drives.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"

namespace plat {

int run_command(const char* command_line) {
    std::string directory;
    // Never somewhere else: a drive whose directory is gone runs nothing.
    if (!host::enter_drive_directory(plat::current_drive(), directory)) return -1;
    const char* shell = std::getenv("SHELL");
    if (shell == nullptr || *shell == 0) shell = "/bin/sh";

    host::terminal_suspend();
    host::ignore_interrupts(true);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        execl(shell, shell, "-c", command_line, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    if (child > 0) {
        int result;
        while ((result = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (result < 0) status = -1;
    }
    host::ignore_interrupts(false);
    host::terminal_resume();
    if (child < 0 || status < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace plat
