// The help file's format: marker lines, title lines, page cutting, line cutting and
// the conversions, and files that break the format.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "help/help_file.h"
#include "help_fixture.h"

namespace {

using help_fixture::lines;
using help_fixture::marker;

help::Bytes bytes_of(const std::string& s) {
    return help::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The shown lines of a page, split at the "~" that ends each.
std::vector<std::string> page_lines(const help::Page& page) {
    std::vector<std::string> result;
    std::string current;
    for (const char* p = page.text; *p != '\0'; ++p) {
        if (*p == '~') {
            result.push_back(current);
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    return result;
}

struct Loaded {
    help::SectionIndex index;
    help::Section section;
};

Loaded load(const std::string& file, int section) {
    Loaded l;
    l.index = help::index_sections(bytes_of(file));
    help::load_section(bytes_of(file), l.index, section, l.section);
    return l;
}

std::vector<std::string> page_of(const std::string& file, const help::Section& s, int page) {
    help::Page p;
    help::read_page(bytes_of(file), s.page_start[page], p);
    return page_lines(p);
}

TEST(HelpFile, MarkerLinesGiveOneSectionFewerUnlessTextFollowsTheLast) {
    struct Case { const char* name; std::string file; int markers, sections; };
    std::string fifty_five;
    for (int i = 0; i < 55; ++i) fifty_five += marker(i, "S") + lines(1, "t");
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"text without markers", lines(3, "x"), 0, 0},
        {"one terminating marker only", marker(0, "End"), 1, 0},
        {"one marker with text, no terminator", marker(0, "Index") + lines(2, "i"), 1, 1},
        {"M0 M1 M2", marker(0, "A") + lines(1, "a") + marker(1, "B") + lines(1, "b") + marker(2, "End"), 3, 2},
        {"terminator followed by blank lines and ^Z",
         marker(0, "A") + lines(1, "a") + marker(1, "End") + "\r\n  \r\n\t\x1A", 2, 1},
        {"no terminating marker", marker(0, "A") + lines(1, "a") + marker(1, "B") + lines(1, "b"), 2, 2},
        {"fifty-five markers: the 50th ends the 49th section", fifty_five, 50, 49},
        {"a marker at the file's very end", marker(0, "A") + lines(1, "a") + "\x0C", 2, 1},
        {"form feed inside a line is a marker too", marker(0, "A") + "ab\x0C" "cd\r\n" + marker(1, "End"), 3, 2},
        {"the two bytes after a form feed belong to its marker line", "\x0C\x0C\x0C" + lines(1, "a"), 1, 0},
    };
    for (const Case& c : cases) {
        const help::SectionIndex index = help::index_sections(bytes_of(c.file));
        EXPECT_EQ(index.markers, c.markers) << c.name;
        EXPECT_EQ(index.sections, c.sections) << c.name;
    }
}

TEST(HelpFile, SectionsStopAtTheNextMarkerAndNeverShowTheTerminator) {
    const std::string file = marker(0, "Index") + lines(3, "index ") + marker(1, "Keys") +
                             lines(2, "keys ") + marker(2, "END OF HELP");
    const Loaded first = load(file, 0);
    ASSERT_EQ(first.index.sections, 2);
    EXPECT_EQ(page_of(file, first.section, 0),
              (std::vector<std::string>{"index 1 ", "index 2 ", "index 3 "}));
    const Loaded last = load(file, 1);
    EXPECT_EQ(page_of(file, last.section, 0), (std::vector<std::string>{"keys 1 ", "keys 2 "}));
    EXPECT_EQ(last.section.last_page, 0);
    EXPECT_EQ(std::string(last.section.title).find("END"), std::string::npos);
}

TEST(HelpFile, TitleLineCarriesTheSectionCharacterAndTheTitle) {
    std::string file;
    for (int i = 0; i < 12; ++i) file += marker(i, "Title " + std::to_string(i)) + lines(1, "t");
    file += marker(0, std::string(60, 'L') + ">") + lines(1, "t");
    file += marker(0, "End");
    struct Case { int section; std::string shown; char character; };
    const Case cases[] = {
        {0, "Title 0 ", '0'}, {9, "Title 9 ", '9'}, {10, "Title 10 ", 'A'}, {11, "Title 11 ", 'B'},
        // The rest of the marker line is cut to 52 bytes; its first byte is not shown.
        {12, std::string(51, 'L'), 'C'},
    };
    for (const Case& c : cases) {
        const Loaded l = load(file, c.section);
        const std::string title = l.section.title;
        ASSERT_EQ(title.size(), 73u) << c.section;
        EXPECT_EQ(title.substr(0, 19), std::string("\xB5 Help Section ") + c.character + " \xCD\x10");
        EXPECT_EQ(title.substr(19, 1), " ");
        EXPECT_EQ(title.substr(20, c.shown.size()), c.shown) << c.section;
        EXPECT_EQ(title.substr(20 + c.shown.size(), 52 - c.shown.size()),
                  std::string(52 - c.shown.size(), ' '))
            << c.section;
        EXPECT_EQ(title.back(), '\xC6');
    }
}

TEST(HelpFile, PagesHoldTwentyLinesOrEndAtThePageBreak) {
    struct Case { const char* name; std::string text; std::vector<int> page_lines; };
    const Case cases[] = {
        {"exactly 20 lines: one page", lines(20, "l"), {20}},
        {"21 lines: a second page of one", lines(21, "l"), {20, 1}},
        {"45 lines", lines(45, "l"), {20, 20, 5}},
        {"page break on the third line", lines(2, "a") + "b\x14\r\n" + lines(4, "c"), {3, 4}},
        {"page break on the 20th line ends one page, not two",
         lines(19, "a") + "b\x14\r\n" + lines(1, "c"), {20, 1}},
        {"page break as the last line", lines(2, "a") + "\x14\r\n", {3}},
    };
    for (const Case& c : cases) {
        const std::string file = marker(0, "T") + c.text + marker(1, "End");
        const Loaded l = load(file, 0);
        ASSERT_EQ(l.section.last_page + 1, static_cast<int>(c.page_lines.size())) << c.name;
        int tallest = 0;
        for (std::size_t p = 0; p < c.page_lines.size(); ++p) {
            EXPECT_EQ(page_of(file, l.section, static_cast<int>(p)).size(),
                      static_cast<std::size_t>(c.page_lines[p]))
                << c.name << " page " << p;
            if (c.page_lines[p] > tallest) tallest = c.page_lines[p];
        }
        EXPECT_EQ(l.section.max_lines, tallest) << c.name;
    }
}

TEST(HelpFile, LinesAreCutAt73AndReadEightyBytesAtATime) {
    const std::string a73(73, 'a'), b78(78, 'b'), c79(79, 'c');
    std::string d100;
    for (int i = 0; i < 100; ++i) d100.push_back(static_cast<char>('0' + i % 10));
    struct Case { const char* name; std::string line; std::vector<std::string> shown; };
    const Case cases[] = {
        {"73 characters", a73 + "\r\n", {a73}},
        {"78 characters: 80 bytes with CR LF", b78 + "\r\n", {std::string(73, 'b')}},
        {"79 characters: the lone line feed reads as an empty line", c79 + "\r\n",
         {std::string(73, 'c'), ""}},
        {"100 characters: the remaining 20 follow with the CR as a blank", d100 + "\r\n",
         {d100.substr(0, 73), d100.substr(80) + " "}},
        {"line feed alone ends a line", "abc\n", {"abc"}},
        {"empty line", "\r\n", {" "}},
    };
    for (const Case& c : cases) {
        const std::string file = marker(0, "T") + c.line + marker(1, "End");
        const Loaded l = load(file, 0);
        EXPECT_EQ(page_of(file, l.section, 0), c.shown) << c.name;
    }
}

TEST(HelpFile, ShownCharactersAreConverted) {
    const std::string text = marker(0, "T") + "a>b\x14" "c\xFA" "d\r\n" + std::string("nul\0x\r\n", 7) +
                             "one~two~three\r\n" + marker(1, "End");
    const Loaded l = load(text, 0);
    ASSERT_EQ(l.section.last_page, 1) << "the 0x14 ends the first page after its line";
    EXPECT_EQ(page_of(text, l.section, 0), (std::vector<std::string>{"a\x10" "b c d "}));
    EXPECT_EQ(page_of(text, l.section, 1), (std::vector<std::string>{"nul x ", "one", "two", "three "}));
}

TEST(HelpFile, LineBreaksByTildeCountAsLinesOfThePage) {
    // 19 lines and a line that breaks in two: the broken line starts the next page.
    const std::string file = marker(0, "T") + lines(19, "l") + "a~b\r\n" + marker(1, "End");
    const Loaded l = load(file, 0);
    ASSERT_EQ(l.section.last_page, 1);
    EXPECT_EQ(page_of(file, l.section, 0).size(), 19u);
    EXPECT_EQ(page_of(file, l.section, 1), (std::vector<std::string>{"a", "b "}));

    // One line with more breaks than a page has rows keeps its first 20 rows.
    const std::string many = marker(0, "T") + std::string(30, '~') + "\r\n" + marker(1, "End");
    const Loaded m = load(many, 0);
    EXPECT_EQ(page_of(many, m.section, 0).size(), 20u);
    EXPECT_EQ(m.section.max_lines, 20);
}

TEST(HelpFile, SectionLimits) {
    // More than 100 pages: the rest is ignored.
    const std::string long_file = marker(0, "T") + lines(20 * 105, "l") + marker(1, "End");
    const Loaded l = load(long_file, 0);
    EXPECT_EQ(l.section.last_page, 99);
    EXPECT_EQ(page_of(long_file, l.section, 99).front(), "l1981 ");

    // A section without any text line shows one empty line on one page.
    const std::string empty = marker(0, "Empty") + marker(1, "Next") + lines(1, "n") + marker(2, "End");
    const Loaded e = load(empty, 0);
    EXPECT_EQ(e.section.last_page, 0);
    EXPECT_EQ(e.section.max_lines, 1);
    help::Page page;
    help::read_page(bytes_of(empty), e.section.page_start[0], page);
    EXPECT_STREQ(page.text, "~");
    EXPECT_EQ(page.lines, 0);

    // A section out of range is empty, not a read outside the index.
    const Loaded out = load(empty, 7);
    EXPECT_EQ(out.section.last_page, 0);
}

// Random and truncated files: every section and page reads inside the file and the
// page table, with pages of at most 20 lines of at most 73 characters.
TEST(HelpFile, ArbitraryBytesStayInsideTheirBounds) {
    std::mt19937 random(20261222);
    const std::string good = marker(0, "Index") + lines(45, "i") + marker(1, "Two") + "x>~\x14\r\n" +
                             lines(3, "y") + marker(2, "End");
    std::vector<std::string> files;
    for (std::size_t cut = 0; cut <= good.size(); ++cut) files.push_back(good.substr(0, cut));
    const char alphabet[] = "\x0C\x14\r\n~>\xFA\x00 ab";
    for (int i = 0; i < 300; ++i) {
        std::string f;
        const int size = static_cast<int>(random() % 3000);
        for (int k = 0; k < size; ++k)
            f.push_back(random() % 4 == 0 ? static_cast<char>(random() % 256)
                                          : alphabet[random() % (sizeof alphabet - 1)]);
        files.push_back(f);
    }
    for (std::size_t n = 0; n < files.size(); ++n) {
        const std::string& f = files[n];
        const help::SectionIndex index = help::index_sections(bytes_of(f));
        ASSERT_LE(index.sections, help::MAX_SECTIONS);
        for (int s = 0; s < index.sections; ++s) {
            help::Section section;
            help::load_section(bytes_of(f), index, s, section);
            ASSERT_GE(section.last_page, 0);
            ASSERT_LT(section.last_page, help::MAX_PAGES);
            ASSERT_GE(section.max_lines, 1);
            ASSERT_LE(section.max_lines, help::LINES_PER_PAGE);
            ASSERT_EQ(std::string(section.title).size(), 73u);
            for (int p = 0; p <= section.last_page; ++p) {
                ASSERT_LE(section.page_start[p], f.size()) << "file " << n;
                help::Page page;
                help::read_page(bytes_of(f), section.page_start[p], page);
                const std::vector<std::string> shown = page_lines(page);
                ASSERT_GE(shown.size(), 1u);
                ASSERT_LE(static_cast<int>(shown.size()), section.max_lines) << "file " << n;
                for (const std::string& line : shown) ASSERT_LE(line.size(), 73u) << "file " << n;
            }
        }
    }
}

}  // namespace
