// The drive list of --list and --json, from the platform's description of each drive.
#include "shell/listing.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "base/run_state.h"
#include "report/drive_report.h"
#include "summary/drive_table_view.h"
#include "summary/trend_window.h"
#include "survey/history.h"
#include "survey/trend.h"

namespace shell {

namespace {

constexpr double MEGABYTE = 1000000.0;
// The --json schema; a change that could break a reader raises it.
constexpr int JSON_VERSION = 1;

// The widest a text column grows: a longer text overflows its own row only.
constexpr std::size_t COLUMN_LIMIT = 40;

// A drive record as the list keeps it: its texts as long as they are, not in the fixed
// arrays of ten kilobytes a drive, whose fresh pages would cost more than the list.
struct Description {
    bool mapped = false, ready = false;
    plat::DriveKind kind = plat::DriveKind::local;
    std::string directory, mount_point, fstype, source, label, reason;
    plat::Figures figures{};
};

Description compact(const plat::DriveInfo& info) {
    return Description{info.mapped, info.ready, info.kind, info.directory, info.mount_point, info.fstype,
                       info.source, info.label, info.reason, info.figures};
}

// The record again, for what reads drive records; its texts came from such a record,
// so they fit.
void expand(const Description& d, plat::DriveInfo& info) {
    info.mapped = d.mapped;
    info.ready = d.ready;
    info.kind = d.kind;
    const std::pair<const std::string*, std::pair<char*, std::size_t>> texts[] = {
        {&d.directory, {info.directory, sizeof info.directory}}, {&d.mount_point, {info.mount_point, sizeof info.mount_point}},
        {&d.fstype, {info.fstype, sizeof info.fstype}},          {&d.source, {info.source, sizeof info.source}},
        {&d.label, {info.label, sizeof info.label}},             {&d.reason, {info.reason, sizeof info.reason}},
    };
    for (const auto& [text, field] : texts) std::memcpy(field.first, text->c_str(), std::min(text->size() + 1, field.second));
    info.figures = d.figures;
}

// A listed drive: its record and what its history says (the fit alone, not the
// samples that the trend window draws).
struct Entry {
    char letter = 0;
    Description info;
    bool has_history = false;
    survey::Trend trend;
};

// A JSON string: quotes, backslashes and control characters (C0, DEL and C1) escaped;
// bytes that are no UTF-8 (a file name may hold any) become U+FFFD, so the document
// stays valid.
void append_json_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A run of printable ASCII but the quote and the backslash goes out as it is.
        std::size_t plain = i;
        while (plain < text.size()) {
            const unsigned char p = static_cast<unsigned char>(text[plain]);
            if (p < 0x20 || p >= 0x7F || p == '"' || p == '\\') break;
            ++plain;
        }
        if (plain > i) {
            out.append(text, i, plain - i);
            i = plain;
            continue;
        }
        if (c < 0x80) {
            char escape[8];
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        const plat::Utf8Char decoded = plat::decode_utf8(text.data() + i, text.size() - i);
        const std::size_t length = decoded.length;
        if (length == 0) {
            out += "\\ufffd";
            ++i;
        } else if (decoded.code <= 0x9F) {
            // The C1 controls are escaped too: a document shown on a terminal must not
            // act on it.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(decoded.code));
            out += escape;
            i += length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    out += '"';
}

// Outside text for a terminal: control bytes as visible escapes; "-" for none.
std::string shown(const std::string& text) {
    if (text.empty()) return "-";
    // Plain printable ASCII without a backslash stands as it is: most names, at once.
    const bool plain = text.size() <= plat::PRINTABLE_LIMIT &&
                       std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
    if (plain) return text;
    char buffer[plat::PRINTABLE_LIMIT * 4 + 8];
    return plat::printable(text.c_str(), buffer, sizeof buffer);
}

// Characters of UTF-8 text, for the alignment of the columns.
std::size_t characters_of(const std::string& text) {
    std::size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return characters;
}

// Appends text to out, then spaces up to width characters.
void append_padded(std::string& out, const std::string& text, std::size_t width) {
    const std::size_t characters = characters_of(text);
    out += text;
    if (width > characters) out.append(width - characters, ' ');
}

std::string megabytes_text(std::uint64_t bytes) {
    char text[32];
    summary::capacity_text(bytes, text);
    return text;
}

std::string text_list(const std::vector<Entry>& entries) {
    // Size is shown beside the capacity only where some drive keeps blocks for root
    // (or reports them otherwise), so that the two differ.
    bool show_size = false;
    for (const Entry& e : entries)
        if (e.info.ready && e.info.figures.size != e.info.figures.capacity) show_size = true;
    // Likewise "Full in" only where some drive has a history to tell it.
    bool show_full_in = false;
    for (const Entry& e : entries)
        if (e.has_history) show_full_in = true;
    struct Row { std::string drive, directory, type, source, figures, full_in; };
    std::vector<Row> rows;
    rows.reserve(entries.size() + 1);
    rows.push_back({"Drive", "Directory", "Type", "Source",
                    show_size ? "Size Mb  Cap Mb  Free Mb/Kb" : "Cap Mb  Free Mb/Kb", "Full in"});
    for (const Entry& e : entries) {
        Row row{std::string(1, e.letter) + ":", shown(e.info.directory), shown(e.info.fstype),
                shown(e.info.source), {}, summary::full_in_cell(e.trend)};
        if (e.info.ready) {
            const plat::Figures& f = e.info.figures;
            char free_text[24], figures[80];
            summary::amount_text(static_cast<double>(f.avail) / MEGABYTE, free_text);
            if (show_size)
                std::snprintf(figures, sizeof figures, "%7s  %6s  %10s", megabytes_text(f.size).c_str(),
                              megabytes_text(f.capacity).c_str(), free_text);
            else
                std::snprintf(figures, sizeof figures, "%6s  %10s", megabytes_text(f.capacity).c_str(),
                              free_text);
            row.figures = figures;
            const plat::DriveKind kind = e.info.kind;
            if (kind != plat::DriveKind::local) row.figures += std::string("  ") + report::kind_name(kind);
        } else {
            row.figures = "not ready: " + shown(e.info.reason);
        }
        rows.push_back(std::move(row));
    }
    std::size_t widths[5] = {};
    for (const Row& row : rows) {
        const std::string* cells[5] = {&row.drive, &row.directory, &row.type, &row.source, &row.figures};
        for (int k = 0; k < 5; ++k) {
            const std::size_t characters = characters_of(*cells[k]);
            if (characters > widths[k]) widths[k] = characters < COLUMN_LIMIT ? characters : COLUMN_LIMIT;
        }
    }
    std::string out;
    out.reserve(rows.size() * (widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + 24));
    for (const Row& row : rows) {
        const std::string* cells[4] = {&row.drive, &row.directory, &row.type, &row.source};
        for (int k = 0; k < 4; ++k) {
            append_padded(out, *cells[k], widths[k]);
            out += "  ";
        }
        if (show_full_in) {
            append_padded(out, row.figures, widths[4]);
            out += "  ";
            out += row.full_in;
        } else {
            out += row.figures;
        }
        out += '\n';
    }
    return out;
}

std::string utc_text(std::int64_t seconds) {
    char text[32];
    survey::format_utc(seconds, text);
    return text;
}

void append_number(std::string& out, double value, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

void append_count(std::string& out, std::uint64_t value) {
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

// The fit of a drive with enough history, as a JSON object: growth and its range in
// bytes per day, days until full from the newest survey (null when not filling).
void append_json_trend(std::string& out, const survey::Trend& t) {
    out += ", \"trend\": {\"bytes_per_day\": ";
    append_number(out, t.bytes_per_day, "%.0f");
    out += ", \"low\": ";
    append_number(out, t.low, "%.0f");
    out += ", \"high\": ";
    append_number(out, t.high, "%.0f");
    out += ", \"days_to_full\": ";
    if (t.answer == survey::TrendAnswer::filling) append_number(out, t.days_to_full, "%.2f");
    else out += "null";
    out += ", \"samples\": ";
    append_count(out, t.samples);
    out += ", \"since\": ";
    append_json_string(out, utc_text(t.since));
    out += '}';
}

std::string json_list(const std::vector<Entry>& entries) {
    std::string out = "{\"version\": ";
    out.reserve(256 + entries.size() * 600);
    append_count(out, JSON_VERSION);
    out += ", \"time\": ";
    append_json_string(out, utc_text(plat::utc_seconds()));
    out += ", \"drives\": [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out += i == 0 ? "\n" : ",\n";
        out += "  {\"letter\": \"";
        out += e.letter;
        out += '"';
        const std::pair<const char*, const std::string*> texts[] = {
            {", \"mount_point\": ", &e.info.mount_point}, {", \"directory\": ", &e.info.directory},
            {", \"type\": ", &e.info.fstype},             {", \"source\": ", &e.info.source},
            {", \"label\": ", &e.info.label},
        };
        for (const auto& [name, text] : texts) {
            out += name;
            append_json_string(out, *text);
        }
        out += ", \"kind\": \"";
        out += report::kind_name(e.info.kind);
        out += e.info.ready ? "\", \"ready\": true" : "\", \"ready\": false";
        const plat::Figures& f = e.info.figures;
        const std::pair<const char*, std::uint64_t> figures[] = {
            {", \"size\": ", f.size}, {", \"used\": ", f.used}, {", \"avail\": ", f.avail},
            {", \"reserved\": ", f.reserved}, {", \"capacity\": ", f.capacity},
        };
        for (const auto& [name, value] : figures) {
            out += name;
            if (e.info.ready) append_count(out, value);
            else out += "null";
        }
        if (!e.info.ready) {
            out += ", \"reason\": ";
            append_json_string(out, e.info.reason);
        }
        if (e.trend.answer != survey::TrendAnswer::not_enough_history) append_json_trend(out, e.trend);
        out += '}';
    }
    out += entries.empty() ? "]}\n" : "\n]}\n";
    return out;
}

}  // namespace

int print_drive_list(bool json) {
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(std::max(base::run.range_end - base::run.range_start + 1, 0)));
    int status = 0;
    // One drive record serves every drive in turn. The text list shows no label: its
    // drives are not asked for one (an open, an ioctl and a close each).
    const auto describe = json ? plat::describe_drive : plat::describe_drive_unlabelled;
    // The drives and the history are one question: the mount table is looked at once.
    plat::hold_looks();
    plat::DriveInfo info;
    for (int d = base::run.range_start; d <= base::run.range_end; ++d) {
        if (!describe(d, info)) continue;
        if (!info.ready) status = 1;
        entries.push_back(Entry{static_cast<char>('A' + d - 1), compact(info), false, {}});
    }
    // One read from the end of the history for every listed drive, and only as far back
    // as the fit needs: none of a drive too young for a fit. A history that cannot be
    // read lists as none: the figures of now stand alone.
    std::vector<std::string_view> mount_points;
    for (const Entry& e : entries) mount_points.push_back(e.info.mount_point);
    char path[survey::HISTORY_PATH_ROOM], reason[128];
    survey::HistoryTails tails;
    if (survey::history_path(path, sizeof path, reason, sizeof reason))
        tails = survey::read_history_tails(path, mount_points, survey::TREND_WINDOW_SECONDS,
                                           survey::TREND_MIN_SECONDS);
    plat::release_looks();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        expand(entries[i].info, info);
        const summary::TrendView view =
            summary::trend_of(i < tails.series.size() ? &tails.series[i] : nullptr, info);
        entries[i].has_history = view.has_history;
        entries[i].trend = view.trend;
    }
    const std::string out = json ? json_list(entries) : text_list(entries);
    // The list is written whole in one call: stdout needs no buffer of its own.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A list that could not be written whole is no success either.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return 1;
    return status;
}

}  // namespace shell
