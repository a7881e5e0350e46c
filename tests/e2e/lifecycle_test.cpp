// The way out: the terminal is left as it was found after Esc, ending signals and
// a crash; without a terminal nothing is drawn and a not-ready drive aborts.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

struct OneDrive {
    std::string dir = e2e::temp_dir();
    e2e::Options options;
    OneDrive() {
        options.drives = "C=" + e2e::temp_dir();
        options.directory = dir;
        options.program = e2e::link_program(dir);
    }
};

// A shell companion that, once started, writes what it records and then waits (10 s
// at most) until the test creates the file go: the test looks at the terminal while
// the companion surely still runs, however slow the machine.
std::string waiting_companion(const std::string& record_line, const std::string& record,
                              const std::string& go, const std::string& afterwards) {
    return "#!/bin/sh\n" + record_line + " > '" + record + ".tmp'; mv '" + record + ".tmp' '" + record +
           "'\ni=0\nwhile [ ! -e '" + go + "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n" +
           afterwards;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The private modes (DECSET) that output switches on and never switches off again
// afterwards; the cursor's visibility (25) and line wrapping (7, which the terminal's
// initialisation string sets) are the terminal's normal state and stay on.
std::string modes_left_on(const std::string& output) {
    std::string left;
    std::size_t at = 0;
    while ((at = output.find("\033[?", at)) != std::string::npos) {
        at += 3;
        std::size_t end = output.find_first_not_of("0123456789;", at);
        if (end == std::string::npos || output[end] != 'h') continue;
        std::size_t from = at;
        while (from < end) {
            std::size_t cut = output.find(';', from);
            if (cut == std::string::npos || cut > end) cut = end;
            const std::string mode = output.substr(from, cut - from);
            from = cut + 1;
            if (mode == "25" || mode == "7") continue;
            bool reset = false;
            for (std::size_t off = output.find("\033[?", end); off != std::string::npos && !reset;
                 off = output.find("\033[?", off + 3)) {
                std::size_t stop = output.find_first_not_of("0123456789;", off + 3);
                if (stop == std::string::npos || output[stop] != 'l') continue;
                const std::string list = ";" + output.substr(off + 3, stop - off - 3) + ";";
                reset = list.find(";" + mode + ";") != std::string::npos;
            }
            if (!reset) left += mode + " ";
        }
    }
    return left;
}

struct Ending {
    const char* what;
    int sig;          // 0: the Esc key
    int exit_status;  // -1: killed by the signal itself
};

TEST(Restore, TerminalLeftAsFound) {
    const Ending endings[] = {
        {"Esc", 0, 0}, {"SIGTERM", SIGTERM, -1}, {"SIGHUP", SIGHUP, -1},
        {"SIGINT", SIGINT, -1}, {"SIGSEGV", SIGSEGV, -1},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.what);
        OneDrive d;
        e2e::Terminal t(d.options);
        ASSERT_TRUE(t.wait_row(25, "Exit")) << t.screen();
        EXPECT_TRUE(t.altscreen);
        EXPECT_NE(t.mouse_mode, 0);
        EXPECT_FALSE(same_modes(t.modes(), t.initial_modes())) << "raw mode while running";
        if (e.sig == 0) t.send("\033");
        else t.kill(e.sig);
        const int status = t.wait_exit();
        ASSERT_NE(status, -1) << "the program did not end";
        if (e.exit_status >= 0) {
            EXPECT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), e.exit_status);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), e.sig);
        }
        EXPECT_FALSE(t.altscreen) << "alternate screen left";
        EXPECT_EQ(t.mouse_mode, 0) << "mouse reporting off";
        EXPECT_TRUE(t.cursor_visible) << "cursor visible";
        EXPECT_TRUE(same_modes(t.modes(), t.initial_modes())) << "terminal modes as before";
        EXPECT_EQ(modes_left_on(t.output()), "") << "private modes switched on and left on";
    }
}

TEST(Restore, StopAndContinueRepaints) {
    OneDrive d;
    e2e::Terminal t(d.options);
    ASSERT_TRUE(t.wait_row(25, "Exit")) << t.screen();
    // The harness's pseudo-terminal session is orphaned, where the kernel does not
    // stop a process; what the program sends around the stop is what shows here.
    const std::size_t before = t.output().size();
    t.kill(SIGTSTP);
    const auto sent_after = [&](const char* text) { return t.output().find(text, before) != std::string::npos; };
    ASSERT_TRUE(t.wait_for([&] { return sent_after("\033[?1049l"); })) << "stopping leaves the full screen";
    EXPECT_TRUE(sent_after("\033[?1003l")) << "and mouse reporting";
    t.kill(SIGCONT);
    ASSERT_TRUE(t.wait_for([&] { return t.output().find("\033[?1049h", before) != std::string::npos && t.altscreen; }));
    EXPECT_TRUE(t.wait_row(25, "Exit")) << t.screen();
    EXPECT_TRUE(t.wait_row(24, "VOLTALLY"));
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(NoTerminal, UnattendedRunStoresAndDrawsNothing) {
    OneDrive d;
    d.options.args = {"/A"};
    const e2e::Result r = e2e::run_without_terminal(d.options);
    ASSERT_NE(r.status, -1) << "timed out";
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << " " << r.err;
    EXPECT_EQ(r.out, "") << "nothing on standard output";
    const std::string store = e2e::read_file(d.dir + "/voltally.dat");
    EXPECT_EQ(store.size(), 24u * 81u);
    EXPECT_NE(store.find("VOLTALLY Version 1.32"), std::string::npos);
}

TEST(NoTerminal, NotReadyDriveAborts) {
    OneDrive d;
    d.options.drives += ";D=" + d.dir + "/missing";
    d.options.args = {"/A", "C-D"};
    const e2e::Result r = e2e::run_without_terminal(d.options);
    ASSERT_NE(r.status, -1) << "timed out: the critical error waited for an answer";
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.status << " " << r.err;
    EXPECT_NE(r.err.find("drive D"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Launch, CompanionRunsOnTheSelectedDriveWithTheTerminalHandedOver) {
    // The companion found on PATH records its working directory and waits for the
    // test, so the test can see the terminal as the companion has it.
    OneDrive d;
    const std::string drive_d = e2e::temp_dir();
    const std::string bin = e2e::temp_dir();
    const std::string record = d.dir + "/record";
    const std::string go = d.dir + "/go";
    e2e::write_file(bin + "/DIRPILOT.COM",
                    waiting_companion("pwd", record, go, "echo back >> '" + record + "'\n"));
    ASSERT_EQ(chmod((bin + "/DIRPILOT.COM").c_str(), 0755), 0);
    d.options.drives += ";D=" + drive_d;
    d.options.env = {"PATH=" + bin + ":/usr/bin:/bin", "SHELL=/bin/sh"};
    e2e::Terminal t(d.options);
    ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
    t.send("d");
    ASSERT_TRUE(t.wait_row(22, "DRIVE D")) << t.screen();
    t.send("\r");
    ASSERT_TRUE(t.wait_for([&] { return !e2e::read_file(record).empty(); }, 10000)) << t.screen();
    EXPECT_EQ(e2e::read_file(record), drive_d + "\n");
    // While the companion runs the terminal is back to normal: main screen, modes as
    // they were before the program started, mouse reporting off.
    t.wait_for([&] { return !t.altscreen && t.mouse_mode == 0; }, 2000);
    EXPECT_FALSE(t.altscreen);
    EXPECT_EQ(t.mouse_mode, 0);
    EXPECT_TRUE(same_modes(t.modes(), t.initial_modes()));
    e2e::write_file(go, "");
    // Afterwards the summary comes back whole, with the drive still selected.
    ASSERT_TRUE(t.wait_for([&] { return e2e::read_file(record) == drive_d + "\nback\n"; }, 10000));
    ASSERT_TRUE(t.wait_row(22, "DRIVE D")) << t.screen();
    EXPECT_NE(t.row(1).find("Summary"), std::string::npos) << t.screen();
    EXPECT_TRUE(t.altscreen);
    t.send("\x1b");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Launch, StopWhileTheCompanionRunsLeavesItsTerminalAlone) {
    // A stop and continue while the companion has the terminal must neither switch
    // the program's modes on under it nor take the screen back.
    OneDrive d;
    const std::string bin = e2e::temp_dir();
    const std::string record = d.dir + "/record";
    const std::string go = d.dir + "/go";
    e2e::write_file(bin + "/DIRPILOT.COM", waiting_companion("echo started", record, go, ""));
    ASSERT_EQ(chmod((bin + "/DIRPILOT.COM").c_str(), 0755), 0);
    d.options.env = {"PATH=" + bin + ":/usr/bin:/bin", "SHELL=/bin/sh"};
    e2e::Terminal t(d.options);
    ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
    t.send("\r");
    ASSERT_TRUE(t.wait_for([&] { return !e2e::read_file(record).empty(); }, 10000)) << t.screen();
    t.settle(100);
    t.kill(SIGTSTP);
    t.settle(100);
    t.kill(SIGCONT);
    t.settle(300);
    EXPECT_FALSE(t.altscreen);
    EXPECT_EQ(t.mouse_mode, 0);
    EXPECT_TRUE(same_modes(t.modes(), t.initial_modes()));
    // The companion's end still brings the summary back.
    e2e::write_file(go, "");
    ASSERT_TRUE(t.wait_for([&] { return t.altscreen; }, 10000));
    ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
    t.send("\x1b");
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Unattended, StoreFailureInATerminalLeavesItsMessageOnTheScreen) {
    // A directory where the store file belongs makes the append fail.
    OneDrive d;
    ASSERT_EQ(mkdir((d.dir + "/voltally.dat").c_str(), 0755), 0);
    d.options.args = {"/A"};
    e2e::Terminal t(d.options);
    const int status = t.wait_exit(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    t.settle(200);
    EXPECT_FALSE(t.altscreen);
    EXPECT_NE(t.screen().find("voltally: cannot append to " + d.dir + "/voltally.dat: Is a directory"),
              std::string::npos)
        << t.screen();
}

// The program under test never sees the user's own home: a configuration of the user's
// in ~/.config/voltally would change every screen. The tests' home is a fresh
// directory, and a configuration put there reaches the program as the user's would.
TEST(Isolation, TheProgramRunsInAPrivateHome) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr) {
        EXPECT_STRNE(home, user->pw_dir);
    }
    EXPECT_EQ(std::string(home).rfind("/tmp/voltally-home-", 0), 0u) << home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(std::string(value).rfind(std::string(home) + "/", 0), 0u) << name << "=" << value;
    }
    OneDrive d;
    d.options.program = VOLTALLY_BINARY;
    const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/voltally";
    std::filesystem::create_directories(config);
    e2e::write_file(config + "/VOLTALLY.CFG", "1042=12\r\n");  // the selected-drive line on row 12
    e2e::Terminal t(d.options);
    EXPECT_TRUE(t.wait_row(12, "DRIVE C")) << t.screen();
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
    std::filesystem::remove_all(config);
}

}  // namespace
