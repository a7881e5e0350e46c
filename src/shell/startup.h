// Start-up, the command line and the one way out of the program.
#pragma once
#include <cstdint>

namespace shell {

extern int range_start, range_end;
extern bool unattended_run;
extern int requested_video_class;
extern char config_extension[4];
extern char program_dir[4096];
extern char identification_line[80];
extern std::uint8_t utilized_highlight, free_highlight;
extern char main_key_help[];

void parse_drive_range(const char* text);
void startup(int argc, char** argv);
[[noreturn]] void shutdown(int code = 0);

}  // namespace shell
