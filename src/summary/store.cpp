// Appends the summary screen's text to the store file, and names the file in the F3
// confirmation and the unattended run's failure message.
#include "summary/store.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/printable.h"
#include "screen/screen.h"
#include "summary/frame.h"
#include "windows/message.h"

namespace summary {

namespace {

constexpr int STORED_ROWS = 24;
constexpr int STORED_COLUMNS = 79;
constexpr std::size_t STORE_SIZE = STORED_ROWS * (STORED_COLUMNS + 2);  // 1,944 bytes

// The byte a cell is stored as: its character, but a control byte (a configured
// screen character such as 10, 13 or 27) as a blank, so that every record stays 24
// lines of 79 characters with CR LF.
char stored_char(std::uint8_t c) { return c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c); }

}  // namespace

void store_file_path(char* path, std::size_t size) {
    char reason[128];
    plat::store_path(path, size, reason, sizeof reason);
}

bool store_screen_data(char* path, std::size_t path_size, char* reason, std::size_t reason_size) {
    draw_identification_line();
    if (!plat::store_path(path, path_size, reason, reason_size)) return false;

    char data[STORE_SIZE];
    char* out = data;
    for (int row = 1; row <= STORED_ROWS; ++row) {
        for (int column = 1; column <= STORED_COLUMNS; ++column)
            *out++ = stored_char(screen::get_char(column, row));
        *out++ = '\r';
        *out++ = '\n';
    }
    // One write of the whole screen, so that concurrent stores never interleave.
    return plat::file_append(path, data, STORE_SIZE, reason, reason_size);
}

void store_confirmation(const char* path, char* text, std::size_t size) {
    char name[SHOWN_NAME_WIDTH + 1];
    win::shown_path(path, plat::get_env("HOME"), name, SHOWN_NAME_WIDTH);
    std::snprintf(text, size, " Screen data appended to %s ~", name);
}

namespace {

// " WHAT not appended to NAME ~ REASON ~", or " WHAT not appended: REASON ~" without a path.
void failure_notice(const char* what, const char* path, const char* reason, char* text, std::size_t size) {
    // A notice line is at most 77 characters: the reason gets a line of its own.
    constexpr int REASON_SHOWN = 75;
    if (path == nullptr || path[0] == '\0') {
        std::snprintf(text, size, " %s not appended: %.48s ~", what, reason);
        return;
    }
    // " Screen data not appended to " and a closing blank leave 47 cells of a line.
    char name[SHOWN_NAME_WIDTH + 1];
    win::shown_path(path, plat::get_env("HOME"), name, SHOWN_NAME_WIDTH - 4);
    std::snprintf(text, size, " %s not appended to %s ~ %.*s ~", what, name, REASON_SHOWN, reason);
}

}  // namespace

void store_failure_notice(const char* path, const char* reason, char* text, std::size_t size) {
    failure_notice("Screen data", path, reason, text, size);
}

void history_failure_notice(const char* path, const char* reason, char* text, std::size_t size) {
    failure_notice("History", path, reason, text, size);
}

void store_failure_message(const char* path, const char* reason, char* out, std::size_t size) {
    if (path == nullptr || path[0] == '\0') {
        std::snprintf(out, size, "voltally: screen data not appended: %s\n", reason);
        return;
    }
    char shown[4 * plat::PRINTABLE_LIMIT + 8];
    std::snprintf(out, size, "voltally: cannot append to %s: %s\n",
                  plat::printable(path, shown, sizeof shown), reason);
}

}  // namespace summary
