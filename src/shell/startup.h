// Start-up, the command line and the one way out of the program.
#pragma once
#include <cstdint>

namespace shell {

extern int range_start, range_end;          // the drive range, 1..26, start <= end
extern bool unattended_run;                 // /A: survey, store, end
extern int requested_video_class;           // 7 automatic, 3 by /C, 0 by /M
extern char config_extension[4];            // "CFG", or the first three characters of /G
extern char program_dir[4096];              // directory of the program's path, with "/"
extern char identification_line[80];        // 77 characters, drawn on row 24
extern std::uint8_t utilized_highlight, free_highlight;  // totals box figures
extern char main_key_help[];                // the summary's key-help text, made by startup

// Sets range_start / range_end from a text such as C-F; an empty text changes nothing.
void parse_drive_range(const char* text);
// Everything between entry and the first drive read: range, command line, configuration
// file, display, colours, frame, critical-error handler.
void startup(int argc, char** argv);
// Restores the screen state and ends the program with code.
[[noreturn]] void shutdown(int code = 0, const char* message = nullptr);

}  // namespace shell
