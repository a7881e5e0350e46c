// The Prometheus text exposition of the drives, for node_exporter's textfile collector.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "report/drive_report.h"

namespace report {

// A label value as the exposition format writes it between its quotes: "\" as "\\",
// a double quote as "\"", a line feed as "\n"; bytes that are no UTF-8 become U+FFFD.
std::string label_value(std::string_view text);

// The metrics of the drives and of the survey that took survey_seconds: each family
// with its # HELP and # TYPE gauge lines, one sample a line, LF line ends, no
// timestamps. A drive that is not ready has voltally_drive_ready 0 and no figures;
// the growth and the days until full are there only for a drive that is filling.
std::string prometheus_text(const std::vector<DriveReport>& drives, double survey_seconds);

// Whether path names a file the textfile collector reads: a last element ending in
// ".prom" with something before it.
bool is_prom_file_name(std::string_view path);

}  // namespace report
