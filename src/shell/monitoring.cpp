// --prometheus and --check: one survey of the range without the screen, put out for
// the monitoring engines.
#include "shell/monitoring.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/run_state.h"
#include "platform/constant_init.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "report/drive_report.h"
#include "report/prometheus.h"

namespace shell {

namespace {

constexpr std::string_view PROMETHEUS = "--prometheus";

// The text after "name=" when argument is that option with a value, else nullptr.
const char* value_of(const char* argument, std::string_view name) {
    if (std::strncmp(argument, name.data(), name.size()) != 0 || argument[name.size()] != '=') return nullptr;
    return argument + name.size() + 1;
}

// A whole number from lowest to highest, written in decimal digits only.
bool read_number(const char* text, int lowest, int highest, int& number) {
    if (*text == '\0' || std::strlen(text) > 9) return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return false;
    const long value = std::strtol(text, nullptr, 10);
    if (value < lowest || value > highest) return false;
    number = static_cast<int>(value);
    return true;
}

std::string quoted(const char* text) {
    char shown[plat::PRINTABLE_LIMIT * 4 + 8];
    return std::string("'") + plat::printable(text, shown, sizeof shown) + "'";
}

// The surveyed drives, timed: the duration is one of the metrics.
std::vector<report::DriveReport> timed_survey(double& seconds) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<report::DriveReport> drives = report::survey_drives(base::run.range_start, base::run.range_end);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    report::add_history_trends(drives);
    return drives;
}

// The metrics an unattended run writes after its store.
struct UnattendedMetrics {
    bool armed = false;
    std::string file;
    double survey_seconds = 0;
};
CONSTANT_INIT UnattendedMetrics unattended;

// Writes text to file, or to standard output for ""; true when done, else the reason
// for standard error added to said.
bool put_metrics(const std::string& file, const std::string& text, std::string& said) {
    if (file.empty()) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
        said += "voltally: cannot write the metrics to standard output\n";
        return false;
    }
    char reason[256];
    if (plat::file_replace(file.c_str(), text.data(), text.size(), reason, sizeof reason)) return true;
    said += "voltally: " + quoted(file.c_str()) + ": " + reason + "\n";
    return false;
}

}  // namespace

void reset_monitoring() { unattended = UnattendedMetrics{}; }

void arm_unattended_metrics(const char* file) {
    unattended.armed = true;
    unattended.file = file;
}

int unattended_metrics_not_ready(unsigned) { return 0; }

double unattended_metrics_clock() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void note_unattended_survey(double seconds) { unattended.survey_seconds = seconds; }

int write_unattended_metrics(char* out, std::size_t size) {
    if (size != 0) out[0] = '\0';
    if (!unattended.armed) return 0;
    std::string said;
    std::vector<report::DriveReport> drives = report::surveyed_drives(base::run.range_start, base::run.range_end);
    // After the store, so the trend has this survey among its samples.
    report::add_history_trends(drives);
    int status = put_metrics(unattended.file, report::prometheus_text(drives, unattended.survey_seconds), said) ? 0 : 1;
    // As a plain unattended run would say it, though here the survey went on.
    for (const report::DriveReport& d : drives) {
        if (d.ready) continue;
        char shown[plat::PRINTABLE_LIMIT * 4 + 8];
        said += std::string("voltally: drive ") + d.letter + ": " + plat::printable(d.directory.c_str(), shown, sizeof shown) +
                ": not ready" + (d.reason.empty() ? "" : ": " + d.reason) + "\n";
        status = 1;
    }
    // The caller ends the program, which takes no text of this function's with it.
    if (size != 0) std::snprintf(out, size, "%s", said.c_str());
    return status;
}

bool is_monitoring_option(const char* argument) {
    for (const std::string_view name : {"--warn", "--crit", "--days"})
        if (value_of(argument, name) != nullptr) return true;
    return std::strcmp(argument, "--check") == 0 || PROMETHEUS == argument ||
           value_of(argument, PROMETHEUS) != nullptr;
}

MonitoringRequest read_monitoring_options(int argc, char** argv) {
    MonitoringRequest request;
    bool limit_given = false;
    auto refuse = [&request](const std::string& problem) {
        if (request.problem.empty()) request.problem = problem;
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = nullptr;
        if (a[0] == '/' && (a[1] & ~0x20) == 'A') {
            request.unattended = true;
        } else if (std::strncmp(a, "--", 2) != 0) {
            continue;  // a switch or a range, as everywhere
        } else if (PROMETHEUS == a) {
            request.prometheus = true;
            request.prometheus_file.clear();
        } else if ((value = value_of(a, PROMETHEUS)) != nullptr) {
            request.prometheus = true;
            request.prometheus_file = value;
            // node_exporter reads only *.prom files: any other name would be written
            // and never seen.
            if (!report::is_prom_file_name(request.prometheus_file))
                refuse(quoted(value) + " does not end in .prom, which the textfile collector reads");
        } else if (std::strcmp(a, "--check") == 0) {
            request.check = true;
        } else if ((value = value_of(a, "--warn")) != nullptr) {
            limit_given = true;
            if (!read_number(value, 0, 100, request.limits.warn)) refuse("--warn needs a percent from 0 to 100");
        } else if ((value = value_of(a, "--crit")) != nullptr) {
            limit_given = true;
            if (!read_number(value, 0, 100, request.limits.crit)) refuse("--crit needs a percent from 0 to 100");
        } else if ((value = value_of(a, "--days")) != nullptr) {
            limit_given = true;
            if (!read_number(value, 0, 100000, request.limits.days)) refuse("--days needs a whole number of days");
        } else {
            refuse("unknown option " + quoted(a));
        }
    }
    if (request.check && request.prometheus) refuse("--check and --prometheus are separate runs");
    if (limit_given && !request.check) refuse("--warn, --crit and --days are limits of --check");
    if (request.check && request.unattended) refuse("--check cannot be combined with /A");
    if (request.unattended && request.prometheus && request.prometheus_file.empty())
        refuse("/A writes the metrics to a file: --prometheus=FILE");
    return request;
}

int refuse_request(const MonitoringRequest& request) {
    if (request.check) {
        std::fputs(report::check_usage_error(request.problem).line.c_str(), stdout);
        return report::CHECK_UNKNOWN;
    }
    std::fprintf(stderr, "voltally: %s\nTry 'voltally --help' for more information.\n", request.problem.c_str());
    return 2;
}

int run_outputs(const MonitoringRequest& request) {
    double seconds = 0;
    const std::vector<report::DriveReport> drives = timed_survey(seconds);
    if (request.check) {
        const report::CheckResult result = report::check_drives(drives, request.limits);
        std::fputs(result.line.c_str(), stdout);
        // A line the monitor never got says nothing: no answer is UNKNOWN.
        if (std::fflush(stdout) != 0) return report::CHECK_UNKNOWN;
        return result.status;
    }
    std::string said;
    if (put_metrics(request.prometheus_file, report::prometheus_text(drives, seconds), said)) return 0;
    std::fputs(said.c_str(), stderr);
    return 1;
}

std::vector<char*> without_monitoring_options(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
        if (i == 0 || !is_monitoring_option(argv[i])) rest.push_back(argv[i]);
    rest.push_back(nullptr);
    return rest;
}

}  // namespace shell
