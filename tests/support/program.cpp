// Runs the whole program on the simulated PC.
#include "support/program.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sim/sim.h"
#include "shell/main_loop.h"

namespace program_test {

namespace {

// Read at the start of each run; a false set by give_help_file lasts until fresh_pc.
bool help_file_given = true;

// The space after each \x0C ends the hex escape; a digit directly behind it would become part of
// it.
const char HELP_FILE[] =
    "\x0C 0 Index\r\nsection 0\r\n\x0C 1 About\r\nsection 1\r\n\x0C 2 Keys\r\nsection 2\r\n"
    "\x0C 3 The summary screen\r\nsection 3\r\n\x0C 4 The drive range\r\nsection 4\r\n"
    "\x0C 5 Storing the screen\r\nsection 5\r\n\x0C 6 Extended information\r\nsection 6\r\n"
    "\x0C 7 The companion program\r\nsection 7\r\n\x0C 8 End\r\n";

// Only into the simulated PC's own directory: a program path elsewhere (or in a
// directory that does not exist) runs without help, and its start shows the notice.
void place_help_file() {
    std::string dir = plat::program_path();
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return;
    dir.erase(slash + 1);
    // The slash is compared too, so a sibling directory whose name merely begins like temp_dir
    // does not match.
    if (dir.compare(0, sim::temp_dir().size() + 1, sim::temp_dir() + "/") != 0) return;
    const std::string path = dir + "VOLTALLY.HLP";
    if (std::ifstream(path)) return;
    std::ofstream(path, std::ios::binary) << HELP_FILE;
}

}  // namespace

int run_program(const std::vector<std::string>& args) {
    if (help_file_given) place_help_file();
    std::vector<std::string> words;
    words.push_back(plat::program_path());
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so it is filled only once words has stopped growing,
    // and words must outlive the call. The closing null matches what main receives.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        return shell::program_entry(static_cast<int>(words.size()), argv.data());
    } catch (const sim::Exit& exit) {
        return exit.code;
    }
}

void run_until_idle(const std::vector<std::string>& args) {
    try {
        // Starved passes through run_program uncaught and is the expected ending here.
        const int code = run_program(args);
        ADD_FAILURE() << "the program ended with status " << code << " instead of waiting";
    } catch (const sim::Starved&) {
    }
}

void fresh_pc() {
    sim::reset();
    shell::reset_program();
    help_file_given = true;
}

void give_help_file(bool present) { help_file_given = present; }

void write_config(const std::vector<std::string>& lines) {
    // Opening truncates, so a second call replaces the earlier lines.
    std::ofstream out(sim::temp_dir() + "/VOLTALLY.CFG", std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
}

// Setting bit 0x20 lowers the case: 'C' becomes 'c', giving 3.
int drive_number(char letter) { return (letter | 0x20) - 'a' + 1; }

}  // namespace program_test
