// Running the companion: the current drive's directory is checked first (a drive
// that does not answer raises the critical error), then the terminal is handed over
// in its normal modes, the program runs by exec in that directory, no shell between,
// and the whole screen comes back afterwards.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/drives.h"
#include "platform/host/guard.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/platform.h"

namespace plat {

namespace {

ProgramRun failed(const char* reason) {
    ProgramRun run{};
    std::snprintf(run.reason, sizeof run.reason, "%s", reason);
    return run;
}

}  // namespace

ProgramRun run_program(const char* path, const char* name) {
    std::string directory;
    // Never somewhere else: a drive whose directory is gone runs nothing.
    if (!host::enter_drive_directory(plat::current_drive(), directory)) return failed("");
    // The program file is looked at once more the guarded way: exec on a file system
    // that does not answer would hold the program for as long.
    const FileCheck check = check_file(path, false);
    if (check != FileCheck::usable) return failed(check == FileCheck::absent ? std::strerror(ENOENT)
                                                  : check == FileCheck::no_answer ? "no answer within 2 seconds"
                                                  : "not a regular file");
    // The child reports a failed exec through this pipe; a successful one closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return failed(std::strerror(errno));

    host::terminal_suspend();
    host::ignore_interrupts(true);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        int error = 0;
        if (!directory.empty() && chdir(directory.c_str()) != 0) error = errno;
        if (error == 0) {
            char* const argv[] = {const_cast<char*>(name), nullptr};
            execv(path, argv);
            error = errno;
        }
        [[maybe_unused]] const ssize_t n = write(report[1], &error, sizeof error);
        _exit(127);
    }
    const int fork_error = child < 0 ? errno : 0;
    close(report[1]);
    int exec_error = 0;
    if (child > 0) {
        ssize_t n;
        while ((n = read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
        }
        if (n != static_cast<ssize_t>(sizeof exec_error)) exec_error = 0;
    }
    close(report[0]);
    int status = -1;
    if (child > 0) {
        int result;
        while ((result = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (result < 0) status = -1;
    }
    host::ignore_interrupts(false);
    host::terminal_resume();
    if (child < 0) return failed(std::strerror(fork_error));
    if (exec_error != 0) return failed(std::strerror(exec_error));
    ProgramRun run{};
    run.ran = status >= 0;
    if (status >= 0 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    else if (status >= 0 && WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
    else run.status = -1;
    if (!run.ran) std::snprintf(run.reason, sizeof run.reason, "%s", "it could not be waited for");
    return run;
}

}  // namespace plat
