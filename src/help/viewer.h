// Context help: the help file read and indexed at start, and the viewer that F1
// opens on the current help context.
#pragma once
#include <cstddef>
#include <cstdint>

#include "help/help_file.h"
#include "help/viewer_keys.h"
#include "windows/window.h"

namespace help {

// The most of a help file that is read; the rest of a larger file is ignored as if
// the file ended there. Far more than 49 sections of 100 full pages need.
constexpr std::size_t MAX_FILE_BYTES = std::size_t{1} << 20;

// The viewer's state between and during its runs.
struct Viewer {
    std::size_t file_size = 0;     // bytes of the help file held in memory
    SectionIndex index;
    int cached_section = -1;       // the section whose pages are indexed; -1 none
    Section section;
    Page page;
    ViewerPosition position;
    bool frame_open = false;
    bool exit = false;
    bool active = false;           // inside show_help: F1 from a wait within it does nothing
    // The frame takes its width from the title line; top and rows follow the section.
    win::window_record frame{.kind = 12, .left = 2, .top = 3, .rows = LINES_PER_PAGE, .colour = 0x104};
    win::window_record text_window{
        .kind = 21, .left = 4, .top = 2, .rows = LINES_PER_PAGE, .colour = 0x104};
};
extern Viewer viewer;

// The help file's bytes as read by open_help_file.
Bytes help_bytes();

// The viewer as at program entry: no file read, both windows closed and laid out afresh.
void reset_help();

// Finds, reads and indexes the help file and sets help_state: 1 when it holds at
// least one section, else 0 with a notice (never in an unattended run). Prepares
// the colours of the help text window.
void open_help_file();

// Room for the help file's path: the program's directory and the installed place.
constexpr std::size_t HELP_PATH_SIZE = 4200;
// Where open_help_file finds the help file: VOLTALLY.HLP (the name in any case) in
// the program's directory, else in ../share/voltally/ from there; false when neither.
bool find_help_file(char* path, std::size_t size);

// The viewer on the current help context; returns at once while help is unavailable.
// Puts back the screen, the key-help row, the help context and the cursor as they were.
void show_help();

// The scroll bar in column x from row y over n rows, for page p (from 0) of pages.
void draw_scroll_bar(int x, int y, int n, int p, int pages);

}  // namespace help
