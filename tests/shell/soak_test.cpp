// A long random session on the simulated PC: 100,000 keys and mouse actions from a
// fixed pseudo-random sequence across every screen, with a configuration file and a
// help file present. No fault; back on the summary no window is left on the screen and
// the key-help line is the summary's own; every run ends through Esc with status 0 and
// an empty key-help save stack. The sanitizer build's leak check covers what the runs
// allocated: once the last run has ended, every module is reset, so a window that was
// never closed leaves a save buffer nothing points to.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <random>
#include <string>

#include "base/run_state.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "shell/main_loop.h"
#include "summary/summary_screen.h"
#include "support/program.h"
#include "windows/key_help.h"

namespace {

constexpr int ESC = 27;
constexpr int ENTER = 13;
constexpr int HELP_SUMMARY = 3;
constexpr int CLOCK_STEP_MS = 50;       // each input poll moves the clock on
constexpr int PAUSE_SECONDS = 6;        // longer than every key time-out
constexpr int FINAL_ESC_LIMIT = 200;    // more Esc keys than any stack of screens needs
constexpr int KEPT_ACTIONS = 24;        // shown when a check fails

// Titles and texts that only an open window or a window error puts on the screen.
const char* const WINDOW_TEXTS[] = {
    "MESSAGE",                                 // message boxes and the busy notice
    "Edit the selected DRIVE RANGE",           // the range dialog
    "Extended Information",                    // the extended drive windows
    "Help Section",                            // the help viewer
    "PRESS ANY KEY TO CONTINUE",               // a window error
    "Reading Drive",
};

// What the session does next, by weight.
enum class Action { character, control, high_byte, enter, esc, function_key, cursor_key, any_scan,
                    mouse_move, mouse_button, pause };
struct Weighted { Action action; int weight; };
constexpr Weighted ACTIONS[] = {
    {Action::character, 26}, {Action::control, 3}, {Action::high_byte, 2}, {Action::enter, 3},
    {Action::esc, 5}, {Action::function_key, 22}, {Action::cursor_key, 22}, {Action::any_scan, 2},
    {Action::mouse_move, 8}, {Action::mouse_button, 4}, {Action::pause, 1},
};

const int CURSOR_SCANS[] = {plat::SCAN_HOME, plat::SCAN_UP, plat::SCAN_PGUP, plat::SCAN_LEFT, plat::SCAN_RIGHT,
                            plat::SCAN_END, plat::SCAN_DOWN, plat::SCAN_PGDN, plat::SCAN_INSERT, plat::SCAN_DELETE,
                            plat::SCAN_CTRL_LEFT, plat::SCAN_CTRL_RIGHT, plat::SCAN_CTRL_END, plat::SCAN_CTRL_PGDN,
                            plat::SCAN_CTRL_PGUP, plat::SCAN_CTRL_HOME, plat::SCAN_SHIFT_TAB};
const int FUNCTION_SCANS[] = {plat::SCAN_F1, plat::SCAN_F2, plat::SCAN_F3, plat::SCAN_F4, plat::SCAN_F5,
                              plat::SCAN_F6, plat::SCAN_F7, plat::SCAN_F8, plat::SCAN_F9, plat::SCAN_F10,
                              plat::SCAN_F11, plat::SCAN_F12};

// The session in progress; the poll hook is a plain function, so it lives here.
struct Session {
    std::mt19937 random;                // the same sequence on every library
    std::uint32_t start_value = 0;
    long actions_left = 0;
    long actions_done = 0;
    int final_escs = 0;                 // Esc keys sent once the actions ran out
    int quiet_polls = 0;                // polls left for the mouse steps to be read
    std::int64_t pause_until = 0;       // calendar second until which nothing is sent
    bool was_on_summary = false;
    bool failed = false;
    int runs = 0;
    std::deque<std::string> recent;     // the last actions, for a failure's message
};
Session session;

int below(int n) { return static_cast<int>(session.random() % static_cast<std::uint32_t>(n)); }

std::string context() {
    std::string text = "starting value " + std::to_string(session.start_value) + ", action " +
                       std::to_string(session.actions_done) + ", run " + std::to_string(session.runs) +
                       "; last actions:";
    for (const std::string& a : session.recent) text += " " + a;
    return text;
}

void fail(const std::string& what) {
    if (session.failed) return;
    session.failed = true;
    ADD_FAILURE() << what << "\n" << context() << "\nscreen:\n" << sim::screen_text();
    // The rest of the session only leaves, so that the failure is not buried.
    session.actions_left = 0;
}

void note(const std::string& action) {
    session.recent.push_back(action);
    if (session.recent.size() > KEPT_ACTIONS) session.recent.pop_front();
}

void key(int ascii, const char* name) {
    sim::push_key(ascii);
    note(std::string(name) + std::to_string(ascii));
}

void scan(int code) {
    sim::push_scan(code);
    note("scan" + std::to_string(code));
}

// The summary waits for a key: the main loop has named its section and no transient
// screen holds the key-help row.
bool on_summary() { return base::run.help_context == HELP_SUMMARY && win::saved_help_rows() == 0; }

// Back on the summary, every window that opened has closed and put back what it
// covered, in the reverse order of opening: nothing of a window shows, and row 25 is
// the summary's key-help line again.
void check_summary_screen() {
    const std::string screen = sim::screen_text();
    for (const char* text : WINDOW_TEXTS)
        if (screen.find(text) != std::string::npos) fail(std::string("on the summary, the screen still shows ") + text);
    if (sim::row_text(25).find("Sort(") == std::string::npos) fail("on the summary, row 25 is not its key-help line");
}

void send_action() {
    const bool summary = on_summary();
    int total = 0;
    for (const Weighted& w : ACTIONS) total += w.weight;
    int pick = below(total);
    Action action = Action::character;
    for (const Weighted& w : ACTIONS) {
        if (pick < w.weight) {
            action = w.action;
            break;
        }
        pick -= w.weight;
    }
    --session.actions_left;
    ++session.actions_done;
    switch (action) {
    case Action::character: key(32 + below(95), "c"); break;
    case Action::control: {
        const int c = 1 + below(31);
        key(c == ESC || c == ENTER ? ' ' : c, "c");
        break;
    }
    case Action::high_byte: key(128 + below(128), "c"); break;
    case Action::enter: key(ENTER, "c"); break;
    case Action::esc:
        // Esc on the summary ends the run; now and then it does, and a new run starts.
        if (summary && below(20) != 0)
            scan(plat::SCAN_RIGHT);
        else
            key(ESC, "c");
        break;
    case Action::function_key: scan(FUNCTION_SCANS[below(sizeof FUNCTION_SCANS / sizeof FUNCTION_SCANS[0])]); break;
    case Action::cursor_key: scan(CURSOR_SCANS[below(sizeof CURSOR_SCANS / sizeof CURSOR_SCANS[0])]); break;
    case Action::any_scan: scan(1 + below(255)); break;
    case Action::mouse_move: {
        // Anywhere on the 640 x 200 pixel screen: one arrow key towards it.
        const sim::MouseStep step{below(640), below(200), 0, below(4) == 0};
        sim::push_mouse(step);
        note("move" + std::to_string(step.x) + "," + std::to_string(step.y) + (step.ctrl ? "^" : ""));
        session.quiet_polls = 3;
        break;
    }
    case Action::mouse_button: {
        // Left is Enter, right Esc, middle F1; on the summary the right button stays
        // out, as Esc does.
        static const int BUTTONS[] = {1, 2, 4, 3};
        int buttons = BUTTONS[below(4)];
        if (buttons == 2 && summary) buttons = 4;
        const int x = below(640), y = below(200);
        sim::push_mouse({x, y, buttons, false});
        sim::push_mouse({x, y, 0, false});
        note("button" + std::to_string(buttons));
        session.quiet_polls = 3;
        break;
    }
    case Action::pause:
        session.pause_until = plat::calendar_seconds() + PAUSE_SECONDS;
        note("pause");
        break;
    }
}

// Called at every input poll: checks what must always hold, and queues the next action
// once the program has taken everything queued before.
void poll_hook() {
    if (win::saved_help_rows() < 0 || win::saved_help_rows() > 5) fail("the key-help save stack is out of bounds");
    if (summary::screen.selected_drive < 0 || summary::screen.selected_drive > 26) fail("the selection left A..Z");

    const bool summary = on_summary();
    if (summary && !session.was_on_summary) check_summary_screen();
    session.was_on_summary = summary;

    if (sim::keys_left() != 0) return;
    if (session.quiet_polls > 0) {
        --session.quiet_polls;
        return;
    }
    if (plat::calendar_seconds() < session.pause_until) return;
    if (session.actions_left > 0) {
        send_action();
        return;
    }
    // The actions are used up: Esc until the program ends. A screen that never gives
    // way to Esc gets no more keys, and the wait starves.
    if (session.final_escs++ < FINAL_ESC_LIMIT) key(ESC, "end");
}

// One PC with everything a session can reach: drives of every kind, a mouse, a
// configuration file, a help file of several sections and pages, and the companion
// program where present.
void prepare_pc(bool companion_present) {
    program_test::fresh_pc();
    sim::set_logical_drives(26);
    sim::set_drive('C', sim::disk(8, 512, 250000, 120000));
    sim::set_label('C', "SYSTEM");
    sim::set_drive('D', sim::disk(64, 512, 0xFFFFFFF0u, 0x7FFFFFFF));
    sim::set_label('D', "ARCHIVE.BIG");
    sim::set_drive('E', sim::disk(1, 512, 2847, 2845));
    sim::set_param_error('E', 1);   // network drive
    sim::set_drive('F', sim::disk(4, 512, 65535, 0));
    sim::set_param_error('F', 5);   // RAM drive
    sim::set_drive('G', sim::disk(16, 512, 0, 0));  // no clusters: not present
    sim::set_drive('K', sim::disk(2, 512, 10000, 9999));
    sim::set_param_block('K', 0, 0);
    sim::set_drive('M', sim::disk(8, 512, 0xFFFF, 100));
    sim::set_param_error('M', 16);
    sim::set_drive('Z', sim::disk(32, 4096, 1000000, 500000));
    sim::set_param_error('Z', 2);
    sim::set_mouse_installed(true);
    sim::set_clock_step_ms(CLOCK_STEP_MS);

    program_test::write_config({"101=14", "201=16", "302=31", "307=95", "1042=21", "3001=2",
                                "401=219", "; the rest of the line is ignored"});
    std::ofstream help(sim::temp_dir() + "/VOLTALLY.HLP", std::ios::binary);
    const char* const titles[] = {"Index", "The program", "Keys", "The summary", "The drive range",
                                  "Storing the screen", "Extended window", "The companion", "Settings"};
    int section = 0;
    for (const char* title : titles) {
        help << "\x0c" << "-" << static_cast<char>('0' + section) << " " << title << "\r\n";
        // Pages: cut at 20 lines, at the page-break byte, long and converted lines.
        const int lines = section == 3 ? 65 : section == 0 ? 12 : 3 + section;
        for (int line = 1; line <= lines; ++line) {
            help << "Line " << line << " of section " << section << " > see ~ the next";
            if (line % 17 == 0) help << " \x14";
            if (line % 11 == 0) help << std::string(90, 'w');
            help << "\r\n";
        }
        ++section;
    }
    help << "\x0c-- end\r\n";
    if (companion_present) std::ofstream(sim::temp_dir() + "/DIRPILOT.COM") << "companion\r\n";
}

void run_session(std::uint32_t start_value, long actions, bool companion_present) {
    prepare_pc(companion_present);
    session = Session{};
    session.random = std::mt19937(start_value);
    session.start_value = start_value;
    session.actions_left = actions;
    sim::set_poll_hook(poll_hook);

    while (session.actions_left > 0 || session.runs == 0) {
        ++session.runs;
        session.final_escs = 0;
        session.was_on_summary = false;
        session.pause_until = 0;
        int status = -1;
        try {
            status = program_test::run_program({});
        } catch (const sim::Starved&) {
            fail("the program waited for input that never came (it did not leave with Esc)");
            break;
        }
        if (status != 0) fail("the run ended with status " + std::to_string(status));
        if (win::saved_help_rows() != 0) fail("the run ended with key-help rows still saved");
        if (session.failed) break;
    }
    sim::set_poll_hook(nullptr);
    EXPECT_GE(session.actions_done, actions) << context();
    // Whatever a run left allocated is now unreachable, for the leak check at exit.
    shell::reset_program();
}

// Four parts of 25,000 actions, each from its own starting value, so that the parts
// can run side by side and a failure names the one to repeat.
TEST(Soak, RandomSessionPart1) { run_session(20261223, 25000, true); }
TEST(Soak, RandomSessionPart2) { run_session(424242, 25000, false); }
TEST(Soak, RandomSessionPart3) { run_session(7, 25000, true); }
TEST(Soak, RandomSessionPart4) { run_session(3141592653u, 25000, false); }

}  // namespace
