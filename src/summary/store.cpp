// Appends the summary screen's text to the store file, and names the file in the F3
// confirmation and the unattended run's failure message.
#include "summary/store.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437.h"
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
constexpr char ELLIPSIS[] = "...";

// The cell that shows code point c in a notice.
char cell_of(char32_t c) {
    if (c == '~') return win::SHOWN_TILDE;
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    if (c < 0x80) return '?';  // control bytes
    const int b = plat::unicode_to_cp437(c);
    // 0 would end the text, and the stand-in for "~" must stay unambiguous.
    if (b <= 0 || b == static_cast<unsigned char>(win::SHOWN_TILDE)) return '?';
    return static_cast<char>(b);
}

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

void shown_store_name(const char* path, const char* home, char* out, std::size_t width) {
    std::string cells;
    const char* rest = path != nullptr ? path : "";
    std::size_t home_length = home != nullptr ? std::strlen(home) : 0;
    while (home_length > 1 && home[home_length - 1] == '/') --home_length;
    // "/" as the home would turn every path into "~/...": not worth a mark.
    if (home_length > 1 && home[0] == '/' && std::strncmp(rest, home, home_length) == 0 &&
        (rest[home_length] == '/' || rest[home_length] == '\0')) {
        cells += win::SHOWN_TILDE;
        rest += home_length;
    }
    for (std::size_t i = 0, size = std::strlen(rest); i < size;) {
        const plat::Utf8Char c = plat::decode_utf8(rest + i, size - i);
        // A byte that starts no valid sequence is passed alone and shows as "?".
        cells += c.length == 0 ? '?' : cell_of(c.code);
        i += c.length == 0 ? 1 : c.length;
    }
    if (cells.size() > width) {
        const std::size_t keep = width > 3 ? width - 3 : 0;
        cells = std::string(ELLIPSIS, width - keep) + cells.substr(cells.size() - keep);
    }
    std::memcpy(out, cells.c_str(), cells.size() + 1);
}

void store_confirmation(const char* path, char* text, std::size_t size) {
    char name[SHOWN_NAME_WIDTH + 1];
    shown_store_name(path, plat::get_env("HOME"), name, SHOWN_NAME_WIDTH);
    std::snprintf(text, size, " Screen data appended to %s ~", name);
}

void store_failure_notice(const char* path, const char* reason, char* text, std::size_t size) {
    // A notice line is at most 77 characters: the reason gets a line of its own.
    constexpr int REASON_SHOWN = 75;
    if (path == nullptr || path[0] == '\0') {
        std::snprintf(text, size, " Screen data not appended: %.48s ~", reason);
        return;
    }
    // " Screen data not appended to " and a closing blank leave 47 cells of a line.
    char name[SHOWN_NAME_WIDTH + 1];
    shown_store_name(path, plat::get_env("HOME"), name, SHOWN_NAME_WIDTH - 4);
    std::snprintf(text, size, " Screen data not appended to %s ~ %.*s ~", name, REASON_SHOWN, reason);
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
