// A long random session in a real terminal: 5,000 keys from a fixed pseudo-random
// sequence typed into the program in tmux, then Esc. The program stays up throughout,
// ends with status 0 and leaves the terminal as it found it: the alternate screen
// left and the cursor visible.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace {

constexpr std::uint32_t START_VALUE = 20261223;  // the generator's fixed starting value
constexpr int KEY_COUNT = 5000;
constexpr int KEYS_PER_SEND = 25;
constexpr int SENDS_PER_CHECK = 10;
constexpr int ESC_ATTEMPTS = 30;                 // more than any stack of screens needs

// tmux key names. Left out: the keys that end or suspend the program or its output on
// purpose (Esc, Ctrl+C, Ctrl+\, Ctrl+Z, Ctrl+S, Ctrl+Q), Enter (Ctrl+M, and Ctrl+J)
// which runs the companion, and the characters the shell or tmux would take: the
// single quote and ";".
std::vector<std::string> key_names() {
    std::vector<std::string> names;
    for (char c = '!'; c <= '~'; ++c)
        if (c != '\'' && c != ';') names.emplace_back(1, c);
    names.emplace_back("Space");
    for (const char* ctrl : {"C-a", "C-b", "C-d", "C-e", "C-f", "C-g", "C-h", "C-i", "C-k", "C-l", "C-n",
                             "C-o", "C-p", "C-r", "C-t", "C-u", "C-v", "C-w", "C-x", "C-y", "C-]", "C-_"})
        names.emplace_back(ctrl);
    // The keys that reach the screens, several times each so that they come often.
    const char* const screen_keys[] = {
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
        "Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC", "BSpace", "Tab",
        "BTab", "C-Up", "C-Down", "C-Left", "C-Right", "C-Home", "C-End", "C-PPage", "C-NPage",
        "S-Up", "S-Left", "S-F3", "C-F5", "M-F2"};
    for (int copies = 0; copies < 3; ++copies)
        for (const char* name : screen_keys) names.emplace_back(name);
    return names;
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// Waits until the screen below the clock's row stays the same for a moment: the
// program has taken the keys typed so far. False when it never settles.
bool settled(e2e::Tmux& session, int timeout_ms = 20000) {
    const auto below_clock = [&session] {
        const std::string screen = session.capture();
        const std::size_t first_line_end = screen.find('\n');
        return first_line_end == std::string::npos ? screen : screen.substr(first_line_end);
    };
    std::string before = below_clock();
    for (int waited = 0; waited < timeout_ms; waited += 200) {
        usleep(200000);
        const std::string now = below_clock();
        if (now == before) return true;
        before = now;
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

    const std::vector<std::string> names = key_names();
    std::mt19937 random(START_VALUE);
    std::string last_keys;
    for (int sent = 0, sends = 0; sent < KEY_COUNT; ++sends) {
        std::string batch;
        last_keys.clear();
        for (int k = 0; k < KEYS_PER_SEND && sent < KEY_COUNT; ++k, ++sent) {
            const std::string& name = names[random() % names.size()];
            batch += " " + quoted(name);
            last_keys += " " + name;
        }
        session.keys("--" + batch);
        // Now and then the typing pauses until the program has caught up, and the
        // program must still be running.
        if (sends % SENDS_PER_CHECK != SENDS_PER_CHECK - 1) continue;
        EXPECT_TRUE(settled(session)) << "the screen never comes to rest";
        if (!e2e::read_file(status_file).empty())
            FAIL() << "the program ended after " << sent << " keys (starting value " << START_VALUE
                   << "), status " << e2e::read_file(status_file) << "last keys:" << last_keys << "\n"
                   << session.capture();
    }
    EXPECT_TRUE(settled(session)) << "the screen never comes to rest";
    // Every screen gives way to Esc; the summary's Esc ends the program.
    for (int attempt = 0; attempt < ESC_ATTEMPTS && e2e::read_file(status_file).empty(); ++attempt) {
        session.keys("Escape");
        for (int wait = 0; wait < 10 && e2e::read_file(status_file).empty(); ++wait) usleep(50000);
    }
    ASSERT_EQ(e2e::read_file(status_file), "0\n")
        << "starting value " << START_VALUE << ", last keys:" << last_keys << "\n" << session.capture();
    EXPECT_EQ(session.display("#{alternate_on}"), "0") << "the alternate screen is still on";
    EXPECT_EQ(session.display("#{cursor_flag}"), "1") << "the cursor is still hidden";
}
