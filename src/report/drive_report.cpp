// The drives of the outputs for monitoring engines, from the platform's description.
#include "report/drive_report.h"

#include "platform/cp437.h"
#include "survey/trend.h"

namespace report {

namespace {

std::vector<DriveReport> reports_of(int first, int last, bool (*describe)(int, plat::DriveInfo&)) {
    std::vector<DriveReport> drives;
    // One description at a time: each is a large value, and only its texts are kept.
    plat::DriveInfo info;
    for (int d = first; d <= last; ++d) {
        if (!describe(d, info)) continue;
        DriveReport r;
        r.letter = static_cast<char>('A' + d - 1);
        r.directory = info.directory;
        r.mount_point = info.mount_point;
        r.device = info.source;
        r.fstype = info.fstype;
        r.label = info.label;
        r.kind = info.kind;
        r.ready = info.ready;
        if (r.ready) r.figures = info.figures;
        else r.reason = info.reason;
        drives.push_back(std::move(r));
    }
    return drives;
}

}  // namespace

std::vector<DriveReport> survey_drives(int first, int last) { return reports_of(first, last, plat::describe_drive); }

std::vector<DriveReport> surveyed_drives(int first, int last) {
    return reports_of(first, last, plat::describe_surveyed_drive);
}

namespace {

// What the series a drive continues says of it: filling, or nothing (series nullptr:
// none). Another file system at the same mount point has no history yet.
Filling filling_of(const DriveReport& d, const survey::HistorySeries* series) {
    if (!d.ready || series == nullptr || !survey::continues_series(*series, d.device, d.figures.size)) return {};
    const survey::Trend trend = survey::fit_trend(series->samples);
    if (trend.answer != survey::TrendAnswer::filling) return {};
    return {true, trend.bytes_per_day, trend.days_to_full};
}

}  // namespace

void add_trends(std::vector<DriveReport>& drives, const survey::History& history) {
    for (DriveReport& d : drives) d.trend = filling_of(d, survey::find_series(history, d.mount_point));
}

void add_history_trends(std::vector<DriveReport>& drives) {
    char path[survey::HISTORY_PATH_ROOM], reason[256];
    if (!survey::history_path(path, sizeof path, reason, sizeof reason)) return;
    // One read from the end for all drives, only as far back as their fits need.
    std::vector<std::string_view> mount_points;
    for (const DriveReport& d : drives) mount_points.push_back(d.mount_point);
    const survey::HistoryTails tails =
        survey::read_history_tails(path, mount_points, survey::TREND_WINDOW_SECONDS, survey::TREND_MIN_SECONDS);
    if (!tails.read) return;
    for (std::size_t i = 0; i < drives.size(); ++i) drives[i].trend = filling_of(drives[i], &tails.series[i]);
}

int percent_used(const plat::Figures& figures) {
    // 128 bits: used x 100 and used + avail do not fit 64 bits for the largest figures.
    __extension__ typedef unsigned __int128 Wide;
    const Wide used = figures.used, base = static_cast<Wide>(figures.used) + figures.avail;
    if (base == 0) return 0;
    // df rounds up: a drive with one byte in use is not 0 % used.
    return static_cast<int>((used * 100 + base - 1) / base);
}

const char* kind_name(plat::DriveKind kind) {
    switch (kind) {
    case plat::DriveKind::network: return "network";
    case plat::DriveKind::ram: return "ram";
    case plat::DriveKind::local: break;
    }
    return "local";
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = static_cast<unsigned char>(text[i]) < 0x80
                                       ? 1
                                       : plat::decode_utf8(text.data() + i, text.size() - i).length;
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace report
