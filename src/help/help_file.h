// The help file's format, read from its bytes in memory: the section index, a
// section's title line and page table, and the text of one page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace help {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t SECTION_MARKER = 0x0C;   // form feed: byte 0 of a marker line
constexpr std::uint8_t PAGE_BREAK = 0x14;       // a line holding it ends its page
constexpr int MAX_MARKERS = 50;                 // later marker lines are ignored
constexpr int MAX_SECTIONS = MAX_MARKERS - 1;
constexpr int MAX_PAGES = 100;                  // later pages of a section are ignored
constexpr int LINES_PER_PAGE = 20;
constexpr int LINE_BYTES = 80;                  // one read of a physical line
constexpr int SHOWN_WIDTH = 73;                 // characters of a line that are shown
constexpr int TITLE_LENGTH = 73;
constexpr int TITLE_TEXT_POSITION = 20;         // where the section's own title starts
constexpr int PAGE_TEXT_SIZE = LINES_PER_PAGE * (SHOWN_WIDTH + 1) + 1;

// Where the sections of a help file start.
struct SectionIndex {
    std::size_t start[MAX_MARKERS] = {};  // per marker line: the position of its byte 3
    int markers = 0;                      // marker lines indexed, at most MAX_MARKERS
    int sections = 0;                     // sections 0 .. sections - 1 hold help
};

// One section: its title line for the frame and where each of its pages starts.
struct Section {
    char title[TITLE_LENGTH + 1] = {};
    std::size_t page_start[MAX_PAGES + 1] = {};  // entry p + 1: where page p ended
    int last_page = 0;                           // at least 0: an empty section has one page
    int max_lines = 1;                           // screen lines of its tallest page, 1 .. 20
};

// One page as the window object takes it: each screen line followed by "~".
struct Page {
    char text[PAGE_TEXT_SIZE] = {};
    int lines = 0;             // screen lines; 0 for a page without text (text is then "~")
    bool section_end = false;  // the reading met the next marker line or the file's end
    std::size_t end = 0;       // where the next page starts
};

// Indexes the marker lines of file. A 0x0C byte anywhere begins a marker line; its
// next two bytes belong to it. The last marker line ends the last section when
// nothing but blanks and line ends follow its own line; otherwise it begins a
// section that the file's end ends. With MAX_MARKERS marker lines the last one
// always ends the sections and the rest of the file is ignored.
SectionIndex index_sections(Bytes file);

// Reads section (0 .. index.sections - 1) of file: its title line and page table.
void load_section(Bytes file, const SectionIndex& index, int section, Section& out);

// Reads the page that starts at position start: up to 20 screen lines, ending early
// after a line that holds PAGE_BREAK, before a line that no longer fits, or at the
// next marker line or the file's end.
void read_page(Bytes file, std::size_t start, Page& out);

// A byte of the help text as it is shown: 0x14, CR, 0xFA and NUL as blanks, '>' as
// the triangle 0x10; every other byte as it stands.
std::uint8_t shown_byte(std::uint8_t c);

// The character that names section n on screen: '0'..'9', then 'A' onwards.
char section_character(int n);

}  // namespace help
