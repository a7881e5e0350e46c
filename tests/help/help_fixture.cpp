// Small help files for the tests, and the simulated PC prepared for the viewer.
#include "help_fixture.h"

#include <fstream>

#include "base/run_state.h"
#include "help/help_file.h"
#include "help/viewer.h"
#include "input/keyboard.h"
#include "platform/sim/sim.h"
#include "shell/main_loop.h"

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
    shell::reset_program();
    input::keys.help_viewer = help::show_help;  // as the start-up installs it
    std::snprintf(base::run.program_dir, sizeof base::run.program_dir, "%s/", sim::temp_dir().c_str());
    if (!help.empty()) {
        std::ofstream out(sim::temp_dir() + "/VOLTALLY.HLP", std::ios::binary);
        out << help;
    }
}

}  // namespace help_fixture
