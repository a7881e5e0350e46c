// The Prometheus text exposition of the drives: gauges with the drive's labels.
#include "report/prometheus.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <string>

namespace report {

namespace {

// A sample value in its shortest exact form, without an exponent (1500000000, not
// 1.5e+09) while it fits.
std::string value_text(double value) {
    char buffer[512];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string value_text(std::uint64_t value) { return std::to_string(value); }

// The labels every drive series carries. No host label: Prometheus adds "instance".
std::string drive_labels(const DriveReport& d) {
    return "letter=\"" + std::string(1, d.letter) + "\",mountpoint=\"" + label_value(d.mount_point) +
           "\",device=\"" + label_value(d.device) + "\",fstype=\"" + label_value(d.fstype) + "\"";
}

// One metric family: its head and the samples of the drives that have a value.
struct Family {
    const char* name;
    const char* help;
    std::string (*value)(const DriveReport& d);  // "" when d has no sample here
};

// The figures of the survey exist only for a drive that answered it.
template <std::uint64_t plat::Figures::*field>
std::string figure(const DriveReport& d) {
    return d.ready ? value_text(d.figures.*field) : std::string();
}
std::string readonly_of(const DriveReport& d) { return d.ready ? (d.figures.readonly ? "1" : "0") : ""; }
std::string ready_of(const DriveReport& d) { return d.ready ? "1" : "0"; }
std::string growth_of(const DriveReport& d) {
    return d.ready && d.trend.filling ? value_text(d.trend.bytes_per_day) : std::string();
}
std::string days_of(const DriveReport& d) {
    return d.ready && d.trend.filling ? value_text(d.trend.days_to_full) : std::string();
}

constexpr Family FAMILIES[] = {
    {"voltally_drive_size_bytes", "Size of the file system in bytes (f_blocks x f_frsize).",
     figure<&plat::Figures::size>},
    {"voltally_drive_used_bytes", "Bytes in use as df counts them ((f_blocks - f_bfree) x f_frsize).",
     figure<&plat::Figures::used>},
    {"voltally_drive_avail_bytes", "Bytes an ordinary user may still write (f_bavail x f_frsize).",
     figure<&plat::Figures::avail>},
    {"voltally_drive_capacity_bytes", "Used plus available bytes, the base of df's Use%.",
     figure<&plat::Figures::capacity>},
    {"voltally_drive_files", "File nodes of the file system (f_files).", figure<&plat::Figures::files>},
    {"voltally_drive_files_free", "Free file nodes of the file system (f_ffree).",
     figure<&plat::Figures::files_free>},
    {"voltally_drive_readonly", "1 when the file system is mounted read-only.", readonly_of},
    {"voltally_drive_ready", "1 when the drive answered the survey, 0 when it is not ready (such as a stalled server).",
     ready_of},
    {"voltally_drive_growth_bytes_per_day", "Growth of the used bytes per day, fitted over the drive's history.",
     growth_of},
    {"voltally_drive_days_to_full", "Days until the drive is full at its fitted growth, from its newest survey.",
     days_of},
};

void put_head(std::string& out, const char* name, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

}  // namespace

std::string label_value(std::string_view text) {
    const std::string valid = valid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string prometheus_text(const std::vector<DriveReport>& drives, double survey_seconds) {
    std::string out;
    for (const Family& family : FAMILIES) {
        std::string samples;
        for (const DriveReport& d : drives)
            if (const std::string value = family.value(d); !value.empty()) samples += std::string(family.name) + "{" + drive_labels(d) + "} " + value + "\n";
        // A family without samples is left out whole: a head alone says nothing.
        if (samples.empty()) continue;
        put_head(out, family.name, family.help);
        out += samples;
    }
    if (!drives.empty()) {
        put_head(out, "voltally_drive_info", "The drive's file-system label and kind (local, network, ram); always 1.");
        for (const DriveReport& d : drives)
            out += "voltally_drive_info{" + drive_labels(d) + ",label=\"" + label_value(d.label) + "\",kind=\"" +
                   kind_name(d.kind) + "\"} 1\n";
    }
    put_head(out, "voltally_survey_duration_seconds", "Seconds the survey of the drives took.");
    // To the microsecond: the clock's last digits say nothing.
    out += "voltally_survey_duration_seconds " + value_text(std::round(survey_seconds * 1e6) / 1e6) + "\n";
    return out;
}

bool is_prom_file_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.size() > 5 && name.substr(name.size() - 5) == ".prom";
}

}  // namespace report
