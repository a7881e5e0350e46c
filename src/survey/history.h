// The history file: one tab-separated line per ready drive and store, written beside the
// store file, and read back into each mount point's current series of samples.
//
// Format (UTF-8, LF line ends): a new file starts with HISTORY_HEADER; then per drive and
// store the fields time (UTC, "2026-12-25T05:14:00Z"), letter, mount point, source,
// file-system type, size, used, avail (bytes as df counts them), files, free files
// (f_files, f_ffree) and readonly (0 or 1). A tab, newline or backslash inside a text
// field is written "\t", "\n", "\\".
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace survey {

// The first line of a new history file.
constexpr char HISTORY_HEADER[] =
    "time\tletter\tmount_point\tsource\ttype\tsize\tused\tavail\tfiles\tfiles_free\treadonly\n";

// Room for the history file's path.
constexpr std::size_t HISTORY_PATH_ROOM = 4096 + 8;

// A size that differs from the series' last one by more than this fraction belongs to
// another file system (a grown or replaced volume) and starts a new series.
constexpr double SERIES_SIZE_CHANGE = 0.01;

// The history file's path for a history setting (VOLTALLY_HISTORY; nullptr or "" when
// unset) and the store file's path: the setting outright, else the store path with its
// extension "dat" (any case) replaced by "tsv", or ".tsv" added when it has another
// extension, so that the history never is the store file. Cut to size; false when cut.
bool history_path_for(const char* setting, const char* store_path, char* path, std::size_t size);

// The history file's path from VOLTALLY_HISTORY and the platform's store path. False,
// with the reason, when the store path cannot be found or the path does not fit.
bool history_path(char* path, std::size_t size, char* reason, std::size_t reason_size);

// UTC seconds since 1970 as "2026-12-25T05:14:00Z" (out holds at least 21 bytes; years
// outside 0000-9999 are clamped to its ends).
void format_utc(std::int64_t utc, char* out);
// The inverse of format_utc for exactly that form; false for anything else (a field out
// of range included).
bool parse_utc(std::string_view text, std::int64_t& utc);

// Appends text to out with tab, newline and backslash written as "\t", "\n", "\\".
void append_escaped(std::string& out, std::string_view text);

// Appends one history line (with its LF) for drive letter at time utc to out: the
// directory's mount point, source and type, and its figures. The figures are the
// caller's to have checked (a ready drive).
void append_history_line(std::string& out, std::int64_t utc, char letter, const plat::DriveInfo& info);

// The lines for the drives first..last (1 = A) that the last survey found ready, at
// time utc, appended to out.
void history_lines(int first, int last, std::int64_t utc, std::string& out);

// Appends the lines of history_lines at the platform's time to the history file in one
// append (a new file gets HISTORY_HEADER first): VOLTALLY_HISTORY, else the file beside
// store_path, the store file just written (history_path_for).
// path gets the file written to or tried. True without writing when no drive is
// ready. False, with the reason, when the file cannot be written; the store file is
// never written instead.
bool append_history(int first, int last, const char* store_path, char* path, std::size_t path_size,
                    char* reason, std::size_t reason_size);

// One survey of a drive, as the fit needs it.
struct HistorySample {
    std::int64_t  time;                  // UTC seconds
    std::uint64_t size, used, avail;     // bytes
};

// A drive's current series: the lines of its mount point since the last change of
// source or of size by more than SERIES_SIZE_CHANGE, in time order.
struct HistorySeries {
    std::string mount_point, source, type;
    char letter = 0;                     // the letter of the newest line
    std::vector<HistorySample> samples;
};

// The longest line a history holds; a longer one is damaged. A written line stays far
// below it: its texts are those of a drive record, each escape two bytes.
constexpr std::size_t HISTORY_LINE_LIMIT = 1 << 16;

// What a history file holds: one current series per mount point, in the order the
// mount points first appear.
struct History {
    std::vector<HistorySeries> series;
    std::size_t lines = 0;               // lines read, the header included
    std::size_t skipped = 0;             // lines that were not history lines (header excluded)
};

// Reads the text of a history file. A damaged line (wrong field count, a bad number,
// time or escape, a letter outside A-Z, longer than HISTORY_LINE_LIMIT) is counted and
// skipped; a last line without its LF is taken when it is whole otherwise.
History parse_history(std::string_view text);

// How far a line may stand out of time order (older in time than a line written before
// it) and a read from the end still find what the whole file gives. Stores of
// concurrent runs land seconds apart; a clock set back by more than this can leave
// samples further back in the file than a read from the end looks.
constexpr std::int64_t HISTORY_ORDER_SLACK = 3600;

// The bytes a read from the end takes: size in all; read_at puts the count bytes from
// position at into out, false when they cannot be read.
struct HistorySource {
    std::uint64_t size = 0;
    bool (*read_at)(const void* context, std::uint64_t at, char* out, std::size_t count) = nullptr;
    const void* context = nullptr;
};

// The block a read from the end takes at a time.
constexpr std::size_t HISTORY_BLOCK = 1 << 16;

// What a read from the end found: one series per mount point asked for, in that order.
struct HistoryTails {
    std::vector<HistorySeries> series;
    std::vector<bool> young;             // per series: left at its newest sample (see tail_series)
    bool read = true;                    // false: the bytes could not be read (series empty)
    std::uint64_t bytes_read = 0;        // of the source's size, from its end
};

// The current series of each of mount_points, read from the end in blocks and only as
// far back as each needs: span seconds before its newest sample, or its last change of
// source or size. Each is the series parse_history gives for that mount point, cut to
// the span (while the lines stand within HISTORY_ORDER_SLACK of time order); empty
// where the history has none. Its type is that of its newest line. With least_span,
// a series whose newest line lies less than least_span less twice the slack after the
// file's first line, and so cannot span least_span, is young: it holds only its newest
// line's sample, all that a fit needing that span has to know.
HistoryTails tail_series(const HistorySource& source, std::span<const std::string_view> mount_points,
                         std::int64_t span, std::int64_t least_span = 0, std::size_t block = HISTORY_BLOCK);

// The same for one mount point in the text of a history file.
HistorySeries tail_series(std::string_view text, std::string_view mount_point, std::int64_t span);

// The same from the history file at path, which is read only as far back as needed. A
// missing file has no series; a file that cannot be read gives read false.
HistoryTails read_history_tails(const char* path, std::span<const std::string_view> mount_points,
                                std::int64_t span, std::int64_t least_span = 0);

// The bytes of the file at path into text. A missing file is an empty text; false,
// with the reason, when the file exists and cannot be read.
bool read_history_text(const char* path, std::string& text, char* reason, std::size_t reason_size);

// Reads the history file at path into history. A missing file is an empty history;
// false, with the reason, when the file exists and cannot be read.
bool read_history(const char* path, History& history, char* reason, std::size_t reason_size);

// The series of mount point in history, or nullptr.
const HistorySeries* find_series(const History& history, std::string_view mount_point);

// Whether a sample of size and source continues series (the same source, the size
// within SERIES_SIZE_CHANGE of its last sample's); an empty series is continued by
// anything.
bool continues_series(const HistorySeries& series, std::string_view source, std::uint64_t size);

}  // namespace survey
