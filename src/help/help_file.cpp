// The help file's format: marker lines, title lines, pages cut at 20 lines or the
// page-break byte, lines cut at 73 characters, read 80 bytes at a time.
#include "help/help_file.h"

#include <cstring>

namespace help {

namespace {

// "╡ Help Section x ═►", 53 blanks and "╞": the section character goes to position
// 15 and the section's title from position 20.
const char TITLE_TEMPLATE[] =
    "\xB5 Help Section x \xCD\x10                                                     \xC6";
static_assert(sizeof TITLE_TEMPLATE == TITLE_LENGTH + 1);
constexpr int TITLE_CHARACTER_POSITION = 15;
constexpr int TITLE_BLANK_FIRST = 19, TITLE_BLANK_LAST = 71;
constexpr int TITLE_READ_LIMIT = 52;   // of the marker line's rest; its first byte is not shown

// One read of a physical line: up to 80 bytes, through the line feed if it comes first.
struct Line {
    std::uint8_t bytes[LINE_BYTES];
    int length = 0;
};

std::size_t read_line(Bytes file, std::size_t pos, Line& line) {
    line.length = 0;
    while (pos < file.size() && line.length < LINE_BYTES) {
        const std::uint8_t c = file[pos++];
        line.bytes[line.length++] = c;
        if (c == '\n') break;
    }
    return pos;
}

// The shown part of a line: without its last byte (normally the line feed) when it
// is 1 to 73 bytes long, else its first 73 bytes.
int shown_length(const Line& line) {
    return line.length <= SHOWN_WIDTH ? (line.length > 0 ? line.length - 1 : 0) : SHOWN_WIDTH;
}

bool blank_or_line_end(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x1A;  // 0x1A: DOS end of file
}

// Whether the marker line at index start (its byte 3) is followed by nothing but
// blanks: then it only ends the section before it.
bool only_blanks_after_line(Bytes file, std::size_t start) {
    std::size_t pos = start;
    while (pos < file.size() && file[pos] != '\n') ++pos;
    for (++pos; pos < file.size(); ++pos)
        if (!blank_or_line_end(file[pos])) return false;
    return true;
}

}  // namespace

std::uint8_t shown_byte(std::uint8_t c) {
    switch (c) {
    case PAGE_BREAK:
    case '\r':
    case 0xFA:
    // A NUL would end the page text early: the window object reads it as a string.
    case 0x00: return ' ';
    case '>': return 0x10;
    default: return c;
    }
}

char section_character(int n) {
    return static_cast<char>(n < 10 ? '0' + n : 'A' + (n - 10));
}

SectionIndex index_sections(Bytes file) {
    SectionIndex index;
    std::size_t pos = 0;
    while (pos < file.size() && index.markers < MAX_MARKERS) {
        if (file[pos] == SECTION_MARKER) {
            index.start[index.markers++] = pos + 3;
            pos += 3;
        } else {
            ++pos;
        }
    }
    if (index.markers == MAX_MARKERS)
        index.sections = MAX_SECTIONS;
    else if (index.markers > 0)
        index.sections = only_blanks_after_line(file, index.start[index.markers - 1])
                             ? index.markers - 1
                             : index.markers;
    return index;
}

void read_page(Bytes file, std::size_t start, Page& out) {
    out.lines = 0;
    out.section_end = false;
    std::size_t pos = start < file.size() ? start : file.size();
    char* text = out.text;
    Line line;
    for (;;) {
        if (pos >= file.size()) {
            // No terminating marker line: the file's end ends the section.
            out.section_end = true;
            break;
        }
        const std::size_t line_start = pos;
        pos = read_line(file, pos, line);
        if (line.bytes[0] == SECTION_MARKER) {
            out.section_end = true;
            break;
        }
        bool page_break = false;
        for (int i = 0; i < line.length; ++i)
            if (line.bytes[i] == PAGE_BREAK) page_break = true;
        int length = shown_length(line);
        // Every "~" starts a screen line of its own, and a page holds 20 of them:
        // a line that no longer fits begins the next page, and a single line with
        // more breaks than a page has rows loses what lies beyond its 20th row.
        int rows = 1;
        for (int i = 0; i < length; ++i) {
            if (line.bytes[i] != '~') continue;
            if (rows == LINES_PER_PAGE) {
                length = i;
                break;
            }
            ++rows;
        }
        if (out.lines > 0 && out.lines + rows > LINES_PER_PAGE) {
            pos = line_start;
            break;
        }
        for (int i = 0; i < length; ++i) *text++ = static_cast<char>(shown_byte(line.bytes[i]));
        *text++ = '~';
        out.lines += rows;
        if (page_break || out.lines >= LINES_PER_PAGE) break;
    }
    if (out.lines == 0) *text++ = '~';
    *text = '\0';
    out.end = pos;
}

void load_section(Bytes file, const SectionIndex& index, int section, Section& out) {
    std::memcpy(out.title, TITLE_TEMPLATE, sizeof TITLE_TEMPLATE);
    out.last_page = 0;
    out.max_lines = 1;
    if (section < 0 || section >= index.sections) {
        out.page_start[0] = file.size();
        return;
    }
    out.title[TITLE_CHARACTER_POSITION] = section_character(section);

    Line line;
    const std::size_t start = index.start[section] < file.size() ? index.start[section] : file.size();
    const std::size_t after_title = read_line(file, start, line);
    // The rest of the marker line without its line feed: its first byte is byte 3 of
    // the marker line, which is not shown.
    int length = line.length > 0 ? line.length - 1 : 0;
    if (length > TITLE_READ_LIMIT) length = TITLE_READ_LIMIT;
    for (int i = TITLE_BLANK_FIRST; i <= TITLE_BLANK_LAST; ++i) out.title[i] = ' ';
    for (int i = 1; i < length; ++i)
        out.title[TITLE_TEXT_POSITION + i - 1] = static_cast<char>(shown_byte(line.bytes[i]));

    out.page_start[0] = after_title;
    Page page;
    int max_lines = 0;
    int last_page = MAX_PAGES - 1;
    for (int p = 0; p < MAX_PAGES; ++p) {
        read_page(file, out.page_start[p], page);
        out.page_start[p + 1] = page.end;
        if (page.lines > max_lines) max_lines = page.lines;
        if (page.section_end) {
            last_page = page.lines > 0 ? p : p - 1;
            break;
        }
    }
    // A section without any text line shows as one empty line on one page.
    out.last_page = last_page < 0 ? 0 : last_page;
    out.max_lines = max_lines < 1 ? 1 : max_lines;
}

}  // namespace help
