// The help file that ships with the program: its sections, its index, and pages
// that fit the viewer without a cut.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help/help_file.h"

namespace {

// Binary mode keeps each CR LF as it is in the file. A missing file gives an empty string, not an
// error, which is why the first test asserts that there is something to check.
std::string shipped() {
    std::ifstream in(std::string(VOLTALLY_SOURCE_DIR) + "/data/VOLTALLY.HLP", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pointer and length are passed on, so a zero byte in the text does not end it early.
help::Bytes bytes_of(const std::string& s) {
    return help::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Each line keeps its '\n', so none is empty and line[0] can be read by the callers. A last line
// without '\n' is returned as it stands: substr clips the count that reaches past the end.
std::vector<std::string> physical_lines(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        lines.push_back(file.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

TEST(ShippedHelp, EveryLineIsCrLfAndFitsSeventyThreeColumns) {
    const std::string file = shipped();
    ASSERT_FALSE(file.empty()) << "data/VOLTALLY.HLP is missing";
    int n = 0;
    // A copy of the line, since the line end and the page break are cut off it below.
    for (std::string line : physical_lines(file)) {
        ++n;
        // Has to stop the test: size() - 2 on a shorter line would wrap round to a huge number.
        ASSERT_GE(line.size(), 2u) << "line " << n;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << "line " << n;
        line.resize(line.size() - 2);
        // The page break takes no column on the screen, so 73 characters and a break still fit.
        if (!line.empty() && line.back() == '\x14') line.pop_back();  // the page break
        if (line[0] == '\x0C') continue;                              // a marker line
        EXPECT_LE(line.size(), 73u) << "line " << n << ": " << line;
        // Characters the viewer would not show as they stand.
        EXPECT_EQ(line.find_first_of(std::string("~\r\x0C\x14\xFA\0", 6)), std::string::npos)
            << "line " << n << ": " << line;
    }
}

TEST(ShippedHelp, SectionsZeroToElevenWithTheirTitles) {
    const std::string file = shipped();
    const help::SectionIndex index = help::index_sections(bytes_of(file));
    ASSERT_EQ(index.sections, 12);
    // Twelve sections need thirteen markers: the last one only ends section 11.
    EXPECT_EQ(index.markers, index.sections + 1) << "the file ends with a terminating marker line";
    const char* const titles[] = {"Help index", "About VOLTALLY", "Keys", "The summary screen",
                                  "The drive range", "Storing the screen", "Extended drive information",
                                  "The companion program", "The command line", "The configuration file",
                                  "Drive letters", "The trend"};
    for (int s = 0; s < index.sections; ++s) {
        help::Section section;
        help::load_section(bytes_of(file), index, s, section);
        const std::string title = section.title;
        // The section's title carries a lead-in of 20 characters, "╡ Help Section 3 ═► " on the
        // screen, so the file's own title starts at offset 20. Only its beginning is compared;
        // what follows it is left open.
        EXPECT_EQ(title.substr(20, std::string(titles[s]).size()), titles[s]) << s;
    }
}

// Each page as written ends with the page break or its section within 20 lines, so
// the viewer never cuts a page where the text does not.
TEST(ShippedHelp, NoPageIsTallerThanTwentyLines) {
    int lines_on_page = 0;
    int n = 0;
    for (const std::string& line : physical_lines(shipped())) {
        ++n;
        if (line[0] == '\x0C') {
            // A section starts on a new page, and its marker line is not one of the page's lines.
            lines_on_page = 0;
            continue;
        }
        ++lines_on_page;
        EXPECT_LE(lines_on_page, 20) << "line " << n << ": " << line;
        // The line with the break still counts for the page it ends, so the reset comes after the
        // check.
        if (line.find('\x14') != std::string::npos) lines_on_page = 0;
    }
}

TEST(ShippedHelp, TheIndexNamesEverySectionByItsCharacter) {
    const std::string file = shipped();
    const help::SectionIndex index = help::index_sections(bytes_of(file));
    help::Section section;
    help::load_section(bytes_of(file), index, 0, section);
    std::string text;
    // last_page is the number of the last page, not a count, so it is included.
    for (int p = 0; p <= section.last_page; ++p) {
        help::Page page;
        help::read_page(bytes_of(file), section.page_start[p], page);
        text += page.text;
    }
    for (int s = 1; s < index.sections; ++s) {
        // "~" starts a line in the page text, so the character counts only at the head of an
        // entry: "~  3  " or, for section 10, "~  A  ". The index need not list itself, hence the
        // start at 1.
        const std::string entry = std::string("~  ") + help::section_character(s) + "  ";
        EXPECT_NE(text.find(entry), std::string::npos) << "section " << help::section_character(s);
    }
}

}  // namespace
