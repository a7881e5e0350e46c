// Message boxes and the busy notice, all in the one message window above the
// key-help line.
#include "windows/message.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/beep.h"
#include "base/run_state.h"
#include "input/keyboard.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "screen/screen.h"
#include "windows/key_help.h"
#include "windows/window.h"

namespace win {

window_record message_window = MESSAGE_WINDOW;

void reset_messages() {
    // A notice still open gives its save buffer back.
    std::free(message_window.save_buffer);
    message_window = MESSAGE_WINDOW;
}

namespace {

const char MESSAGE_TITLE[] = "\xB4 MESSAGE \xC3";
const char BUSY_NOTICE[] = " Reading Drive . Data ~";
// The busy notice's "." stands at this cell of the one-line message window.
constexpr int NOTICE_LETTER_COLUMN = 18;
constexpr int NOTICE_LETTER_ROW = 21;

constexpr char ELLIPSIS[] = "...";

// The cell that shows code point c in a notice.
char cell_of(char32_t c) {
    if (c == '~') return SHOWN_TILDE;
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    if (c < 0x80) return '?';  // control bytes
    const int b = plat::unicode_to_cp437(c);
    // 0 would end the text, and the stand-in for "~" must stay unambiguous.
    if (b <= 0 || b == static_cast<unsigned char>(SHOWN_TILDE)) return '?';
    return static_cast<char>(b);
}

}  // namespace

int message_open(const char* text) {
    int lines = 0;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '~') ++lines;
    if (lines == 0) {
        text = "?~";
        lines = 1;
    }
    // The bottom frame edge stays on row 22 whatever the number of lines.
    message_window.top = 25 - 4 - lines;
    message_window.rows = lines;
    message_window.colour = 0x104;
    const int result = window_op(WIN_OPEN, message_window, MESSAGE_TITLE, text);
    if (result != 0) return result;
    const window_record& w = message_window;
    for (int row = w.top + w.frame; row < w.top + w.frame + w.rows; ++row)
        for (int column = w.left + w.frame; column < w.left + w.frame + w.width; ++column)
            if (screen::get_char(column, row) == static_cast<std::uint8_t>(SHOWN_TILDE)) screen::put_char(column, row, '~');
    return 0;
}

void shown_path(const char* path, const char* home, char* out, std::size_t width) {
    std::string cells;
    const char* rest = path != nullptr ? path : "";
    std::size_t home_length = home != nullptr ? std::strlen(home) : 0;
    while (home_length > 1 && home[home_length - 1] == '/') --home_length;
    // "/" as the home would turn every path into "~/...": not worth a mark.
    if (home_length > 1 && home[0] == '/' && std::strncmp(rest, home, home_length) == 0 &&
        (rest[home_length] == '/' || rest[home_length] == '\0')) {
        cells += SHOWN_TILDE;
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

int busy_notice_open() { return message_open(BUSY_NOTICE); }

void busy_notice_drive(int drive) {
    screen::put_char(NOTICE_LETTER_COLUMN, NOTICE_LETTER_ROW, static_cast<std::uint8_t>('A' + drive - 1));
}

void message_close() { window_op(WIN_CLOSE, message_window, MESSAGE_TITLE, MESSAGE_TITLE); }

int message_box(const char* text) {
    // An unattended run never waits for a key, so it shows no notice that would.
    if (base::run.unattended_run) return 0;
    base::beep();
    save_help_row();
    show_key_help("");
    message_open(text);
    const plat::KeyPair key = input::get_key();
    int result = key.ascii;
    if (key.ascii == 0) result = key.scan;
    else if (key.ascii == plat::ASCII_ESC) result = 0;
    else if (key.ascii > 90) result = key.ascii - 32;
    message_close();
    restore_help_row();
    return result;
}

}  // namespace win
