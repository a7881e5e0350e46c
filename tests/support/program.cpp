// Runs the whole program on the simulated PC.
#include "support/program.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sim/sim.h"
#include "shell/main_loop.h"

namespace program_test {

int run_program(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.push_back(plat::program_path());
    words.insert(words.end(), args.begin(), args.end());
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
        const int code = run_program(args);
        ADD_FAILURE() << "the program ended with status " << code << " instead of waiting";
    } catch (const sim::Starved&) {
    }
}

void fresh_pc() {
    sim::reset();
    shell::reset_program();
}

void write_config(const std::vector<std::string>& lines) {
    std::ofstream out(sim::temp_dir() + "/VOLTALLY.CFG", std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
}

int drive_number(char letter) { return (letter | 0x20) - 'a' + 1; }

}  // namespace program_test
