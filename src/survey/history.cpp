// The history file's path, its lines, and reading it back into current series.
#include "survey/history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/calendar.h"
#include "survey/drive_table.h"

namespace survey {

namespace {

constexpr int FIELD_COUNT = 11;
constexpr std::size_t UTC_TEXT_LENGTH = 20;  // "2026-12-25T05:14:00Z"
constexpr std::int64_t SECONDS_PER_DAY = 86400;

struct Civil { std::int64_t year; unsigned month, day; };

Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool digits(std::string_view text, std::size_t at, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return true;
}

bool parse_number(std::string_view text, std::uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A text field with its escapes undone into out; false for a backslash that starts no
// escape of the format.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case '\\': out += '\\'; break;
            default: return false;
        }
    }
    return true;
}

// A field as it stands when it holds no escape (the common case needs no copy),
// else its unescaped text in scratch.
bool text_field(std::string_view field, std::string& scratch, std::string_view& text) {
    if (field.find('\\') == std::string_view::npos) {
        text = field;
        return true;
    }
    if (!unescape(field, scratch)) return false;
    text = scratch;
    return true;
}

struct ParsedLine {
    HistorySample sample;
    char letter;
    std::string_view mount_point, source, type;
};

// Scratch for the unescaped texts of one line, kept across lines to spare allocations.
struct LineScratch { std::string mount_point, source, type; };

bool parse_line(std::string_view line, ParsedLine& parsed, LineScratch& scratch) {
    std::string_view fields[FIELD_COUNT];
    int count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (count == FIELD_COUNT) return false;
        fields[count++] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count != FIELD_COUNT) return false;
    if (!parse_utc(fields[0], parsed.sample.time)) return false;
    if (fields[1].size() != 1 || fields[1][0] < 'A' || fields[1][0] > 'Z') return false;
    parsed.letter = fields[1][0];
    if (!text_field(fields[2], scratch.mount_point, parsed.mount_point) || parsed.mount_point.empty() ||
        !text_field(fields[3], scratch.source, parsed.source) ||
        !text_field(fields[4], scratch.type, parsed.type))
        return false;
    std::uint64_t files = 0, files_free = 0;
    if (!parse_number(fields[5], parsed.sample.size) || !parse_number(fields[6], parsed.sample.used) ||
        !parse_number(fields[7], parsed.sample.avail) || !parse_number(fields[8], files) ||
        !parse_number(fields[9], files_free))
        return false;
    return fields[10] == "0" || fields[10] == "1";
}

bool size_continues(std::uint64_t last, std::uint64_t size) {
    const double a = static_cast<double>(last), b = static_cast<double>(size);
    return std::abs(a - b) <= SERIES_SIZE_CHANGE * std::max(a, b);
}

void copy_text(const char* text, char* out, std::size_t size) {
    if (size != 0) std::snprintf(out, size, "%s", text);
}

}  // namespace

bool history_path_for(const char* setting, const char* store_path, char* path, std::size_t size) {
    if (size == 0) return false;
    std::string chosen;
    if (setting != nullptr && setting[0] != '\0') {
        chosen = setting;
    } else {
        chosen = store_path != nullptr ? store_path : "";
        const std::size_t slash = chosen.rfind('/');
        const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
        const std::size_t length = chosen.size();
        // "dat" after a dot that does not start the name is the store's own extension.
        if (length >= name + 5 && chosen[length - 4] == '.' &&
            (chosen[length - 3] | 0x20) == 'd' && (chosen[length - 2] | 0x20) == 'a' &&
            (chosen[length - 1] | 0x20) == 't')
            chosen.replace(length - 3, 3, "tsv");
        else
            chosen += ".tsv";
    }
    const int written = std::snprintf(path, size, "%s", chosen.c_str());
    return written >= 0 && static_cast<std::size_t>(written) < size;
}

bool history_path(char* path, std::size_t size, char* reason, std::size_t reason_size) {
    char store[HISTORY_PATH_ROOM];
    const char* setting = plat::get_env("VOLTALLY_HISTORY");
    copy_text("", reason, reason_size);
    if ((setting == nullptr || setting[0] == '\0') &&
        !plat::store_path(store, sizeof store, reason, reason_size)) {
        if (size != 0) path[0] = '\0';
        return false;
    }
    if (!history_path_for(setting, store, path, size)) {
        copy_text("File name too long", reason, reason_size);
        return false;
    }
    return true;
}

void format_utc(std::int64_t utc, char* out) {
    // Clamped to 0000-01-01T00:00:00Z .. 9999-12-31T23:59:59Z, the years four digits hold.
    const std::int64_t lowest = plat::days_from_civil(0, 1, 1) * SECONDS_PER_DAY;
    const std::int64_t highest = plat::days_from_civil(10000, 1, 1) * SECONDS_PER_DAY - 1;
    utc = std::clamp(utc, lowest, highest);
    std::int64_t days = utc / SECONDS_PER_DAY, second = utc % SECONDS_PER_DAY;
    if (second < 0) {
        second += SECONDS_PER_DAY;
        --days;
    }
    const Civil date = civil_from_days(days);
    const unsigned fields[] = {static_cast<unsigned>(date.year), date.month, date.day,
                               static_cast<unsigned>(second / 3600), static_cast<unsigned>(second / 60 % 60),
                               static_cast<unsigned>(second % 60)};
    // Digits written by hand: each field's range is known, and the form is fixed.
    char text[] = "0000-00-00T00:00:00Z";
    constexpr std::size_t ENDS[] = {4, 7, 10, 13, 16, 19};
    for (std::size_t f = 0; f < 6; ++f) {
        unsigned value = fields[f];
        for (std::size_t at = ENDS[f], width = f == 0 ? 4 : 2; width > 0; --width, value /= 10)
            text[--at] = static_cast<char>('0' + value % 10);
    }
    std::memcpy(out, text, sizeof text);
}

bool parse_utc(std::string_view text, std::int64_t& utc) {
    if (text.size() != UTC_TEXT_LENGTH || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return false;
    unsigned year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
    static constexpr unsigned MONTH_DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > MONTH_DAYS[month - 1] || (month == 2 && day == 29 && !leap)) return false;
    utc = plat::days_from_civil(year, month, day) * SECONDS_PER_DAY + hour * 3600 + minute * 60 + second;
    return true;
}

void append_escaped(std::string& out, std::string_view text) {
    // The text goes out in runs between the bytes that need an escape.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\t' && c != '\n' && c != '\\') continue;
        out.append(text.data() + run, i - run);
        const char escaped[2] = {'\\', c == '\t' ? 't' : c == '\n' ? 'n' : '\\'};
        out.append(escaped, 2);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

namespace {

// One history line with its time already written out.
void append_line(std::string& out, const char (&time)[UTC_TEXT_LENGTH + 1], char letter,
                 const plat::DriveInfo& info) {
    out.append(time, UTC_TEXT_LENGTH);
    const char letter_field[3] = {'\t', letter, '\t'};
    out.append(letter_field, 3);
    append_escaped(out, info.mount_point);
    out += '\t';
    append_escaped(out, info.source);
    out += '\t';
    append_escaped(out, info.fstype);
    const plat::Figures& f = info.figures;
    const std::uint64_t numbers[] = {f.size, f.used, f.avail, f.files, f.files_free};
    // Five tabs and numbers of at most 20 digits, the readonly field and the line end.
    char text[5 * 21 + 3];
    char* at = text;
    for (const std::uint64_t number : numbers) {
        *at++ = '\t';
        at = std::to_chars(at, text + sizeof text, number).ptr;
    }
    *at++ = '\t';
    *at++ = f.readonly ? '1' : '0';
    *at++ = '\n';
    out.append(text, static_cast<std::size_t>(at - text));
}

}  // namespace

void append_history_line(std::string& out, std::int64_t utc, char letter, const plat::DriveInfo& info) {
    char time[UTC_TEXT_LENGTH + 1];
    format_utc(utc, time);
    append_line(out, time, letter, info);
}

void history_lines(int first, int last, std::int64_t utc, std::string& out) {
    char time[UTC_TEXT_LENGTH + 1];
    format_utc(utc, time);
    plat::DriveInfo info;
    for (int d = std::max(first, 1); d <= std::min(last, DRIVE_COUNT); ++d) {
        // The figures the survey just found: the drive is not asked again.
        if (!drive_present(d) || !plat::last_reading(d, info) || !info.ready) continue;
        append_line(out, time, static_cast<char>('A' + d - 1), info);
    }
}

bool append_history(int first, int last, const char* store_path, char* path, std::size_t path_size,
                    char* reason, std::size_t reason_size) {
    copy_text("", reason, reason_size);
    if (!history_path_for(plat::get_env("VOLTALLY_HISTORY"), store_path, path, path_size)) {
        copy_text("File name too long", reason, reason_size);
        return false;
    }
    std::string lines;
    // A line of a drive is some 60 bytes beside its mount point and source.
    lines.reserve(static_cast<std::size_t>(std::max(last - first + 1, 1)) * 160);
    history_lines(first, last, plat::utc_seconds(), lines);
    if (lines.empty()) return true;
    return plat::file_append_headed(path, HISTORY_HEADER, lines.data(), lines.size(), reason, reason_size);
}

bool continues_series(const HistorySeries& series, std::string_view source, std::uint64_t size) {
    if (series.samples.empty()) return true;
    return series.source == source && size_continues(series.samples.back().size, size);
}

History parse_history(std::string_view text) {
    History history;
    // Mount point -> series. A survey writes its drives in one order, so the series after
    // the previous line's is tried first and the map is seldom asked.
    std::unordered_map<std::string, std::size_t> index;
    std::size_t previous = 0;
    LineScratch scratch;
    ParsedLine parsed{};
    bool unsorted = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++history.lines;
        if (!parse_line(line, parsed, scratch)) {
            if (history.lines != 1 || line.substr(0, 5) != "time\t") ++history.skipped;
            continue;
        }
        std::size_t at = previous + 1 < history.series.size() ? previous + 1 : 0;
        if (at >= history.series.size() || history.series[at].mount_point != parsed.mount_point) {
            const auto found = index.find(std::string(parsed.mount_point));
            if (found != index.end()) {
                at = found->second;
            } else {
                at = history.series.size();
                index.emplace(std::string(parsed.mount_point), at);
                history.series.push_back(HistorySeries{});
                history.series.back().mount_point = parsed.mount_point;
            }
        }
        previous = at;
        HistorySeries& series = history.series[at];
        if (!continues_series(series, parsed.source, parsed.sample.size)) series.samples.clear();
        if (series.samples.empty()) {
            series.source = parsed.source;
            series.type = parsed.type;
        }
        if (!series.samples.empty() && parsed.sample.time < series.samples.back().time) unsorted = true;
        series.samples.push_back(parsed.sample);
        series.letter = parsed.letter;
    }
    // Stores of concurrent runs may land a second out of order.
    if (unsorted) {
        for (HistorySeries& series : history.series)
            std::stable_sort(series.samples.begin(), series.samples.end(),
                             [](const HistorySample& a, const HistorySample& b) { return a.time < b.time; });
    }
    return history;
}

bool read_history_text(const char* path, std::string& text, char* reason, std::size_t reason_size) {
    text.clear();
    copy_text("", reason, reason_size);
    const int handle = plat::file_open_read(path);
    if (handle < 0) return true;
    constexpr std::size_t CHUNK = 1 << 20;
    for (;;) {
        const std::size_t had = text.size();
        text.resize(had + CHUNK);
        const long n = plat::file_read(handle, text.data() + had, CHUNK);
        if (n < 0) {
            plat::file_close(handle);
            text.clear();
            copy_text("Input/output error", reason, reason_size);
            return false;
        }
        text.resize(had + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    plat::file_close(handle);
    return true;
}

bool read_history(const char* path, History& history, char* reason, std::size_t reason_size) {
    history = History{};
    std::string text;
    if (!read_history_text(path, text, reason, reason_size)) return false;
    history = parse_history(text);
    return true;
}

HistorySeries tail_series(std::string_view text, std::string_view mount_point, std::int64_t span) {
    HistorySeries series;
    series.mount_point = mount_point;
    // A line of the mount point has its escaped form right after the time and letter.
    std::string escaped;
    append_escaped(escaped, mount_point);
    constexpr std::size_t MOUNT_POINT_AT = UTC_TEXT_LENGTH + 3;
    LineScratch scratch;
    ParsedLine parsed{};
    std::int64_t oldest = 0;
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n') --end;
    while (end > 0) {
        const std::size_t newline = text.rfind('\n', end - 1);
        const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
        const std::string_view line = text.substr(begin, end - begin);
        end = newline == std::string_view::npos ? 0 : newline;
        if (line.size() <= MOUNT_POINT_AT + escaped.size() || line[MOUNT_POINT_AT + escaped.size()] != '\t' ||
            line.compare(MOUNT_POINT_AT, escaped.size(), escaped) != 0 || !parse_line(line, parsed, scratch) ||
            parsed.mount_point != mount_point)
            continue;
        if (series.samples.empty()) {
            series.source = parsed.source;
            series.type = parsed.type;
            series.letter = parsed.letter;
            oldest = parsed.sample.time - span;
        } else {
            // Going back, the series began where the next newer sample changed source or size.
            const HistorySample& newer = series.samples.back();
            if (parsed.source != series.source || !size_continues(parsed.sample.size, newer.size)) break;
            if (parsed.sample.time < oldest) break;
        }
        series.samples.push_back(parsed.sample);
    }
    std::reverse(series.samples.begin(), series.samples.end());
    // Stores of concurrent runs may land a second out of order.
    std::stable_sort(series.samples.begin(), series.samples.end(),
                     [](const HistorySample& a, const HistorySample& b) { return a.time < b.time; });
    return series;
}

const HistorySeries* find_series(const History& history, std::string_view mount_point) {
    for (const HistorySeries& series : history.series)
        if (series.mount_point == mount_point) return &series;
    return nullptr;
}

}  // namespace survey
