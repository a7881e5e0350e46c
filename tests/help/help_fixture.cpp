// Small help files for the tests, the simulated PC prepared for the viewer, and the
// screens recorded at every key wait.
#include "help_fixture.h"

#include <fstream>
#include <map>

#include "base/run_state.h"
#include "help/help_file.h"
#include "help/viewer.h"
#include "input/keyboard.h"
#include "platform/sim/sim.h"
#include "shell/main_loop.h"

namespace help_fixture {

namespace {

// Screens taken at the first poll of each wait, by the bytes still queued then.
std::map<std::size_t, Shot> shots;
// Starts at the largest size_t, a count no queue has, so that the first poll is recorded even when
// no key is queued.
std::size_t last_left = static_cast<std::size_t>(-1);
std::vector<std::uint8_t> countdown;

// Runs on each poll while run_with has it hooked. The countdown cell is sampled before the early
// return, because its digits change while the number of queued bytes stays the same.
void record() {
    const std::uint8_t c = sim::char_at(80, 25);
    if (countdown.empty() || countdown.back() != c) countdown.push_back(c);
    const std::size_t left = sim::keys_left();
    if (left == last_left) return;
    last_left = left;
    shots[left] = take();
}

// Bytes a key takes in the queue: an extended key, given with ascii 0, takes two, an ordinary key
// one.
std::size_t size_of(const Key& k) { return k.ascii == 0 ? 2 : 1; }

}  // namespace

std::string marker(int n, const std::string& title) {
    return std::string("\x0C ") + help::section_character(n) + " " + title + "\r\n";
}

std::string lines(int n, const std::string& prefix) {
    std::string result;
    for (int i = 1; i <= n; ++i) result += prefix + std::to_string(i) + "\r\n";
    return result;
}

// The resets come first, so that the hook, the directory and the file are laid on a fresh state.
void install(const std::string& help) {
    sim::reset();
    shell::reset_program();
    input::keys.help_viewer = help::show_help;  // as the start-up installs it
    std::snprintf(base::run.program_dir, sizeof base::run.program_dir, "%s/", sim::temp_dir().c_str());
    if (!help.empty()) {
        std::ofstream out(sim::temp_dir() + "/VOLTALLY.HLP", std::ios::binary);
        out << help;
    }
}

Key scan(int s) { return {0, s}; }
Key ascii(int a) { return {a, 0}; }

// Index 0 stays empty so that rows are addressed by their screen number.
Shot take() {
    Shot s;
    s.rows.resize(26);
    s.attrs.resize(26);
    for (int r = 1; r <= 25; ++r) {
        s.rows[r] = sim::row_text(r);
        s.attrs[r] = sim::row_attrs(r);
    }
    return s;
}

::testing::AssertionResult same(const Shot& a, const Shot& b, int first_row) {
    // A Shot that run_with left empty has no rows, so two missing screens do not count as alike.
    if (a.rows.size() != 26 || b.rows.size() != 26) return ::testing::AssertionFailure() << "no screen";
    for (int r = first_row; r <= 25; ++r)
        if (a.rows[r] != b.rows[r] || a.attrs[r] != b.attrs[r])
            return ::testing::AssertionFailure() << "row " << r << ":\n" << a.rows[r] << "\n" << b.rows[r];
    return ::testing::AssertionSuccess();
}

std::string at(const Shot& s, int row, int first, int last) {
    if (row < 1 || row >= static_cast<int>(s.rows.size())) return {};
    const std::string& utf8 = s.rows[row];
    std::string out;
    int column = 1;
    // Counts characters, not bytes: the lead byte gives the length, so "►" (three bytes) is one
    // column.
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0xF0) len = 4; else if (b >= 0xE0) len = 3; else if (b >= 0xC0) len = 2;
        if (column >= first && column <= last) out += utf8.substr(i, len);
        i += len;
        ++column;
    }
    return out;
}

Viewing run_with(const std::vector<Key>& keys, const std::function<void()>& body) {
    shots.clear();
    countdown.clear();
    last_left = static_cast<std::size_t>(-1);
    const std::size_t queued = sim::keys_left();
    for (const Key& k : keys) k.ascii == 0 ? sim::push_scan(k.scan) : sim::push_key(k.ascii);
    sim::set_poll_hook(record);
    Viewing run;
    try {
        // Starved ends the body from inside its wait; the screen stays as it was then and is taken
        // below as after.
        body();
    } catch (const sim::Starved&) {
        run.still_open = true;
    }
    sim::set_poll_hook(nullptr);
    // Turns key numbers into byte counts. For 'd', F1, Esc on an empty queue left starts at 1 + 2
    // + 1 = 4, so before[0] is the shot at 4, before[1] at 3 and before[2] at 1.
    std::size_t left = queued;
    for (const Key& k : keys) left += size_of(k);
    for (const Key& k : keys) {
        // A key that was never waited for gets an empty Shot, and shots gains no entry.
        run.before.push_back(shots.count(left) ? shots[left] : Shot{});
        left -= size_of(k);
    }
    run.after = take();
    return run;
}

const std::vector<std::uint8_t>& countdown_cells() { return countdown; }

}  // namespace help_fixture
