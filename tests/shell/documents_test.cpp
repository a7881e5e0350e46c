// The shipped documents say what the program does: the manual page's sections in the
// order of man-pages(7), its examples, and the mouse key in each of the three places a
// user looks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(std::string(VOLTALLY_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of the manual page's section from its .SH line to the next one.
std::string section(const std::string& page, const std::string& name) {
    const std::size_t start = page.find(".SH " + name + "\n");
    if (start == std::string::npos) return "";
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ManualPage, SectionsInTheOrderOfManPages) {
    const std::string page = read_text("data/voltally.1");
    ASSERT_FALSE(page.empty());
    const char* const order[] = {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                 "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"};
    std::size_t last = 0;
    for (const char* name : order) {
        const std::size_t at = page.find(".SH " + std::string(name) + "\n");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " out of order";
        last = at;
    }
}

TEST(ManualPage, ExamplesForCronJsonAndHiding) {
    const std::string examples = section(read_text("data/voltally.1"), "EXAMPLES");
    struct Case { const char* what; const char* text; };
    const Case cases[] = {
        {"a crontab line for /A", "* * * * "}, {"a crontab line for /A", "voltally /A"},
        {"--json with jq", "voltally \\-\\-json | jq"}, {"VOLTALLY_HIDE", "VOLTALLY_HIDE='"},
    };
    for (const Case& c : cases) EXPECT_NE(examples.find(c.text), std::string::npos) << c.what;
}

TEST(ManualPage, HelpFormatStatesHowTildeBreaksCount) {
    const std::string format = section(read_text("data/voltally.1"), "HELP FILE");
    EXPECT_NE(format.find("frame of two rows"), std::string::npos) << format;
    EXPECT_NE(format.find("the 20th line begins the next page"), std::string::npos) << format;
}

TEST(Documents, MouseReportsKeyIsDocumentedEverywhere) {
    const std::string help = read_text("data/VOLTALLY.HLP");
    const std::string page = read_text("data/voltally.1");
    const std::string sample = read_text("data/VOLTALLY.CFG");
    EXPECT_NE(help.find("4007"), std::string::npos) << "help text";
    EXPECT_NE(help.find("wheel"), std::string::npos) << "help text";
    EXPECT_NE(page.find("4007"), std::string::npos) << "manual page";
    EXPECT_NE(page.find("wheel"), std::string::npos) << "manual page";
    EXPECT_NE(sample.find("; 4007=0"), std::string::npos) << "sample configuration";
}

// The companion's section says how key 2001 names the program, with a Linux file
// manager, and what Enter does without it.
TEST(Documents, HelpTextOnChoosingTheCompanion) {
    const std::string help = read_text("data/VOLTALLY.HLP");
    const std::size_t start = help.find("\x0C 7 ");
    ASSERT_NE(start, std::string::npos);
    const std::string companion = help.substr(start, help.find("\x0C 8 ") - start);
    EXPECT_NE(companion.find("2001=mc"), std::string::npos);
    EXPECT_NE(companion.find("Midnight Commander"), std::string::npos);
    EXPECT_NE(companion.find("not present"), std::string::npos);
    EXPECT_NE(companion.find("start nothing"), std::string::npos);
}

}  // namespace
