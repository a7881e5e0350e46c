// The configuration file: lines of a key number, "=" and a value, stored into the
// settings by key.
#include "shell/config.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/run_state.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "shell/launch.h"

namespace shell {

namespace {

// A line is read in pieces of at most this many characters, its line end included.
constexpr std::size_t LINE_PIECE = 118;
constexpr int COMPANION_KEY = 2001;
constexpr std::size_t CURRENT_DIR_SIZE = 4096;

// Buffered reading of the raw bytes of a file, a line at a time. The buffer holds a
// configuration file of common size whole, so that it takes one read and the one that
// meets its end.
struct LineReader {
    int handle = -1;
    unsigned char buffer[8192];
    std::size_t used = 0;
    std::size_t next = 0;
    bool at_end = false;
};

// Fills the buffer when it is used up; false at the end of the file. A read error ends
// the file too, so a file that cannot be read is a file without lines.
bool bytes_ready(LineReader& reader) {
    if (reader.next < reader.used) return true;
    if (reader.at_end) return false;
    const long got = plat::file_read(reader.handle, reader.buffer, sizeof reader.buffer);
    reader.next = 0;
    reader.used = got > 0 ? static_cast<std::size_t>(got) : 0;
    reader.at_end = got <= 0;
    return !reader.at_end;
}

// Reads up to LINE_PIECE characters into line, ending after a line feed: a longer
// line comes in pieces. The end of the file is noticed only by a read that meets it,
// so a file ending in a line end gives one empty line more.
void read_piece(LineReader& reader, char (&line)[LINE_PIECE + 1]) {
    std::size_t length = 0;
    while (length < LINE_PIECE && bytes_ready(reader)) {
        const unsigned char* start = reader.buffer + reader.next;
        const std::size_t room = std::min(LINE_PIECE - length, reader.used - reader.next);
        const void* line_feed = std::memchr(start, '\n', room);
        const std::size_t taken =
            line_feed != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(line_feed) - start) + 1 : room;
        std::memcpy(line + length, start, taken);
        length += taken;
        reader.next += taken;
        if (line_feed != nullptr) break;
    }
    line[length] = '\0';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number as the run-time library reads it: blanks skipped, an optional
// sign, digits up to the first other character. Only its low 16 bits count, as a
// signed value; they come out the same however far the digits run.
int read_number(const char* text) {
    while (is_blank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::uint32_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        number = number * 10 + static_cast<std::uint32_t>(*text - '0');
    if (negative) number = 0u - number;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xFFFF));
}

void apply_line(char* line) {
    // The line end is taken as CR LF and cut blindly, so a last line without an end
    // loses two characters; a line feed without its carriage return, as every Linux
    // editor writes, counts as the pair.
    const std::size_t length = std::strlen(line);
    const bool bare_line_feed =
        length >= 1 && line[length - 1] == '\n' && (length < 2 || line[length - 2] != '\r');
    if (bare_line_feed)
        line[length - 1] = '\0';
    else if (length <= 2)
        line[0] = '\0';
    else
        line[length - 2] = '\0';

    const char* equals = std::strchr(line, '=');
    const char* value_text = equals != nullptr ? equals + 1 : line + std::strlen(line);
    const int key = read_number(line);
    if (key == 0) return;  // empty lines, comments, anything not starting with a number
    if (*value_text == '\0') return;
    const int value = read_number(value_text);
    // The companion's name is the text after "=" as it stands; the setting keeps
    // its first 12 characters.
    base::apply_setting(key, value, key == COMPANION_KEY ? value_text : nullptr);
}

// Copies length bytes of text to out at used; false when they do not fit with a NUL.
bool put_text(char* out, std::size_t size, std::size_t& used, const char* text, std::size_t length) {
    if (used + length >= size) return false;
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
}

// The user's configuration directory: $XDG_CONFIG_HOME/voltally (by default
// ~/.config/voltally) into directory; false when neither names an absolute directory or
// the name does not fit.
bool user_config_dir(char* directory, std::size_t size) {
    const char* xdg = plat::get_env("XDG_CONFIG_HOME");
    const char* home = plat::get_env("HOME");
    std::size_t used = 0;
    directory[0] = '\0';
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    if (xdg != nullptr && xdg[0] == '/')
        return put_text(directory, size, used, xdg, std::strlen(xdg)) &&
               put_text(directory, size, used, "/voltally", 9);
    if (home != nullptr && home[0] == '/')
        return put_text(directory, size, used, home, std::strlen(home)) &&
               put_text(directory, size, used, "/.config/voltally", 17);
    return false;
}

}  // namespace

void config_file_name(char (&name)[CONFIG_NAME_SIZE]) {
    std::size_t used = 0;
    put_text(name, sizeof name, used, "VOLTALLY.", 9);
    put_text(name, sizeof name, used, base::run.config_extension, std::strlen(base::run.config_extension));
}

Found find_config_file() {
    char name[CONFIG_NAME_SIZE];
    config_file_name(name);
    // After the search list, the user's and then the system's configuration directory.
    char user[CURRENT_DIR_SIZE + 64];
    const char* further[] = {user_config_dir(user, sizeof user) ? user : nullptr, "/etc/voltally"};
    return find_on_search_path_then(name, further, 2);
}

namespace {

// Applies the lines of the open file handle and closes it. Apart from the search: the
// reader's buffer then takes no stack pages in a run that finds no file (every page of
// a large frame is touched when the frame is made).
[[gnu::noinline]] void apply_config_lines(int handle) {
    LineReader reader;
    reader.handle = handle;
    char line[LINE_PIECE + 1];
    while (!reader.at_end) {
        read_piece(reader, line);
        apply_line(line);
    }
    plat::file_close(reader.handle);
}

}  // namespace

void read_config_file() {
    // The search and the opening of what it found are one question.
    plat::hold_looks();
    const Found place = find_config_file();
    const int handle = place.found ? plat::file_open_read(place.path) : -1;
    plat::release_looks();
    if (handle >= 0) apply_config_lines(handle);
}

}  // namespace shell
