// The ways out and the honest refusals on real terminals: Esc under the size notice,
// the interrupt, quit and suspend keys, Alt, the signals that end the program, the
// refusal of a run nobody could see, and the bytes of the first screen and a clock tick.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

struct Drives {
    std::string dir = e2e::temp_dir();
    e2e::Options options;
    explicit Drives(const std::string& term = "xterm-256color") {
        options.term = term;
        options.drives = "C=" + e2e::temp_dir() + ";D=" + e2e::temp_dir();
        options.directory = dir;
        options.program = e2e::link_program(dir);
    }
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void expect_restored(const e2e::Terminal& t) {
    EXPECT_FALSE(t.altscreen) << "alternate screen left";
    EXPECT_EQ(t.mouse_mode, 0) << "mouse reporting off";
    EXPECT_TRUE(t.cursor_visible) << "cursor visible";
    EXPECT_TRUE(same_modes(t.modes(), t.initial_modes())) << "terminal modes as before";
}

bool exited_with(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }
bool killed_by(int status, int sig) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == sig; }

void wait_summary(e2e::Terminal& t) {
    ASSERT_TRUE(t.wait_row(25, "Exit")) << t.screen();
    ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
}

TEST(WaysOut, EscUnderTheSizeNoticeEndsTheProgram) {
    Drives d;
    d.options.rows = 20;
    d.options.columns = 70;
    e2e::Terminal t(d.options);
    ASSERT_TRUE(t.wait_row(1, "Terminal too small: 70 x 20")) << t.screen();
    // Other keys are still not acted on, Alt+letter included.
    t.send("d\033d");
    t.settle(300);
    ASSERT_EQ(t.wait_exit(50), -1) << "a key under the notice ended the program";
    t.send("\033");
    const int status = t.wait_exit();
    EXPECT_TRUE(exited_with(status, 0)) << status;
    expect_restored(t);
}

TEST(WaysOut, InterruptAndQuitKeysEndAsTheirSignals) {
    struct Case {
        const char* what;
        const char* byte;
        int sig;
    };
    const Case cases[] = {{"Ctrl+C", "\x03", SIGINT}, {"Ctrl+\\", "\x1c", SIGQUIT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drives d;
        e2e::Terminal t(d.options);
        wait_summary(t);
        t.send(c.byte);
        const int status = t.wait_exit();
        EXPECT_TRUE(killed_by(status, c.sig)) << status;
        expect_restored(t);
    }
}

TEST(WaysOut, LettersAndOtherControlKeysStayKeys) {
    Drives d;
    e2e::Terminal t(d.options);
    wait_summary(t);
    t.send("\x04\x11\x13");  // ^D, ^Q, ^S: keys the summary ignores
    t.send("d");
    EXPECT_TRUE(t.wait_row(22, "DRIVE D")) << t.row(22);
    EXPECT_EQ(t.wait_exit(50), -1);
    t.send("\033");
    EXPECT_TRUE(exited_with(t.wait_exit(), 0));
}

TEST(WaysOut, SuspendKeyLeavesAndComesBackWithScreenAndCursor) {
    // The harness's session is orphaned, where a stop is discarded: the program leaves
    // the full screen (the cursor visible and in the terminal's shape), is continued at
    // once, and must come back whole, its cursor as it was.
    struct Case {
        const char* what;
        bool range_editor;  // F2: the line editor's underline cursor; else the summary's hidden one
    };
    for (const Case& c : {Case{"summary", false}, Case{"range editor", true}}) {
        SCOPED_TRACE(c.what);
        Drives d;
        e2e::Terminal t(d.options);
        wait_summary(t);
        if (c.range_editor) {
            t.send(e2e::shell_output("tput -T xterm-256color kf2"));
            ASSERT_TRUE(t.wait_row(25, "Accept")) << t.screen();
        }
        const auto cursor_as_it_was = [&] {
            return c.range_editor ? t.cursor_visible && t.cursor_shape == 2 : !t.cursor_visible;
        };
        ASSERT_TRUE(t.wait_for(cursor_as_it_was)) << t.cursor_visible << " " << t.cursor_shape;
        // Row 1 holds the running clock.
        const auto below_clock = [&] { return t.screen().substr(t.screen().find('\n')); };
        const std::string rows = below_clock();
        const std::size_t before = t.output().size();
        t.send("\x1a");
        const auto sent_after = [&](const char* text) { return t.output().find(text, before) != std::string::npos; };
        ASSERT_TRUE(t.wait_for([&] { return sent_after("\033[?1049l"); })) << "Ctrl+Z leaves the full screen";
        EXPECT_TRUE(sent_after("\033[?1003l")) << "and mouse reporting";
        EXPECT_TRUE(sent_after("\033[?25h")) << "with the cursor shown";
        EXPECT_TRUE(sent_after("\033[2 q")) << "in the terminal's own shape";
        ASSERT_TRUE(t.wait_for([&] { return t.altscreen && cursor_as_it_was() && below_clock() == rows; }))
            << "back: the same screen and cursor (visible " << t.cursor_visible << ", shape " << t.cursor_shape
            << ")\n" << t.screen();
        EXPECT_NE(t.mouse_mode, 0);
        t.send("\033");
        if (c.range_editor) t.send("\033");
        EXPECT_TRUE(exited_with(t.wait_exit(), 0));
    }
}

TEST(WaysOut, SuspendAndForegroundInAShellWithJobControl) {
    if (!e2e::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    if (!e2e::installed("bash")) GTEST_SKIP() << "bash is not installed";
    SKIP_WITHOUT_TERMINFO("tmux-256color");
    Drives d("tmux-256color");
    e2e::Tmux session("env PS1=\"ready> \" TERM=tmux-256color bash --norc --noprofile");
    ASSERT_TRUE(session.wait_for("ready>")) << session.capture();
    session.keys("'cd " + d.dir + " && LC_ALL=C.UTF-8 VOLTALLY_DRIVES=\"" + d.options.drives + "\" " +
                 d.options.program + "' Enter");
    ASSERT_TRUE(session.wait_for("DRIVE C")) << session.capture();
    EXPECT_EQ(session.format("#{alternate_on} #{cursor_flag}"), "1 0") << "full screen, cursor hidden";
    session.keys("C-z");
    ASSERT_TRUE(session.wait_for("Stopped")) << session.capture();
    EXPECT_EQ(session.format("#{alternate_on} #{cursor_flag}"), "0 1") << "the shell's screen and cursor";
    session.keys("fg Enter");
    ASSERT_TRUE(session.wait_for("DRIVE C")) << session.capture();
    for (int i = 0; i < 40 && session.format("#{alternate_on} #{cursor_flag}") != "1 0"; ++i) usleep(50000);
    EXPECT_EQ(session.format("#{alternate_on} #{cursor_flag}"), "1 0") << "full screen and hidden cursor again";
    EXPECT_TRUE(session.wait_for("Exit")) << session.capture();
    session.keys("d");
    EXPECT_TRUE(session.wait_for("DRIVE D")) << "keys work after fg\n" << session.capture();
    session.keys("Escape");
    for (int i = 0; i < 100 && session.format("#{alternate_on}") != "0"; ++i) usleep(50000);
    ASSERT_EQ(session.format("#{alternate_on}"), "0") << session.capture();
    session.keys("'echo status=$?' Enter");
    EXPECT_TRUE(session.wait_for("status=0")) << session.capture();
}

TEST(WaysOut, AltLetterIsNoEscButALoneEscIs) {
    Drives d;
    e2e::Terminal t(d.options);
    wait_summary(t);
    // Alt+D: the pair (0, 32), which the summary ignores; "d" alone would select D.
    t.send("\033d");
    t.settle(300);
    ASSERT_EQ(t.wait_exit(50), -1) << "Alt+D ended the program";
    EXPECT_TRUE(t.wait_row(22, "DRIVE C")) << t.row(22);
    // rxvt's Alt with a cursor key is that key.
    t.send("\033\033[B");
    EXPECT_TRUE(t.wait_row(22, "DRIVE D")) << t.row(22);
    EXPECT_EQ(t.wait_exit(50), -1);
    t.send("\033");
    const int status = t.wait_exit();
    EXPECT_TRUE(exited_with(status, 0)) << status;
    expect_restored(t);
}

TEST(WaysOut, EveryEndingSignalRestoresTheTerminal) {
    const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGTERM, SIGHUP, SIGQUIT, SIGVTALRM, SIGRTMIN + 2};
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        Drives d;
        e2e::Terminal t(d.options);
        wait_summary(t);
        t.kill(sig);
        const int status = t.wait_exit();
        EXPECT_TRUE(killed_by(status, sig)) << status;
        expect_restored(t);
    }
}

// The mask of one of the signal lines of /proc/PID/status ("SigIgn:", "SigCgt:").
unsigned long long signal_mask(pid_t pid, const char* line) {
    const std::string status = e2e::read_file("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find(line);
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + std::strlen(line), nullptr, 16);
}

bool in_mask(unsigned long long mask, int sig) { return (mask >> (sig - 1)) & 1; }

TEST(WaysOut, SignalsIgnoredAtStartStayIgnored) {
    Drives d;
    const std::string program = d.options.program;
    d.options.program = "/bin/sh";
    d.options.args = {"-c", "trap '' HUP USR1 PIPE && exec \"$0\"", program};
    e2e::Terminal t(d.options);
    wait_summary(t);
    const unsigned long long ignored = signal_mask(t.pid(), "SigIgn:");
    const unsigned long long caught = signal_mask(t.pid(), "SigCgt:");
    for (int sig : {SIGHUP, SIGUSR1, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        EXPECT_TRUE(in_mask(ignored, sig));
        EXPECT_FALSE(in_mask(caught, sig));
    }
    // The others still restore the terminal on the way out.
    for (int sig : {SIGINT, SIGTERM, SIGUSR2, SIGTSTP, SIGWINCH}) EXPECT_TRUE(in_mask(caught, sig)) << strsignal(sig);
    t.kill(SIGHUP);
    t.kill(SIGUSR1);
    t.settle(300);
    ASSERT_EQ(t.wait_exit(50), -1) << "an ignored signal ended the program";
    t.kill(SIGTERM);
    EXPECT_TRUE(killed_by(t.wait_exit(), SIGTERM));
    expect_restored(t);
}

TEST(WaysOut, FileSizeLimitSignalIsIgnored) {
    Drives d;
    e2e::Terminal t(d.options);
    wait_summary(t);
    t.kill(SIGXFSZ);
    t.settle(300);
    EXPECT_EQ(t.wait_exit(50), -1) << "SIGXFSZ ended the program";
    t.send("\033");
    EXPECT_TRUE(exited_with(t.wait_exit(), 0));
}

TEST(WaysOut, StoreAtTheFileSizeLimitFailsWithItsReason) {
    Drives d;
    const std::string program = d.options.program;
    d.options.program = "/bin/sh";
    d.options.args = {"-c", "ulimit -f 0 && exec \"$0\" /A", program};
    const e2e::Result r = e2e::run_without_terminal(d.options);
    ASSERT_NE(r.status, -1) << "timed out";
    EXPECT_TRUE(exited_with(r.status, 1)) << "status " << r.status << ": " << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
}

// ---- refusals ---------------------------------------------------------------

struct Refusal {
    const char* what;
    std::string term;
    std::string line;
};

TEST(Refusals, TerminalThatCannotShowTheScreen) {
    SKIP_WITHOUT_TERMINFO("dumb");
    const std::string hint = "; use /A for an unattended run\r\n";
    const Refusal cases[] = {
        {"TERM=dumb", "dumb", "voltally: terminal type \"dumb\" cannot place the cursor" + hint},
        {"TERM unset", "", "voltally: TERM is not set, so the screen cannot be drawn" + hint},
        {"TERM unknown", "vt999-no-such-type", "voltally: unknown terminal type \"vt999-no-such-type\"" + hint},
        {"TERM with escapes", "x\033[?1049h", "voltally: unknown terminal type \"x\\033[?1049h\"" + hint},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Drives d(c.term);
        e2e::Terminal t(d.options);
        const int status = t.wait_exit();
        EXPECT_TRUE(exited_with(status, 1)) << status;
        EXPECT_EQ(t.output(), c.line) << "one line and nothing else";
        EXPECT_FALSE(t.altscreen);
        EXPECT_TRUE(same_modes(t.modes(), t.initial_modes()));
    }
}

// Descriptions of the machine's own making: one that cannot place the cursor though it
// is a screen, one of a hard-copy terminal, and a usable one beside them. The refusal
// names each, with nothing sent and the modes as found.
TEST(Refusals, DescriptionsThatCannotPlaceTheCursor) {
    if (!e2e::installed("tic")) GTEST_SKIP() << "tic (ncurses) is not installed to build the entries";
    const std::string terminfo = e2e::temp_dir();
    e2e::write_file(terminfo + "/entries.src",
                    "screen-without-cup|a screen that only moves by steps,\n"
                    "\tcols#80, lines#25, cr=\\r, cud1=\\n, cub1=\\b, cuf1=\\E[C, clear=\\E[H\\E[2J,\n"
                    "paper-only|a hard-copy terminal,\n\thc, cols#80, cr=\\r, cud1=\\n,\n"
                    "usable-here|xterm under another name,\n\tuse=xterm-256color,\n");
    e2e::shell_output("tic -x -o " + terminfo + " " + terminfo + "/entries.src 2>&1");
    const std::string hint = "; use /A for an unattended run\r\n";
    const Refusal cases[] = {
        {"a screen without cup", "screen-without-cup",
         "voltally: terminal type \"screen-without-cup\" cannot place the cursor" + hint},
        {"hard copy", "paper-only", "voltally: terminal type \"paper-only\" cannot place the cursor" + hint},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Drives d(c.term);
        d.options.env.push_back("TERMINFO=" + terminfo);
        e2e::Terminal t(d.options);
        const int status = t.wait_exit();
        EXPECT_TRUE(exited_with(status, 1)) << status;
        EXPECT_EQ(t.output(), c.line) << "one line and nothing else";
        EXPECT_TRUE(same_modes(t.modes(), t.initial_modes()));
    }
    Drives d("usable-here");
    d.options.env.push_back("TERMINFO=" + terminfo);
    e2e::Terminal t(d.options);
    ASSERT_TRUE(t.wait_row(25, "Exit")) << t.screen();
    t.send("\033");
    EXPECT_TRUE(exited_with(t.wait_exit(), 0));
}

TEST(Refusals, StandardInputOrOutputNotATerminal) {
    Drives d;
    const e2e::Result no_input = e2e::run_without_terminal(d.options);
    EXPECT_TRUE(exited_with(no_input.status, 1)) << no_input.status;
    EXPECT_EQ(no_input.err, "voltally: standard input is not a terminal; use /A for an unattended run\n");
    EXPECT_EQ(no_input.out, "");

    // Standard input and error on the terminal, standard output into a file.
    Drives e;
    const std::string program = e.options.program;
    e.options.program = "/bin/sh";
    e.options.args = {"-c", "exec \"$0\" > \"$1\"", program, e.dir + "/out"};
    e2e::Terminal t(e.options);
    const int status = t.wait_exit();
    EXPECT_TRUE(exited_with(status, 1)) << status;
    EXPECT_EQ(t.output(), "voltally: standard output is not a terminal; use /A for an unattended run\r\n");
    EXPECT_EQ(e2e::read_file(e.dir + "/out"), "");
    EXPECT_TRUE(same_modes(t.modes(), t.initial_modes()));
}

TEST(Refusals, UnattendedRunIsNeverRefused) {
    SKIP_WITHOUT_TERMINFO("dumb");
    Drives d("dumb");
    d.options.args = {"/A"};
    e2e::Terminal t(d.options);
    const int status = t.wait_exit(10000);
    EXPECT_TRUE(exited_with(status, 0)) << status << "\n" << t.output();
    EXPECT_EQ(e2e::read_file(d.dir + "/voltally.dat").size(), 24u * 81u);
    EXPECT_EQ(t.output().find("\033"), std::string::npos) << "nothing drawn on a terminal that cannot place the cursor";
}

TEST(Refusals, LongOptionsOpenNoTerminalAndAreNotRefused) {
    // Whatever the option does, the terminal is never switched to the full screen, and
    // no refusal is given: not on a terminal, not without one.
    Drives d;
    d.options.args = {"--list"};
    e2e::Terminal t(d.options);
    t.settle(300);
    t.send("\004");  // in the terminal's own line mode: the end of input, should it read
    const int status = t.wait_exit();
    EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_EQ(t.output().find("\033[?1049h"), std::string::npos) << "full screen opened";
    EXPECT_EQ(t.output().find("use /A"), std::string::npos) << t.output();
    EXPECT_TRUE(same_modes(t.modes(), t.initial_modes()));
    const e2e::Result r = e2e::run_without_terminal(d.options);
    EXPECT_NE(r.status, -1);
    EXPECT_EQ(r.err.find("use /A"), std::string::npos) << r.err;
}

// ---- bytes on the terminal ---------------------------------------------------

// A terminfo entry for a 16-colour xterm, since the system may not ship one.
std::string sixteen_colour_terminfo() {
    const std::string dir = e2e::temp_dir();
    e2e::write_file(dir + "/xterm-16.src", "xterm-16|xterm with 16 colours,\n\tcolors#16, pairs#256, use=xterm-256color,\n");
    e2e::shell_output("tic -x -o " + dir + " " + dir + "/xterm-16.src 2>&1");
    return dir;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(ScreenBytes, FirstScreenIsOneFrameAndAClockTickIsSmall) {
    SKIP_WITHOUT_TERMINFO("xterm");
    if (!e2e::installed("tic")) GTEST_SKIP() << "tic (ncurses) is not installed to build the 16-colour entry";
    struct Case {
        const char* term;
        bool sixteen_entry;
        std::size_t tick_limit;
        int rows = 25, columns = 80;
    };
    // On 8 colours bright white is bold: the terminal rests in it between ticks. On a
    // larger terminal the grid's colours are a pair of their own beside the margins'.
    const Case cases[] = {{"xterm-256color", false, 24}, {"xterm-16", true, 24}, {"xterm", false, 24},
                          {"xterm-256color", false, 24, 30, 100}, {"xterm", false, 24, 30, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.columns) + " x " + std::to_string(c.rows));
        Drives d(c.term);
        d.options.rows = c.rows;
        d.options.columns = c.columns;
        if (c.sixteen_entry) d.options.env.push_back("TERMINFO=" + sixteen_colour_terminfo());
        e2e::Terminal t(d.options);
        const int title_row = (c.rows - 25) / 2 + 1;  // where the centred grid's row 1 stands
        ASSERT_TRUE(t.wait_row(title_row + 24, "Exit")) << t.screen();
        ASSERT_TRUE(t.wait_row(title_row + 21, "DRIVE C")) << t.screen();
        // One frame: the title is sent once, its placeholders never.
        const auto seconds = [&] { return t.row(title_row); };
        std::string shown = seconds();
        ASSERT_TRUE(t.wait_for([&] { return seconds() != shown; }, 3000)) << "the clock runs";
        t.settle(150);
        const std::string first = t.output();
        EXPECT_EQ(count_of(first, "Disk ("), 1u) << "the title was sent more than once";
        EXPECT_EQ(first.find("(x-y)"), std::string::npos) << "a half-drawn frame was sent";
        EXPECT_EQ(first.find("hh:mm"), std::string::npos) << "a half-drawn frame was sent";
        // One tick: what goes out from one change of the seconds to the next, taken
        // where only the last digit changes (not at ten seconds or a new minute).
        std::size_t tick = 0;
        for (int attempt = 0; attempt < 4 && tick == 0; ++attempt) {
            const std::size_t mark = t.output().size();
            shown = seconds();
            ASSERT_TRUE(t.wait_for([&] { return seconds() != shown; }, 3000));
            t.settle(150);
            const std::string now = seconds();
            std::size_t changed = 0;
            for (std::size_t i = 0; i < now.size() && i < shown.size(); ++i) changed += now[i] != shown[i];
            if (changed == 1) tick = t.output().size() - mark;
        }
        ASSERT_GT(tick, 0u) << "no tick of one digit was seen";
        EXPECT_LE(tick, c.tick_limit) << "a tick sent " << tick << " bytes";
        t.send("\033");
        EXPECT_TRUE(exited_with(t.wait_exit(), 0));
    }
}

}  // namespace
