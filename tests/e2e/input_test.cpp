// Keys and the mouse on real terminals: each terminal's own key sequences reach
// the program as DOS key codes, unknown or unused ones never leak as characters.
#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

struct ThreeDrives {
    std::string dir = e2e::temp_dir();
    e2e::Options options;
    explicit ThreeDrives(const std::string& term, const std::string& config = "") {
        options.term = term;
        options.drives = "C=" + e2e::temp_dir() + ";D=" + e2e::temp_dir() + ";E=" + e2e::temp_dir();
        options.directory = dir;
        options.program = e2e::link_program(dir);
        if (!config.empty()) e2e::write_file(dir + "/VOLTALLY.CFG", config);
    }
};

// The configuration line that asks for every move of the pointer as arrow keys.
const char* const POINTER_MOVES = "4007=1\r\n";

std::string capability(const std::string& term, const std::string& name) {
    return e2e::shell_output("tput -T " + term + " " + name + " 2>/dev/null");
}

bool selected(e2e::Terminal& t, char letter) {
    return t.wait_row(22, std::string("DRIVE ") + letter, 3000);
}

// Start-up: the summary with drive C selected and the first sort order.
void wait_summary(e2e::Terminal& t) {
    ASSERT_TRUE(t.wait_row(25, "Exit")) << t.screen();
    ASSERT_TRUE(selected(t, 'C')) << t.screen();
}

std::string sort_indicator(e2e::Terminal& t) {
    const std::string row = t.row(25);
    const auto at = row.find("Sort(");
    return at == std::string::npos ? "" : row.substr(at, 8);
}

// A key as the terminal sends it, and what it does on the summary screen.
struct KeyCase {
    const char* capability;
    char drive_after;  // the selected drive afterwards
};

void check_keys(const std::string& term) {
    SCOPED_TRACE(term);
    ThreeDrives d(term);
    e2e::Terminal t(d.options);
    wait_summary(t);
    const KeyCase moves[] = {
        {"kcud1", 'D'}, {"kcuu1", 'C'}, {"knp", 'D'}, {"kpp", 'C'}, {"kend", 'E'}, {"khome", 'C'},
    };
    for (const KeyCase& k : moves) {
        const std::string bytes = capability(term, k.capability);
        ASSERT_FALSE(bytes.empty()) << k.capability;
        t.send(bytes);
        EXPECT_TRUE(selected(t, k.drive_after)) << k.capability << "\n" << t.row(22);
    }
    const std::string first_order = sort_indicator(t);
    ASSERT_FALSE(first_order.empty()) << t.row(25);
    t.send(capability(term, "kcuf1"));
    EXPECT_TRUE(t.wait_for([&] { return sort_indicator(t) != first_order; })) << "Right";
    t.send(capability(term, "kcub1"));
    EXPECT_TRUE(t.wait_for([&] { return sort_indicator(t) == first_order; })) << "Left";
    t.send(capability(term, "kf3"));
    EXPECT_TRUE(t.wait_for([&] { return t.screen().find("appended") != std::string::npos; })) << "F3";
    t.send("\r");
    EXPECT_TRUE(t.wait_for([&] { return t.screen().find("appended") == std::string::npos; })) << "Enter";

    // Keys the summary does not use: nothing may change, and none may leak as
    // characters (a leaked Esc would end the program, a letter select a drive).
    t.send(capability(term, "kf6"));
    EXPECT_TRUE(t.wait_for([&] { return t.screen().find("Drive C Trend") != std::string::npos; })) << "F6";
    t.send("\r");
    EXPECT_TRUE(t.wait_for([&] { return t.screen().find("Trend") == std::string::npos; })) << "Enter";

    const char* unused[] = {"kf5", "kf7", "kf8", "kf9", "kich1", "kdch1",
                            "kEND5", "kHOM5", "kNXT5", "kPRV5", "kIC5"};
    for (const char* name : unused) {
        const std::string bytes = e2e::shell_output("tput -T " + term + " " + name + " 2>/dev/null");
        if (bytes.empty()) continue;  // this terminal has no such key
        t.send(bytes);
    }
    t.settle(300);
    EXPECT_EQ(t.wait_exit(50), -1) << "a key sequence ended the program";
    EXPECT_TRUE(selected(t, 'C')) << t.row(22);
    EXPECT_EQ(sort_indicator(t), first_order);
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Keys, Xterm256) {
    SKIP_WITHOUT_TERMINFO("xterm-256color");
    check_keys("xterm-256color");
}
TEST(Keys, Tmux256) {
    SKIP_WITHOUT_TERMINFO("tmux-256color");
    check_keys("tmux-256color");
}
TEST(Keys, Screen256) {
    SKIP_WITHOUT_TERMINFO("screen-256color");
    check_keys("screen-256color");
}
TEST(Keys, LinuxConsole) {
    SKIP_WITHOUT_TERMINFO("linux");
    check_keys("linux");
}

TEST(Keys, FallbackSequencesWhereTerminfoHasNone) {
    // TERM=linux names none of these; they are xterm's, vt220's and tmux's.
    SKIP_WITHOUT_TERMINFO("linux");
    ThreeDrives d("linux");
    e2e::Terminal t(d.options);
    wait_summary(t);
    const KeyCase moves[] = {
        {"\033[B", 'D'}, {"\033OA", 'C'}, {"\033[F", 'E'}, {"\033[H", 'C'}, {"\033[6~", 'D'}, {"\033[1;2A", 'C'},
    };
    for (const KeyCase& k : moves) {
        t.send(k.capability);
        EXPECT_TRUE(selected(t, k.drive_after)) << e2e::shell_output(std::string("printf %q '") + k.capability + "'");
    }
    // Unused or unknown sequences, typed text without a code page 437 byte, and typed
    // glyphs of control bytes (the arrow of 1Bh and the note of 0Dh are no Esc, Enter).
    for (const char* bytes : {"\033[1;5F", "\033[5;5~", "\033[2;5~", "\033[1;5H", "\033[99;9~", "\033[I", "\033O5P",
                              "\xe2\x82\xac", "\xe2\x86\x90", "\xe2\x99\xaa"}) {
        t.send(bytes);
    }
    t.settle(300);
    EXPECT_EQ(t.wait_exit(50), -1) << "a sequence leaked";
    EXPECT_TRUE(selected(t, 'C')) << t.row(22);
    t.send("e");  // an ordinary key still arrives
    EXPECT_TRUE(selected(t, 'E'));
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Keys, EndOfInputReadsAsEsc) {
    ThreeDrives d("xterm-256color");
    e2e::Terminal t(d.options);
    wait_summary(t);
    t.send("\004");  // raw mode: ^D is a key; closing the terminal ends the input
    t.settle(100);
    EXPECT_EQ(t.wait_exit(50), -1);
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Mouse, MotionButtonsAndCtrl) {
    ThreeDrives d("xterm-256color", POINTER_MOVES);
    e2e::Terminal t(d.options);
    wait_summary(t);
    EXPECT_EQ(t.mouse_mode, 3) << "any-motion reporting is on";
    EXPECT_NE(t.output().find("\033[?1003h"), std::string::npos);
    EXPECT_NE(t.output().find("\033[?1006h"), std::string::npos);
    t.send("\033[<35;40;12M");  // the first report only places the pointer
    t.settle(100);
    EXPECT_TRUE(selected(t, 'C'));
    t.send("\033[<35;40;13M");  // one cell down: Down
    EXPECT_TRUE(selected(t, 'D')) << t.row(22);
    t.send("\033[<35;40;12M");  // one cell up: Up
    EXPECT_TRUE(selected(t, 'C')) << t.row(22);
    t.send("\033[<51;40;13M");  // down with Ctrl: PgDn, which also selects the next
    EXPECT_TRUE(selected(t, 'D')) << t.row(22);
    const std::string first_order = sort_indicator(t);
    t.send("\033[<35;41;13M");  // one cell right: Right
    EXPECT_TRUE(t.wait_for([&] { return sort_indicator(t) != first_order; })) << t.row(25);
    // A right click whose press and release arrive together is still a click: Esc.
    t.send("\033[<2;41;13M\033[<2;41;13m");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.mouse_mode, 0) << "mouse reporting is off again";
}

// By default the terminal reports clicks and the wheel only: moving the pointer does
// nothing, the buttons act wherever they are pressed, the wheel is Up and Down (with
// Ctrl PgUp and PgDn).
TEST(Mouse, ClicksAndTheWheelByDefault) {
    ThreeDrives d("xterm-256color");
    e2e::Terminal t(d.options);
    wait_summary(t);
    EXPECT_EQ(t.mouse_mode, 1) << "click reporting only";
    EXPECT_EQ(t.output().find("\033[?1003h"), std::string::npos);
    EXPECT_NE(t.output().find("\033[?1000h"), std::string::npos);
    EXPECT_NE(t.output().find("\033[?1006h"), std::string::npos);
    const std::string order = sort_indicator(t);
    // Moves reported all the same (a terminal that sends them) change nothing.
    t.send("\033[<35;40;12M\033[<35;40;13M\033[<35;41;13M\033[<35;41;20M");
    t.settle(300);
    EXPECT_TRUE(selected(t, 'C')) << t.row(22);
    EXPECT_EQ(sort_indicator(t), order);
    struct Turn { const char* report; char drive_after; };
    const Turn turns[] = {
        {"\033[<65;40;12M", 'D'},  // wheel down: Down
        {"\033[<65;10;3M", 'E'},   // wherever the pointer stands
        {"\033[<64;40;12M", 'D'},  // wheel up: Up
        {"\033[<80;40;12M", 'C'},  // with Ctrl: PgUp
        {"\033[<81;40;12M", 'D'},  // PgDn
        {"\033[<66;40;12M\033[<67;40;12M", 'D'},  // sideways: nothing
    };
    for (const Turn& turn : turns) {
        t.send(turn.report);
        EXPECT_TRUE(selected(t, turn.drive_after)) << turn.report + 1 << "\n" << t.row(22);
    }
    t.settle(200);
    EXPECT_TRUE(selected(t, 'D')) << t.row(22);
    // The middle button is F1 at any cell; Esc leaves the help again.
    t.send("\033[<1;3;24M\033[<1;3;24m");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("Help Section") != std::string::npos; })) << t.screen();
    t.send("\033");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("Help Section") == std::string::npos; })) << t.screen();
    // A right click far from the last press: Esc, nothing else.
    t.send("\033[<2;70;3M\033[<2;70;3m");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.mouse_mode, 0) << "mouse reporting is off again";
}

// A press whose release never comes (the terminal lost it): the clock runs on, a key
// counts as the release and acts by itself, and a new press counts as the release too.
TEST(Mouse, PressWithoutReleaseKeepsTheClockAndTakesKeys) {
    ThreeDrives d("xterm-256color");
    e2e::Terminal t(d.options);
    wait_summary(t);
    t.send("\033[<2;40;12M");  // the right button (Esc), never let go
    t.settle(100);
    const std::string clock = t.row(1);
    EXPECT_TRUE(t.wait_for([&] { return t.row(1) != clock; }, 2500)) << "the clock stood still";
    t.send("d");  // the key ends the wait and takes the place of the press's Esc
    EXPECT_TRUE(selected(t, 'D')) << t.row(22);
    EXPECT_EQ(t.wait_exit(100), -1) << "the held Esc ended the program";
    t.send("e");
    EXPECT_TRUE(selected(t, 'E')) << t.row(22);
    t.send("\033[<2;40;12M");  // held again; then a whole click: its press is the release
    t.settle(200);
    EXPECT_EQ(t.wait_exit(50), -1);
    t.send("\033[<2;40;12M\033[<2;40;12m");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Key 4007 with a value other than 0 and 1 turns the mouse off: nothing is asked of the
// terminal, and reports that come all the same do nothing.
TEST(Mouse, OffByTheConfiguration) {
    ThreeDrives d("xterm-256color", "4007=2\r\n");
    e2e::Terminal t(d.options);
    wait_summary(t);
    EXPECT_EQ(t.mouse_mode, 0);
    EXPECT_EQ(t.output().find("\033[?100"), std::string::npos) << "a mouse mode was asked for";
    t.send("\033[<2;40;12M\033[<2;40;12m\033[<65;40;12M\033[<35;40;13M");
    t.settle(400);
    EXPECT_EQ(t.wait_exit(50), -1) << "a right click ended the program";
    EXPECT_TRUE(selected(t, 'C')) << t.row(22);
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

// The summary below the header clock, to see that nothing changed.
std::string below_header(e2e::Terminal& t) {
    std::string rows;
    for (int r = 2; r <= 25; ++r) rows += t.row(r) + "\n";
    return rows;
}

TEST(Mouse, ExtraButtonsAreNoButtons) {
    // Buttons 8 and 9 (back, forward) carry bit 128; read as buttons 0 and 1 they
    // would be left (Enter) and middle (F1).
    ThreeDrives d("xterm-256color");
    e2e::Terminal t(d.options);
    wait_summary(t);
    t.send("\033[<35;40;12M");
    t.settle(200);
    const std::string before = below_header(t);
    t.send("\033[<129;40;12M\033[<129;40;12m\033[<128;40;12M\033[<128;40;12m");
    t.settle(400);
    EXPECT_EQ(below_header(t), before);
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Mouse, ReportsWhileTooSmallAreDropped) {
    ThreeDrives d("xterm-256color", POINTER_MOVES);
    e2e::Terminal t(d.options);
    wait_summary(t);
    t.send("\033[<35;40;12M");
    t.settle(200);
    t.resize(20, 60);
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("too small") != std::string::npos; })) << t.screen();
    t.send("\033[<35;40;18M");  // a move the program never acts on
    t.settle(200);
    t.resize(25, 80);
    ASSERT_TRUE(selected(t, 'C')) << t.screen();
    t.send("\033[<35;40;18M");  // the same cell again: no move from where it was
    t.settle(300);
    EXPECT_TRUE(selected(t, 'C')) << t.row(22);
    t.send("\033[<35;40;19M");  // one cell down from there: Down
    EXPECT_TRUE(selected(t, 'D')) << t.row(22);
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Mouse, ButtonHeldWhenTheInputEnds) {
    // Standard input on a terminal of its own, so that it can end without a hang-up
    // of the controlling terminal; the program waits for a release that never comes.
    ThreeDrives d("xterm-256color");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int out_master = -1, out_slave = -1, in_master = -1, in_slave = -1;
    ASSERT_EQ(openpty(&out_master, &out_slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(openpty(&in_master, &in_slave, nullptr, nullptr, &size), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(in_slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(in_slave, TCSANOW, &raw), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(out_slave, TIOCSCTTY, 0);
        dup2(in_slave, 0);
        dup2(out_slave, 1);
        dup2(out_slave, 2);
        close(in_master);  // else the input would not end when the test closes it
        close(out_master);
        if (chdir(d.dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("VOLTALLY_DRIVES", d.options.drives.c_str(), 1);
        execl(d.options.program.c_str(), d.options.program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out_slave);
    close(in_slave);
    std::string output;
    int status = -1;
    // Timed by the clock: once the program has closed its terminal, poll answers at
    // once (hang-up), and counting rounds would end the wait before it can exit.
    auto read_for = [&](int milliseconds, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            if (done()) return true;
            pollfd fd{out_master, POLLIN, 0};
            if (poll(&fd, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t n = read(out_master, buffer, sizeof buffer);
                if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
                else usleep(20000);
            }
        }
        return done();
    };
    EXPECT_TRUE(read_for(5000, [&] { return output.find("DRIVE C") != std::string::npos; }));
    const std::string press = "\033[<2;40;12M";  // the right button: Esc, once let go
    ASSERT_EQ(write(in_master, press.data(), press.size()), static_cast<ssize_t>(press.size()));
    read_for(300, [] { return false; });
    close(in_master);
    const bool ended = read_for(5000, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(out_master);
    ASSERT_TRUE(ended) << "the program still waits for the button" << output.substr(output.size() > 300 ? output.size() - 300 : 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Tmux, WholeSession) {
    if (!e2e::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    SKIP_WITHOUT_TERMINFO("tmux-256color");
    ThreeDrives d("tmux-256color");
    const std::string log = d.dir + "/status";
    e2e::Tmux session("cd " + d.dir + " && env TERM=tmux-256color LC_ALL=C.UTF-8 VOLTALLY_DRIVES=\"" + d.options.drives +
                      "\" " + d.options.program + "; echo $? > " + log + "; sleep 10");
    ASSERT_TRUE(session.wait_for("DRIVE C")) << session.capture();
    session.keys("Down");
    EXPECT_TRUE(session.wait_for("DRIVE D")) << session.capture();
    session.keys("End");
    EXPECT_TRUE(session.wait_for("DRIVE E")) << session.capture();
    session.keys("C-Home");
    session.keys("Home");
    EXPECT_TRUE(session.wait_for("DRIVE C")) << session.capture();
    const std::string colours = session.capture(true);
    EXPECT_NE(colours.find("\033[97m"), std::string::npos) << "bright white foreground";
    session.keys("Escape");
    for (int i = 0; i < 100 && e2e::read_file(log).empty(); ++i) usleep(50000);
    EXPECT_EQ(e2e::read_file(log), "0\n");
}

}  // namespace
