// The run state that the start-up sets and every layer reads: the drive range, the
// unattended flag, the requested display, the program directory, the identification
// line, the totals highlights and the help state.
#pragma once
#include <cstdint>

namespace base {

struct RunState {
    int range_start = 3;                 // the drive range, 1..26, start <= end
    int range_end = 3;
    bool unattended_run = false;         // /A: survey, store, end
    int requested_video_class = 7;       // 7 automatic, 3 by /C, 0 by /M
    char config_extension[4] = "CFG";    // or the first three characters of /G
    char program_dir[4096] = "";         // directory of the program's path, with "/"
    char identification_line[80] =       // 77 characters, drawn on row 24
        "\xb5 VOLTALLY Version x.yy  Drive space survey of this machine                 \xc6";
    std::uint8_t utilized_highlight = 0;  // totals box figures
    std::uint8_t free_highlight = 0;
    int help_state = -1;                 // -1 not opened yet, 0 missing, 1 available
    int help_context = 0;                // the section F1 opens
    bool range_given = false;            // a range came from the command line or F2: it
                                         // no longer follows the drive letters
};
extern RunState run;

// The sections of the help file that F1 opens, by the screen in use.
enum HelpSection : int {
    HELP_SUMMARY = 3,   // the summary screen
    HELP_RANGE = 4,     // the drive range dialog
    HELP_STORE = 5,     // storing the screen
    HELP_EXTENDED = 6,  // the extended drive information window
    HELP_LAUNCH = 7,    // the companion program
    HELP_TREND = 11,    // the trend window (section B)
};

// The section F1 opens next: the low byte of section.
void set_help_context(int section);
// Sets range_start / range_end from a text such as C-F; an empty text changes nothing.
void parse_drive_range(const char* text);
// The run state as at program entry.
void reset_run_state();

}  // namespace base
