// What the outputs for monitoring engines know of a drive: its description and figures
// from one survey, and the trend its history gives.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "survey/history.h"

namespace report {

// A drive's trend as far as the outputs use it: filling with a growth and the days
// until full, or nothing to say (not filling, or not enough history).
struct Filling {
    bool filling = false;
    double bytes_per_day = 0;  // > 0 when filling
    double days_to_full = 0;   // from the newest sample, when filling
};

// One mapped drive letter as the survey found it.
struct DriveReport {
    char letter = 'C';
    std::string directory, mount_point, device, fstype, label;
    plat::DriveKind kind = plat::DriveKind::local;
    bool ready = false;
    std::string reason;        // why it is not ready
    plat::Figures figures{};   // when ready
    Filling trend;
};

// The report of the mapped drives first..last (1 = A) from one description of each,
// which never raises the critical error (a drive that does not answer within its time
// limit is reported not ready). Unmapped and hidden letters are left out.
std::vector<DriveReport> survey_drives(int first, int last);

// The report of the mapped drives first..last as the last survey found them (its
// figures, or its reason for a drive not being ready), asking only drives it did not ask.
std::vector<DriveReport> surveyed_drives(int first, int last);

// Gives every ready drive the trend of its series in history: the series of its mount
// point, when the drive continues it (the same source, a size within 1 %).
void add_trends(std::vector<DriveReport>& drives, const survey::History& history);

// add_trends with the history file (VOLTALLY_HISTORY, else beside the store file); a
// history that is missing or cannot be read gives no trends.
void add_history_trends(std::vector<DriveReport>& drives);

// Percent used as df's Use% gives it: used / (used + avail), rounded up to a whole
// percent; 0 for a file system without blocks.
int percent_used(const plat::Figures& figures);

// The name of a kind: "local", "network" or "ram".
const char* kind_name(plat::DriveKind kind);

// text with every byte that starts no valid UTF-8 sequence replaced by U+FFFD, so that
// a file name with any bytes gives valid UTF-8 output.
std::string valid_utf8(std::string_view text);

}  // namespace report
