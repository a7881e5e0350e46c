// The Monitoring Plugins line of the drives: status word, the drives that need a look,
// and the performance data.
#include "report/check.h"

#include <cstdint>
#include <cstdio>

#include "survey/trend.h"

namespace report {

namespace {

const char* status_word(CheckStatus status) {
    switch (status) {
    case CHECK_OK: return "OK";
    case CHECK_WARNING: return "WARNING";
    case CHECK_CRITICAL: return "CRITICAL";
    case CHECK_UNKNOWN: break;
    }
    return "UNKNOWN";
}

// How bad a status is, for choosing the worst: a full drive needs a look before a
// drive that could not be asked.
int severity(CheckStatus status) {
    switch (status) {
    case CHECK_OK: return 0;
    case CHECK_UNKNOWN: return 1;
    case CHECK_WARNING: return 2;
    case CHECK_CRITICAL: return 3;
    }
    return 1;
}

// Outside text on the one line: valid UTF-8, control bytes and "\" as visible escapes,
// and no "|", which would start the performance data.
std::string shown(const std::string& text) {
    std::string out;
    for (const char c : valid_utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        char escape[8];
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || byte == '|') {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::string drive_name(const DriveReport& d) { return std::string(1, d.letter) + ": " + shown(d.mount_point); }

struct Verdict {
    CheckStatus status;
    std::string text;
};

Verdict judge(const DriveReport& d, const CheckLimits& limits) {
    if (!d.ready) return {CHECK_UNKNOWN, drive_name(d) + " not ready: " + shown(d.reason)};
    const int percent = percent_used(d.figures);
    std::string text = drive_name(d) + " " + std::to_string(percent) + "% used";
    const bool soon = d.trend.filling && d.trend.days_to_full <= limits.days;
    if (d.trend.filling) {
        // Whole days, rounded down as the trend window shows them.
        const std::int64_t days = survey::whole_days(d.trend.days_to_full);
        char when[64];
        std::snprintf(when, sizeof when, ", full in %lld day%s", static_cast<long long>(days), days == 1 ? "" : "s");
        text += when;
    }
    if (percent > limits.crit) return {CHECK_CRITICAL, text};
    if (percent > limits.warn || soon) return {CHECK_WARNING, text};
    return {CHECK_OK, text};
}

}  // namespace

CheckResult check_drives(const std::vector<DriveReport>& drives, const CheckLimits& limits) {
    std::vector<Verdict> verdicts;
    CheckStatus worst = CHECK_OK;
    for (const DriveReport& d : drives) {
        verdicts.push_back(judge(d, limits));
        if (severity(verdicts.back().status) > severity(worst)) worst = verdicts.back().status;
    }

    std::string text;
    if (drives.empty()) {
        // Nothing to watch is no good news: the range or VOLTALLY_HIDE left no drive.
        worst = CHECK_UNKNOWN;
        text = "no drive in the range";
    } else if (worst == CHECK_OK) {
        std::size_t fullest = 0;
        for (std::size_t i = 1; i < drives.size(); ++i)
            if (percent_used(drives[i].figures) > percent_used(drives[fullest].figures)) fullest = i;
        text = std::to_string(drives.size()) + (drives.size() == 1 ? " drive" : " drives") + ", fullest " +
               verdicts[fullest].text;
    } else {
        for (const CheckStatus level : {CHECK_CRITICAL, CHECK_WARNING, CHECK_UNKNOWN})
            for (const Verdict& v : verdicts)
                if (v.status == level) text += (text.empty() ? "" : "; ") + v.text;
    }

    std::string perfdata;
    const std::string limits_text = ";" + std::to_string(limits.warn) + ";" + std::to_string(limits.crit);
    for (const DriveReport& d : drives) {
        // "U": the value could not be determined.
        const std::string value = d.ready ? std::to_string(percent_used(d.figures)) + "%" : "U";
        perfdata += std::string(perfdata.empty() ? "" : " ") + "'" + d.letter + ":'=" + value + limits_text;
    }
    CheckResult result;
    result.status = worst;
    result.line = std::string("VOLTALLY ") + status_word(worst) + " - " + text +
                  (perfdata.empty() ? "" : " | " + perfdata) + "\n";
    return result;
}

CheckResult check_usage_error(const std::string& problem) {
    return {CHECK_UNKNOWN, "VOLTALLY UNKNOWN - " + shown(problem) + "\n"};
}

}  // namespace report
