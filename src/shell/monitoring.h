// The options of the outputs for monitoring engines: --prometheus[=FILE] for the
// textfile collector of node_exporter, --check with its limits for Nagios-style
// monitors.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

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

// Says what is wrong with a request that has a problem and returns the exit status:
// for --check its UNKNOWN line and 3, else a line on standard error and 2.
int refuse_request(const MonitoringRequest& request);
// The outputs of a request without /A, once the backend is started without the
// screen: one survey of the range, put out as asked. Returns the exit status: for
// --check the check's status, else 0 when the metrics are written, 1 when they could
// not be.
int run_outputs(const MonitoringRequest& request);
// The command line of the unattended run (argv[0] kept, nullptr after the last): the
// monitoring options taken out, as they are no drive range.
std::vector<char*> without_monitoring_options(int argc, char** argv);

// ---- /A --prometheus=FILE: the metrics of the unattended run's own survey ----

// No metrics armed: the state at program entry.
void reset_monitoring();
// The unattended run writes the metrics of its survey to file after its store.
void arm_unattended_metrics(const char* file);
// The critical-error handler of that run: nobody is there to answer, and a drive that
// is not ready is one of its findings, so the survey goes on without it (answer: fail).
int unattended_metrics_not_ready(unsigned ax);
// A monotonic clock in seconds, and the time the survey took on it.
double unattended_metrics_clock();
void note_unattended_survey(double seconds);
// Room for what write_unattended_metrics says.
constexpr std::size_t METRICS_MESSAGE_SIZE = 4096;
// Writes the armed metrics from the drives as the survey found them; 0 when none are
// armed or all went well, else 1 with the lines for standard error in said (size bytes,
// cut to fit): the file that could not be written, each drive that was not ready.
int write_unattended_metrics(char* said, std::size_t size);

}  // namespace shell
