// The drives as a check for Nagios-style monitors (Icinga, Naemon, Sensu): one line in
// the Monitoring Plugins format and its status.
#pragma once
#include <string>
#include <vector>

#include "report/drive_report.h"

namespace report {

enum CheckStatus : int { CHECK_OK = 0, CHECK_WARNING = 1, CHECK_CRITICAL = 2, CHECK_UNKNOWN = 3 };

// The limits applied to every drive: percent used (df's Use%) above warn or crit, and
// a trend that says full within days days.
struct CheckLimits {
    int warn = 90;
    int crit = 95;
    int days = 7;
};

struct CheckResult {
    CheckStatus status = CHECK_UNKNOWN;
    std::string line;  // one line with its LF
};

// The state of the drives: CRITICAL above crit, WARNING above warn or full within the
// days, UNKNOWN for a drive that is not ready, else OK; the worst one counts, CRITICAL
// before WARNING before UNKNOWN. The text names the drives of every state but OK (the
// worst first), or the fullest drive when all are OK; the performance data gives each
// drive's percent used with the limits.
CheckResult check_drives(const std::vector<DriveReport>& drives, const CheckLimits& limits);

// A line for a bad command line of the check: UNKNOWN, as the monitor expects.
CheckResult check_usage_error(const std::string& problem);

}  // namespace report
