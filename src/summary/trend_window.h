// The trend window (F6): a drive's used space over its fitted history, the projection
// to the day it fills, and the fit's figures in three lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"
#include "survey/history.h"
#include "survey/trend.h"
#include "windows/window.h"

namespace summary {

constexpr int TREND_CHART_COLUMNS = 64;  // one per bucket of time
constexpr int TREND_CHART_ROWS = 12;     // each row two levels: a lower half block, a full block
constexpr int TREND_LEVELS = 2 * TREND_CHART_ROWS;

// A drive's trend as gathered from the history: its series' fitted window and the fit.
struct TrendView {
    int drive = 0;                             // 1 = A
    std::string mount_point, type, source;
    bool has_history = false;                  // a current series of the drive's mount point
    std::vector<survey::HistorySample> samples;  // the fit's window of that series
    survey::Trend trend;
};

// The chart of a view, column by column: levels 0..TREND_LEVELS of used / (used + avail),
// -1 for a column without a figure.
struct TrendChart {
    int history[TREND_CHART_COLUMNS];
    int projection[TREND_CHART_COLUMNS];
    std::int64_t start = 0, end = 0;           // UTC seconds at the left and right edges
    int newest_column = -1;                    // the column of the newest sample
    bool reaches_full = false;                 // the projection ends at the fill date
};

// The view of the drive info describes from its series (nullptr: none), when the
// series continues with its source and size (a drive that is not ready keeps it).
TrendView trend_of(const survey::HistorySeries* series, const plat::DriveInfo& info);

// The view of the drive info describes from a parsed history.
TrendView trend_of(const survey::History& history, const plat::DriveInfo& info);

// What F6 reads of the history file: for each drive of a range, the current series of
// the mount point the survey last found it at, read from the file's end only as far
// back as the window shows.
struct TrendHistory {
    bool found = false;                        // a history path was found
    std::string path;
    int first = 0;                             // the drive of the first entry, 1 = A
    std::vector<std::string> mount_points;     // per drive of the range; "" unmapped
    std::vector<survey::HistorySeries> series;  // per drive of the range
};

// The history of the drives first..last (1 = A) in one read from the end of the history
// file (VOLTALLY_HISTORY, else beside the store file); a history that is missing or
// cannot be read has no series.
TrendHistory read_trend_history(int first, int last);

// The view of drive (1 = A) by what the survey last found there. A drive whose mount
// point is not the one read (outside the range, or mapped anew since) has its series
// read now, and kept.
TrendView gather_trend(TrendHistory& history, int drive);

// The --list cell of a fit: "38 days" ("1 day") while filling, "not filling", or "-"
// without enough history.
std::string full_in_cell(const survey::Trend& trend);

// Lays the view out over the chart's columns: the history from the window's first
// sample to its newest, then, while the drive fills, the projection to its fill date,
// or three times the history's span past the newest sample when the fill date lies
// further out.
TrendChart chart_of(const TrendView& view);

// The third text line: "212 surveys since 11-25-26", "1 survey since ...", or
// "No history of this drive yet"; dates as the header clock writes them.
void surveys_text(const TrendView& view, char* out, std::size_t size);

// The second text line: full_in_text, with ", about mm-dd-yy" when filling.
void fill_text(const TrendView& view, char* out, std::size_t size);

// A time as the header clock writes dates: mm-dd-yy of its local day.
void date_text(std::int64_t utc, char out[9]);

// What a key does in the window.
enum class TrendOutcome {
    none,       // nothing changes
    beep,       // no drive further that way
    new_drive,  // the window shows another drive
    close,      // Esc, Enter, or the time-out
};

// The window's state: the drive on show, and the range it steps through.
struct TrendState {
    int drive = 0;
    int first = 0, last = 0;                   // the range, 1 = A
};

// Applies the key pair to state: Left and Right step to the previous or next present
// drive of the range; (0, 0) is the time-out.
TrendOutcome trend_key(TrendState& state, plat::KeyPair key);

// The window's record (kind 12 at column 3, row 2, 19 rows, colour scheme entry 1) and
// what it shows while it is open: the history of the drives read at F6 and the drive's
// view.
struct TrendWindow {
    win::window_record window{.kind = 12, .left = 3, .top = 2, .rows = 19, .colour = 0x101};
    TrendHistory history;
    TrendView view;
    std::string body;
};
extern TrendWindow trend_window;
// Gives the window record its initial contents.
void reset_trend_window();

// Draws view into the open window (its interior, title letter excluded).
void draw_trend(const TrendView& view, const win::window_record& window);

// F6: reads the history file and shows the window for drive, stepping through the
// drives first..last, until it is closed; puts back the summary, the key-help row and
// the help context. A history that cannot be read shows as no history.
void show_trend_window(int drive, int first, int last);

}  // namespace summary
