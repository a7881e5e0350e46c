// Keys and the mouse on real terminals: each terminal's own key sequences reach
// the program as DOS key codes, unknown or unused ones never leak as characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

struct ThreeDrives {
    std::string dir = e2e::temp_dir();
    e2e::Options options;
    explicit ThreeDrives(const std::string& term) {
        options.term = term;
        options.drives = "C=" + e2e::temp_dir() + ";D=" + e2e::temp_dir() + ";E=" + e2e::temp_dir();
        options.directory = dir;
        options.program = e2e::link_program(dir);
    }
};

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
    const char* unused[] = {"kf5", "kf6", "kf7", "kf8", "kf9", "kich1", "kdch1",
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

TEST(Keys, Xterm256) { check_keys("xterm-256color"); }
TEST(Keys, Tmux256) { check_keys("tmux-256color"); }
TEST(Keys, Screen256) { check_keys("screen-256color"); }
TEST(Keys, LinuxConsole) { check_keys("linux"); }

TEST(Keys, FallbackSequencesWhereTerminfoHasNone) {
    // TERM=linux names none of these; they are xterm's, vt220's and tmux's.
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
    // Unused or unknown sequences, and typed text without a code page 437 byte.
    for (const char* bytes : {"\033[1;5F", "\033[5;5~", "\033[2;5~", "\033[1;5H", "\033[99;9~", "\033[I", "\033O5P",
                              "\xe2\x82\xac"}) {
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
    const e2e::Result r = e2e::run_without_terminal(d.options);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << r.err;
    EXPECT_EQ(r.out, "");
    t.send("\033");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Mouse, MotionButtonsAndCtrl) {
    ThreeDrives d("xterm-256color");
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

TEST(Tmux, WholeSession) {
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
