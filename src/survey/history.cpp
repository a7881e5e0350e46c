// The history file's path, its lines, and reading it back into current series.
#include "survey/history.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "platform/calendar.h"
#include "survey/drive_table.h"

namespace survey {

namespace {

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

// The line position a mount point's escaped form starts at: after the time and letter.
constexpr std::size_t MOUNT_POINT_AT = UTC_TEXT_LENGTH + 3;

// A count of digits from at up to the next tab, which at moves past; false for an empty
// count, anything but digits, a value beyond 64 bits, or no tab.
bool count_field(const char*& at, const char* end, std::uint64_t& value) {
    // A local cursor: stores through at could alias the characters read, which would
    // keep the loop from holding it in a register.
    const char* const first = at;
    const char* p = first;
    std::uint64_t sum = 0;  // wraps only for more than 19 digits, which are looked at below
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit > 9) break;
        sum = sum * 10 + digit;
    }
    if (p == first || p == end || *p != '\t') return false;
    if (p - first >= 20) {
        // Twenty digits past the leading zeros hold 2^64 - 1 at most.
        const char* significant = first;
        while (significant + 1 < p && *significant == '0') ++significant;
        constexpr char LARGEST[] = "18446744073709551615";
        const std::size_t length = static_cast<std::size_t>(p - significant);
        if (length > 20 || (length == 20 && std::memcmp(significant, LARGEST, 20) > 0)) return false;
    }
    at = p + 1;
    value = sum;
    return true;
}

// The last time text read and its value: the lines of one survey share their time.
struct TimeCache {
    char text[UTC_TEXT_LENGTH] = {};
    std::int64_t utc = 0;
    bool known = false;
};

bool cached_utc(std::string_view text, std::int64_t& utc, TimeCache* cache) {
    if (cache != nullptr && cache->known && std::memcmp(cache->text, text.data(), UTC_TEXT_LENGTH) == 0) {
        utc = cache->utc;
        return true;
    }
    if (!parse_utc(text, utc)) return false;
    if (cache != nullptr) {
        std::memcpy(cache->text, text.data(), UTC_TEXT_LENGTH);
        cache->utc = utc;
        cache->known = true;
    }
    return true;
}

// One history line: its fields at their places, each checked. A line is read once per
// survey line of the file, so the fields are found by one pass without copies.
bool parse_line(std::string_view line, ParsedLine& parsed, LineScratch& scratch, TimeCache* time) {
    if (line.size() > HISTORY_LINE_LIMIT || line.size() < MOUNT_POINT_AT || line[UTC_TEXT_LENGTH] != '\t' ||
        line[UTC_TEXT_LENGTH + 2] != '\t')
        return false;
    if (!cached_utc(line.substr(0, UTC_TEXT_LENGTH), parsed.sample.time, time)) return false;
    parsed.letter = line[UTC_TEXT_LENGTH + 1];
    if (parsed.letter < 'A' || parsed.letter > 'Z') return false;
    const char* at = line.data() + MOUNT_POINT_AT;
    const char* const end = line.data() + line.size();
    std::string_view texts[3];
    for (std::string_view& text : texts) {
        const void* tab = std::memchr(at, '\t', static_cast<std::size_t>(end - at));
        if (tab == nullptr) return false;
        text = std::string_view(at, static_cast<std::size_t>(static_cast<const char*>(tab) - at));
        at = static_cast<const char*>(tab) + 1;
    }
    if (!text_field(texts[0], scratch.mount_point, parsed.mount_point) || parsed.mount_point.empty() ||
        !text_field(texts[1], scratch.source, parsed.source) || !text_field(texts[2], scratch.type, parsed.type))
        return false;
    std::uint64_t files = 0, files_free = 0;
    if (!count_field(at, end, parsed.sample.size) || !count_field(at, end, parsed.sample.used) ||
        !count_field(at, end, parsed.sample.avail) || !count_field(at, end, files) ||
        !count_field(at, end, files_free))
        return false;
    return end - at == 1 && (*at == '0' || *at == '1');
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
    TimeCache time;
    ParsedLine parsed{};
    bool unsorted = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++history.lines;
        if (!parse_line(line, parsed, scratch, &time)) {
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

namespace {

// A mount point asked for and its series as the read from the end finds it.
struct TailWanted {
    std::string escaped;                 // as its lines hold it
    HistorySeries series;                // newest first until the read ends
    std::int64_t newest = 0;             // the latest time among its samples
    bool settled = false;                // its series needs nothing further back
    bool young = false;                  // settled at its newest sample: too young to span least_span
};

struct TailReader {
    std::vector<TailWanted> wanted;
    std::size_t open = 0;                // wanted not settled yet
    std::int64_t reach = 0;              // span and slack: how far before its newest a series goes
    // A series whose newest line is older than this cannot span least_span: every line
    // lies at most the slack before the file's first, and none of the series at most
    // the slack after its newest line.
    std::int64_t young_before = std::numeric_limits<std::int64_t>::min();
    // Going back, the entry found after each entry the last time: the order the drives
    // are written in, learnt.
    std::vector<std::size_t> after;
    std::size_t last = SIZE_MAX, guess = 0;  // the entry last found; the one tried first next
    TimeCache time;
    LineScratch scratch;
    ParsedLine parsed{};
};

// The entry of reader.wanted whose escaped mount point starts line at MOUNT_POINT_AT
// and ends at a tab, or wanted.size(). A survey writes its drives in one order, so
// the entry found after the last one found the time before is tried first.
std::size_t entry_of_line(TailReader& reader, std::string_view line) {
    const std::size_t count = reader.wanted.size();
    const auto starts = [line](const std::string& escaped) {
        return line.size() > MOUNT_POINT_AT + escaped.size() && line[MOUNT_POINT_AT + escaped.size()] == '\t' &&
               std::memcmp(line.data() + MOUNT_POINT_AT, escaped.data(), escaped.size()) == 0;
    };
    std::size_t e = reader.guess < count && starts(reader.wanted[reader.guess].escaped) ? reader.guess : count;
    for (std::size_t k = 0; e == count && k < count; ++k)
        if (starts(reader.wanted[k].escaped)) e = k;
    if (e == count) return count;
    if (reader.last < count) reader.after[reader.last] = e;
    reader.last = e;
    reader.guess = reader.after[e];
    return e;
}

void take_line(TailReader& reader, std::string_view line) {
    if (line.size() <= MOUNT_POINT_AT || line.size() > HISTORY_LINE_LIMIT || line[UTC_TEXT_LENGTH] != '\t' ||
        line[UTC_TEXT_LENGTH + 2] != '\t')
        return;
    const std::size_t e = entry_of_line(reader, line);
    if (e == reader.wanted.size()) return;
    TailWanted& w = reader.wanted[e];
    if (w.settled || !parse_line(line, reader.parsed, reader.scratch, &reader.time)) return;
    const ParsedLine& p = reader.parsed;
    HistorySeries& series = w.series;
    if (series.samples.empty()) {
        series.source = p.source;
        series.type = p.type;
        series.letter = p.letter;
        w.newest = p.sample.time;
        if (p.sample.time < reader.young_before) w.settled = w.young = true;
    } else if (p.source != series.source || !size_continues(p.sample.size, series.samples.back().size) ||
               (p.sample.time < w.newest && w.newest - p.sample.time > reader.reach)) {
        // Going back, the series began where the next newer sample changed source or
        // size; or everything before lies outside the span.
        w.settled = true;
    }
    if (w.settled) --reader.open;
    if (w.settled && !w.young) return;
    series.samples.push_back(p.sample);
    w.newest = std::max(w.newest, p.sample.time);
}

// The time of the first history line among the first bytes of source, if one is there:
// a page of them, else a block.
bool first_line_time(const HistorySource& source, std::int64_t& time) {
    if (source.read_at == nullptr) return false;
    for (const std::size_t head : {std::size_t{4096}, HISTORY_BLOCK}) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(source.size, head));
        std::unique_ptr<char[]> bytes(new char[count + 1]);
        if (count == 0 || !source.read_at(source.context, 0, bytes.get(), count)) return false;
        const std::string_view text(bytes.get(), count);
        LineScratch scratch;
        ParsedLine parsed{};
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            // A line the head cuts off is no line yet.
            if (end == std::string_view::npos && count < source.size) break;
            if (end == std::string_view::npos) end = text.size();
            if (parse_line(text.substr(start, end - start), parsed, scratch, nullptr)) {
                time = parsed.sample.time;
                return true;
            }
            start = end + 1;
        }
        if (count == source.size) return false;
    }
    return false;
}

bool read_from_text(const void* context, std::uint64_t at, char* out, std::size_t count) {
    const std::string_view& text = *static_cast<const std::string_view*>(context);
    if (at > text.size() || count > text.size() - at) return false;
    std::memcpy(out, text.data() + at, count);
    return true;
}

bool read_from_file(const void* context, std::uint64_t at, char* out, std::size_t count) {
    const int handle = *static_cast<const int*>(context);
    if (at > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
        !plat::file_seek(handle, static_cast<long>(at)))
        return false;
    while (count > 0) {
        const long n = plat::file_read(handle, out, count);
        if (n <= 0) return false;  // an error, or a file cut short meanwhile
        out += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

HistoryTails empty_tails(std::span<const std::string_view> mount_points) {
    HistoryTails tails;
    tails.series.resize(mount_points.size());
    tails.young.assign(mount_points.size(), false);
    for (std::size_t i = 0; i < mount_points.size(); ++i) tails.series[i].mount_point = mount_points[i];
    return tails;
}

HistoryTails failed_tails(std::span<const std::string_view> mount_points) {
    HistoryTails tails = empty_tails(mount_points);
    tails.read = false;
    return tails;
}

}  // namespace

HistoryTails tail_series(const HistorySource& source, std::span<const std::string_view> mount_points,
                         std::int64_t span, std::int64_t least_span, std::size_t block) {
    HistoryTails tails = empty_tails(mount_points);
    TailReader reader;
    // Spans beyond any time the file can hold (years 0000-9999) need no sum that overflows.
    constexpr std::int64_t LONGEST = std::int64_t{1} << 40;
    span = std::clamp<std::int64_t>(span, 0, LONGEST);
    reader.reach = span + HISTORY_ORDER_SLACK;
    // One entry per distinct mount point; which entry each one asked for reads from.
    std::vector<std::size_t> entry_of(mount_points.size());
    reader.wanted.reserve(mount_points.size());
    for (std::size_t i = 0; i < mount_points.size(); ++i) {
        std::string escaped;
        append_escaped(escaped, mount_points[i]);
        std::size_t e = 0;
        while (e < reader.wanted.size() && reader.wanted[e].escaped != escaped) ++e;
        if (e == reader.wanted.size()) {
            reader.wanted.push_back(TailWanted{escaped, {}, 0, mount_points[i].empty(), false});
            if (!mount_points[i].empty()) ++reader.open;
        }
        entry_of[i] = e;
    }
    reader.after.assign(reader.wanted.size(), 0);
    std::int64_t first_time = 0;
    if (least_span > 0 && reader.open > 0 && first_line_time(source, first_time))
        reader.young_before = first_time - 2 * HISTORY_ORDER_SLACK + std::min(least_span, LONGEST);
    block = std::max<std::size_t>(block, 1);

    // buffer[0, carry) holds the start of the text after position: the part of a line
    // whose beginning lies further back. A line found longer than the limit is damaged
    // and not kept: its part in the next block back is passed over. The blocks grow
    // from a few lines' worth, as most reads end within the last survey or two.
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0, carry = 0, next = std::min<std::size_t>(block, 4096);
    bool passing_over = false;
    std::uint64_t position = source.size;
    while (reader.open > 0 && position > 0) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(next, position));
        next = std::min(block, 2 * next);
        if (count + carry > capacity) {
            const std::size_t grown = std::max(count + carry, 2 * capacity);
            std::unique_ptr<char[]> larger(new char[grown]);
            if (carry != 0) std::memcpy(larger.get(), buffer.get(), carry);
            buffer = std::move(larger);
            capacity = grown;
        }
        std::memmove(buffer.get() + count, buffer.get(), carry);
        position -= count;
        if (source.read_at == nullptr || !source.read_at(source.context, position, buffer.get(), count))
            return failed_tails(mount_points);
        tails.bytes_read += count;
        std::size_t end = count + carry;
        for (;;) {
            const void* newline = end == 0 ? nullptr : memrchr(buffer.get(), '\n', end);
            if (newline == nullptr) break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.get());
            if (!passing_over) take_line(reader, std::string_view(buffer.get() + at + 1, end - at - 1));
            passing_over = false;
            end = at;
            if (reader.open == 0) break;
        }
        carry = end;
        if (carry > HISTORY_LINE_LIMIT) {
            carry = 0;
            passing_over = true;
        }
    }
    // The file's first line has no newline before it.
    if (reader.open > 0 && position == 0 && !passing_over)
        take_line(reader, std::string_view(buffer.get(), carry));

    for (TailWanted& w : reader.wanted) {
        std::vector<HistorySample>& samples = w.series.samples;
        std::reverse(samples.begin(), samples.end());
        // Stores of concurrent runs may land a second out of order.
        const auto earlier = [](const HistorySample& a, const HistorySample& b) { return a.time < b.time; };
        if (!std::is_sorted(samples.begin(), samples.end(), earlier))
            std::stable_sort(samples.begin(), samples.end(), earlier);
        if (samples.empty()) continue;
        const std::int64_t oldest = samples.back().time - span;
        samples.erase(samples.begin(),
                      std::find_if(samples.begin(), samples.end(),
                                   [oldest](const HistorySample& s) { return s.time >= oldest; }));
    }
    // The last to ask for an entry takes it; any before gets a copy.
    std::vector<std::size_t> last_of(reader.wanted.size());
    for (std::size_t i = 0; i < mount_points.size(); ++i) last_of[entry_of[i]] = i;
    for (std::size_t i = 0; i < mount_points.size(); ++i) {
        TailWanted& found = reader.wanted[entry_of[i]];
        found.series.mount_point = mount_points[i];
        tails.young[i] = found.young;
        tails.series[i] = last_of[entry_of[i]] == i ? std::move(found.series) : found.series;
    }
    return tails;
}

HistorySeries tail_series(std::string_view text, std::string_view mount_point, std::int64_t span) {
    const HistorySource source{text.size(), read_from_text, &text};
    HistoryTails tails = tail_series(source, std::span<const std::string_view>(&mount_point, 1), span, 0);
    return std::move(tails.series[0]);
}

HistoryTails read_history_tails(const char* path, std::span<const std::string_view> mount_points,
                                std::int64_t span, std::int64_t least_span) {
    const int handle = plat::file_open_read(path);
    if (handle < 0) return empty_tails(mount_points);
    const long size = plat::file_size(handle);
    HistoryTails tails;
    if (size < 0) {
        tails = failed_tails(mount_points);
    } else {
        const HistorySource source{static_cast<std::uint64_t>(size), read_from_file, &handle};
        tails = tail_series(source, mount_points, span, least_span);
    }
    plat::file_close(handle);
    return tails;
}

const HistorySeries* find_series(const History& history, std::string_view mount_point) {
    for (const HistorySeries& series : history.series)
        if (series.mount_point == mount_point) return &series;
    return nullptr;
}

}  // namespace survey
