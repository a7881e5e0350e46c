// The options of the outputs for monitoring engines: --prometheus[=FILE] for the
// textfile collector of node_exporter, --check with its limits for Nagios-style
// monitors.
#pragma once
#include <string>

#include "report/check.h"

namespace shell {

// What the command line asks of the outputs.
struct MonitoringRequest {
    bool prometheus = false;       // --prometheus or --prometheus=FILE
    std::string prometheus_file;   // "" for standard output
    bool check = false;            // --check
    report::CheckLimits limits;    // --warn=PCT, --crit=PCT, --days=N
    bool unattended = false;       // /A: store, history and the metrics of one survey
    std::string problem;           // a bad command line, said in a sentence; "" when good
};

// Whether argument is one of these options (it decides the run when it is the first
// long option).
bool is_monitoring_option(const char* argument);

// Reads the whole command line: these options, /A and the range arguments (other
// switches are left to the start-up as usual); any other long option is a problem.
MonitoringRequest read_monitoring_options(int argc, char** argv);

// Runs the outputs the command line asks for and returns the exit status: for --check
// the check's status (3 for a bad command line), else 0 when the metrics are written,
// 1 when they could not be, 2 for a bad command line.
int run_monitoring(int argc, char** argv);

}  // namespace shell
