// A long random session in a real terminal: 5,000 keys from a fixed pseudo-random
// sequence typed into the program in tmux, then Esc. The program stays up throughout,
// ends with status 0 and leaves the terminal as it found it: the alternate screen
// left and the cursor visible. The typing waits for the program between bursts: the
// help viewer beeps (50 ms) at most keys, and keys typed faster than that pile up.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace {

constexpr std::uint32_t START_VALUE = 20261223;  // the generator's fixed starting value
constexpr int KEY_COUNT = 5000;
constexpr int KEYS_PER_SEND = 40;
constexpr int ESC_ATTEMPTS = 30;                 // more than any stack of screens needs
constexpr int VIEWER_ESC_ATTEMPTS = 5;           // the refusal notice takes one of them

// tmux key names. Left out: the keys that end or suspend the program or its output on
// purpose (Esc, Ctrl+C, Ctrl+\, Ctrl+Z, Ctrl+S, Ctrl+Q), Enter (Ctrl+M, and Ctrl+J)
// which runs the companion, and the characters the shell or tmux would take: the
// single quote and ";". Only Esc and Enter leave the help viewer: it is closed with Esc
// between bursts, and F1 comes less often than the other keys of the screens.
std::vector<std::string> key_names() {
    std::vector<std::string> names;
    for (char c = '!'; c <= '~'; ++c)
        if (c != '\'' && c != ';') names.emplace_back(1, c);
    names.emplace_back("Space");
    for (const char* ctrl : {"C-a", "C-b", "C-d", "C-e", "C-f", "C-g", "C-h", "C-i", "C-k", "C-l", "C-n",
                             "C-o", "C-p", "C-r", "C-t", "C-u", "C-v", "C-w", "C-x", "C-y", "C-]", "C-_"})
        names.emplace_back(ctrl);
    // The keys that reach the screens, several times each so that they come often.
    names.emplace_back("F1");
    const char* const screen_keys[] = {
        "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
        "Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC", "BSpace", "Tab",
        "BTab", "C-Up", "C-Down", "C-Left", "C-Right", "C-Home", "C-End", "C-PPage", "C-NPage",
        "S-Up", "S-Left", "S-F3", "C-F5", "M-F2",
        // Alt with a key: Esc and the key at once (not Esc "[" or Esc "O", which begin
        // sequences of their own).
        "M-a", "M-d", "M-f", "M-q", "M-x", "M-z", "M-1", "M-0", "M--", "M-="};
    for (int copies = 0; copies < 3; ++copies)
        for (const char* name : screen_keys) names.emplace_back(name);
    return names;
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The program's process: the pane's shell runs it as its child. -1 while there is none.
pid_t program_pid(e2e::Tmux& session) {
    const std::string pid = e2e::shell_output("pgrep -P " + std::to_string(session.pane_pid()) + " | head -n 1");
    return pid.empty() ? -1 : static_cast<pid_t>(std::atoi(pid.c_str()));
}

// Whether the process sleeps in poll(), its wait for input.
bool in_input_wait(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string wchan = e2e::read_file(base + "/wchan");
    if (wchan.find("poll") != std::string::npos) return true;
    // Without kernel symbols the wait channel reads "0": the system call tells instead.
    const long call = std::atol(e2e::read_file(base + "/syscall").c_str());
    return wchan == "0" && (call == SYS_poll || call == SYS_ppoll);
}

// Waits until the program has taken every key typed so far: it is found in its wait
// for input three times in a row. False when it never comes to rest.
bool idle(pid_t pid, int timeout_ms = 30000) {
    int seen = 0;
    for (int waited = 0; waited < timeout_ms; waited += 30) {
        seen = in_input_wait(pid) ? seen + 1 : 0;
        if (seen == 3) return true;
        usleep(30000);
    }
    return false;
}

}  // namespace

TEST(Soak, RandomKeysInTmux) {
    if (!e2e::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    SKIP_WITHOUT_TERMINFO("tmux-256color");
    const std::string dir = e2e::temp_dir();
    const std::string drive = e2e::temp_dir();
    e2e::write_file(drive + "/file", "drive contents\n");
    // The companion that F4 starts is not there: F4 shows its notice.
    e2e::write_file(dir + "/VOLTALLY.CFG", "2001=NOSUCH.COM\r\n101=14\r\n");
    std::string help;
    for (int section = 0; section < 8; ++section) {
        help += "\x0c-" + std::to_string(section) + " Section " + std::to_string(section) + "\r\n";
        for (int line = 0; line < 5 + section * 6; ++line) help += "A line of help > text.\r\n";
    }
    help += "\x0c-- end\r\n";
    e2e::write_file(dir + "/VOLTALLY.HLP", help);
    const std::string program = e2e::link_program(dir);
    const std::string status_file = dir + "/status";

    e2e::Tmux session("cd " + dir + " && env TERM=tmux-256color LC_ALL=C.UTF-8 VOLTALLY_DRIVES=C=" + drive +
                      " VOLTALLY_STORE=" + dir + "/store.dat " + program + "; echo $? > " + status_file +
                      "; sleep 60");
    ASSERT_TRUE(session.wait_for("DRIVE C", 10000)) << session.capture();

    const pid_t pid = program_pid(session);
    ASSERT_GT(pid, 0) << "the program's process is not found";

    const std::vector<std::string> names = key_names();
    std::mt19937 random(START_VALUE);
    std::string last_keys;
    for (int sent = 0; sent < KEY_COUNT;) {
        std::string batch;
        last_keys.clear();
        for (int k = 0; k < KEYS_PER_SEND && sent < KEY_COUNT; ++k, ++sent) {
            const std::string& name = names[random() % names.size()];
            batch += " " + quoted(name);
            last_keys += " " + name;
        }
        session.keys("--" + batch);
        ASSERT_TRUE(idle(pid)) << "the program never comes back to its wait for input after " << sent
                               << " keys (starting value " << START_VALUE << "), last keys:" << last_keys
                               << "\n" << session.capture();
        for (int attempt = 0; attempt < VIEWER_ESC_ATTEMPTS && session.capture().find("Help Section") != std::string::npos;
             ++attempt) {
            session.keys("Escape");
            usleep(100000);  // longer than the wait for the rest of an escape sequence
            ASSERT_TRUE(idle(pid)) << "the help viewer does not come back to its wait after Esc";
        }
        ASSERT_TRUE(e2e::read_file(status_file).empty())
            << "the program ended after " << sent << " keys (starting value " << START_VALUE << "), status "
            << e2e::read_file(status_file) << "last keys:" << last_keys << "\n" << session.capture();
    }
    // Every screen gives way to Esc; the summary's Esc ends the program.
    for (int attempt = 0; attempt < ESC_ATTEMPTS && e2e::read_file(status_file).empty(); ++attempt) {
        session.keys("Escape");
        usleep(100000);
        for (int wait = 0; wait < 10 && e2e::read_file(status_file).empty(); ++wait) usleep(50000);
    }
    ASSERT_EQ(e2e::read_file(status_file), "0\n")
        << "starting value " << START_VALUE << ", last keys:" << last_keys << "\n" << session.capture();
    EXPECT_EQ(session.format("#{alternate_on}"), "0") << "the alternate screen is still on";
    EXPECT_EQ(session.format("#{cursor_flag}"), "1") << "the cursor is still hidden";
}
