// The help viewer: the help file found beside the program and read at start, and a
// framed window that shows a section a page at a time with a page counter and a
// scroll bar, pages and jumps between sections, and puts the screen back.
#include "help/viewer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/beep.h"
#include "base/run_state.h"
#include "input/keyboard.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "screen/clock.h"
#include "screen/screen.h"
#include "windows/key_help.h"
#include "windows/message.h"

namespace help {

Viewer viewer;

namespace {

// Outside the resettable state: a reset must not touch a megabyte it never used.
std::uint8_t file_bytes[MAX_FILE_BYTES];

const char HELP_NAME[] = "VOLTALLY.HLP";
// The installed layout: the program in bin/, its help in share/voltally/.
const char INSTALLED_HELP[] = "../share/voltally/VOLTALLY.HLP";

// "F1-HelpIndex ◄┘/ESC-ExitHelp [1↔9 A↔Z]/[CTRL─Pu/Pd]-Section ↑↓PuPdHomeEnd-Page";
// a section of one page has no page keys.
const char VIEWER_KEY_HELP[] =
    "F1-HelpIndex \x11\xD9/ESC-ExitHelp [1\x1D" "9\xFF" "A\x1DZ]/[CTRL\xC4Pu/Pd]-Section"
    " \x18\x19PuPdHomeEnd-Page";
const char ONE_PAGE_KEY_HELP[] =
    "F1-HelpIndex \x11\xD9/ESC-ExitHelp [1\x1D" "9\xFF" "A\x1DZ]/[CTRL\xC4Pu/Pd]-Section";
const char REFUSAL_KEY_HELP[] =
    "\x10\x10\x10\x10 PROGRAM FUNCTION KEYS NOT ACTIVE IN HELP \xC4\xC4 PRESS ANY KEY TO CONTINUE "
    "\x11\x11\x11\x11";
const char PAGE_COUNTER[] = "\xB5 MORE - PAGE  1/x  \xC6";
constexpr int COUNTER_COLUMN = 54;       // from the frame's left, on its bottom line
constexpr int PAGE_NUMBER_COLUMN = 68;
constexpr int PAGE_TOTAL_COLUMN = 71;
constexpr int TITLE_BAR_CELLS = 71;
constexpr int REFUSAL_SECONDS = 5;

// Frame rows are centred in rows 2 to 23 on the section's tallest page.
constexpr int FIRST_FRAME_ROW = 2;

const char NOT_PRESENT[] = " not present! ~ Help WILL NOT be available. ~";
const char NO_SECTIONS[] = " holds no help sections! ~ Help WILL NOT be available. ~";
constexpr std::size_t NOTICE_LINE_LIMIT = 77;  // the widest line a message box shows
static_assert(sizeof NOT_PRESENT < 64 && sizeof NO_SECTIONS < 64, "room in notice()");

void release(win::window_record& w) {
    std::free(w.save_buffer);
    w.save_buffer = nullptr;
}

// The path a candidate names when a regular file of that name (compared without
// regard to case) is there; FIFOs, devices and directories count as absent.
bool find_regular_file(const char* directory, const char* relative, char* path, std::size_t size) {
    const int n = std::snprintf(path, size, "%s%s", directory, relative);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return false;
    char name[13];
    if (!plat::find_first_file(path, plat::ATTR_READ_ONLY | plat::ATTR_ARCHIVE, name)) return false;
    char* last = std::strrchr(path, '/');
    char* cut = last == nullptr ? path : last + 1;
    const std::size_t room = size - static_cast<std::size_t>(cut - path);
    return std::snprintf(cut, room, "%s", name) < static_cast<int>(room);
}

// Reads the file into file_bytes; false when it cannot be opened or read.
bool read_help_file(const char* path) {
    const int handle = plat::file_open_read(path);
    if (handle < 0) return false;
    std::size_t size = 0;
    bool ok = true;
    while (size < MAX_FILE_BYTES) {
        const long n = plat::file_read(handle, file_bytes + size, MAX_FILE_BYTES - size);
        if (n < 0) ok = false;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    plat::file_close(handle);
    viewer.file_size = ok ? size : 0;
    return ok;
}

// " path" and the rest of the notice, the path shortened from its front to fit.
void notice(const char* path, const char* rest) {
    const std::size_t first_line = static_cast<std::size_t>(std::strchr(rest, '~') - rest);
    const std::size_t room = NOTICE_LINE_LIMIT - 1 - first_line;
    std::size_t length = std::strlen(path);
    char text[NOTICE_LINE_LIMIT + 64];
    std::size_t n = 0;
    text[n++] = ' ';
    if (length > room) {
        std::memcpy(text + n, "...", 3);
        n += 3;
        path += length - (room - 3);
        length = room - 3;
    }
    std::memcpy(text + n, path, length);
    n += length;
    const std::size_t rest_length = std::strlen(rest);
    std::memcpy(text + n, rest, rest_length + 1);
    win::message_box(text);
}

void show_viewer_key_help() {
    win::show_key_help(viewer.section.last_page > 0 ? VIEWER_KEY_HELP : ONE_PAGE_KEY_HELP);
}

void load_current_section() {
    ViewerPosition& p = viewer.position;
    p.last_section = viewer.index.sections - 1;
    if (p.section > p.last_section) p.section = p.last_section;
    if (p.section != viewer.cached_section) {
        viewer.cached_section = p.section;
        load_section(help_bytes(), viewer.index, p.section, viewer.section);
        p.page = 0;
    }
    p.last_page = viewer.section.last_page;
    if (p.page > p.last_page) p.page = p.last_page;
}

int frame_bottom() { return viewer.frame.top + viewer.frame.rows + 1; }

bool open_frame() {
    win::window_record& frame = viewer.frame;
    const int rows = viewer.section.max_lines;
    frame.rows = rows;
    viewer.text_window.rows = rows;
    frame.top = (LINES_PER_PAGE - rows) / 2 + FIRST_FRAME_ROW;
    if (frame.top < FIRST_FRAME_ROW) frame.top = FIRST_FRAME_ROW;
    viewer.text_window.top = frame.top + 1;
    if (win::window_op(win::WIN_OPEN, frame, viewer.section.title, " ~") != 0) return false;
    viewer.frame_open = true;
    if (viewer.section.last_page > 0) {
        screen::put_text(frame.left + COUNTER_COLUMN, frame_bottom(), PAGE_COUNTER);
        char total[16];
        std::snprintf(total, sizeof total, "%-2d", viewer.section.last_page + 1);
        screen::put_text(frame.left + PAGE_TOTAL_COLUMN, frame_bottom(), total);
    }
    return true;
}

void show_page_number() {
    if (viewer.section.last_page == 0) return;
    const int number = viewer.position.page + 1;
    char text[16];
    // Page 100 takes the blank before the number, so that the slash stays where it is;
    // every other number blanks that column again, which page 100 may have left.
    std::snprintf(text, sizeof text, number > 99 ? "%3d" : " %2d", number);
    screen::put_text(viewer.frame.left + PAGE_NUMBER_COLUMN - 1, frame_bottom(), text);
}

// F2 .. F10 are the summary's keys: a notice with a 5-second countdown says so, and
// the key that ends it early is dropped.
void refuse_function_key() {
    base::beep();
    input::save_key_timeout();
    input::set_key_timeout(REFUSAL_SECONDS, 0);
    win::show_key_help(REFUSAL_KEY_HELP);
    // Whatever ends the notice early is dropped.
    static_cast<void>(input::wait_key_timed());
    input::restore_key_timeout();
    show_viewer_key_help();
}

// Shows the current page and takes keys until one changes the page or the section,
// or closes the viewer.
void show_page_and_keys() {
    read_page(help_bytes(), viewer.section.page_start[viewer.position.page], viewer.page);
    win::window_record& text_window = viewer.text_window;
    // A text window that cannot open closes the viewer: trying again would fail again.
    if (win::window_op(win::WIN_OPEN, text_window, "", viewer.page.text) != 0) {
        viewer.exit = true;
        return;
    }
    for (int c = 1; c <= TITLE_BAR_CELLS; ++c)
        screen::put_attr(text_window.left + c, text_window.top - 1,
                      static_cast<std::uint8_t>(text_window.bar_attr));
    const win::window_record& frame = viewer.frame;
    draw_scroll_bar(frame.left + frame.width + 1, frame.top + 1, frame.rows,
                    viewer.position.page, viewer.section.last_page + 1);
    for (bool done = false; !done;) {
        // A time-out reads as (0, 0).
        const plat::KeyPair key = input::wait_key_timed().value_or(plat::KeyPair{});
        switch (viewer_key(viewer.position, key.ascii, key.scan)) {
        case KeyOutcome::none: break;
        case KeyOutcome::beep: base::beep(); break;
        case KeyOutcome::refuse: refuse_function_key(); break;
        case KeyOutcome::new_page:
        case KeyOutcome::new_section: done = true; break;
        case KeyOutcome::close:
            viewer.exit = true;
            done = true;
            break;
        }
    }
    win::window_op(win::WIN_CLOSE, text_window, "", "");
}

}  // namespace

Bytes help_bytes() { return Bytes(file_bytes, viewer.file_size); }

void reset_help() {
    release(viewer.frame);
    release(viewer.text_window);
    viewer = Viewer{};
}

void open_help_file() {
    release(viewer.frame);
    release(viewer.text_window);
    viewer.frame = Viewer{}.frame;
    viewer.text_window = Viewer{}.text_window;
    viewer.file_size = 0;
    viewer.index = SectionIndex{};
    viewer.cached_section = -1;

    char path[sizeof base::run.program_dir + sizeof INSTALLED_HELP];
    const bool found = find_regular_file(base::run.program_dir, HELP_NAME, path, sizeof path) ||
                       find_regular_file(base::run.program_dir, INSTALLED_HELP, path, sizeof path);
    const char* problem = nullptr;
    if (!found || !read_help_file(path)) {
        std::snprintf(path, sizeof path, "%s%s", base::run.program_dir, HELP_NAME);
        problem = NOT_PRESENT;
    } else {
        viewer.index = index_sections(help_bytes());
        if (viewer.index.sections == 0) problem = NO_SECTIONS;
    }
    base::run.help_state = problem == nullptr ? 1 : 0;
    // Set before the notice: F1 in its wait must find help already decided.
    if (problem != nullptr && !base::run.unattended_run) notice(path, problem);

    // Laid out once: later openings keep these colours, with bright text.
    win::window_op(win::WIN_LAYOUT, viewer.text_window, "", "");
    viewer.text_window.text_attr |= 0x08;
}

void show_help() {
    if (viewer.active || base::run.help_state == 0) return;
    if (base::run.help_state == -1) {
        open_help_file();
        if (base::run.help_state != 1) return;
    }
    viewer.active = true;
    const int saved_cursor = screen::video.cursor_kind;
    viewer.exit = false;
    viewer.frame_open = false;
    viewer.cached_section = -1;
    viewer.position = ViewerPosition{};
    viewer.position.section = base::run.help_context;
    win::save_help_row();
    while (!viewer.exit) {
        win::show_key_help(win::BUSY_KEY_HELP);
        load_current_section();
        if (!viewer.frame_open && !open_frame()) break;
        show_viewer_key_help();
        show_page_number();
        show_page_and_keys();
        if (viewer.position.section != viewer.cached_section || viewer.exit) {
            win::window_op(win::WIN_CLOSE, viewer.frame, "", "");
            viewer.frame_open = false;
        }
    }
    // Each opening reads its section afresh.
    viewer.cached_section = -1;
    win::restore_help_row();
    screen::force_header_clock();
    if (screen::video.cursor_kind != saved_cursor) screen::set_cursor_shape(saved_cursor);
    viewer.active = false;
}

void draw_scroll_bar(int x, int y, int n, int p, int pages) {
    if (n < 1 || pages < 1) return;
    if (n == 1) {
        screen::put_char(x, y, 0x04);
        return;
    }
    for (int r = 0; r < n; ++r) screen::put_char(x, y + r, 0xB3);
    int top = n * p / pages;
    if (top > n - 2) top = n - 2;
    double bottom_exact = top + static_cast<double>(n) / pages;
    if (bottom_exact > n - 1) bottom_exact = n - 1;
    int bottom = static_cast<int>(bottom_exact);
    if (bottom < top + 1) bottom = top + 1;
    screen::put_char(x, y + top, 0x1E);
    screen::put_char(x, y + bottom, 0x1F);
    for (int r = y + bottom - 1; r > y + top && screen::get_char(x, r) != 0x1E; --r)
        screen::put_char(x, r, 0xB1);
}

}  // namespace help
