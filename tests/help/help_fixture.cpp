// Small help files for the tests, and the simulated PC prepared for the viewer.
#include "help_fixture.h"

#include <fstream>

#include "help/help_file.h"
#include "help/viewer.h"
#include "input/help.h"
#include "platform/sim/sim.h"
#include "shell/startup.h"

namespace help_fixture {

std::string marker(int n, const std::string& title) {
    return std::string("\x0C ") + help::section_character(n) + " " + title + "\r\n";
}

std::string lines(int n, const std::string& prefix) {
    std::string result;
    for (int i = 1; i <= n; ++i) result += prefix + std::to_string(i) + "\r\n";
    return result;
}

void install(const std::string& help) {
    sim::reset();
    help::reset_help();
    input::help_state = -1;
    input::help_context = 0;
    std::snprintf(shell::program_dir, sizeof shell::program_dir, "%s/", sim::temp_dir().c_str());
    if (!help.empty()) {
        std::ofstream out(sim::temp_dir() + "/VOLTALLY.HLP", std::ios::binary);
        out << help;
    }
}

}  // namespace help_fixture
