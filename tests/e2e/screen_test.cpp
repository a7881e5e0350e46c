// The screen on real terminals: every code page 437 glyph, the colours of each
// class of terminal, line drawing without UTF-8, and the size notice.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/cp437.h"

namespace {

// The summary screen is up once the key-help line offers Exit.
constexpr const char* SUMMARY_READY = "Exit";

struct Summary {
    std::string dir = e2e::temp_dir();
    std::string drive = e2e::temp_dir();
    e2e::Options options;
    explicit Summary(const std::string& term = "xterm-256color", const std::string& config = "") {
        options.term = term;
        options.drives = "C=" + drive;
        options.directory = dir;
        options.program = e2e::link_program(dir);
        if (!config.empty()) e2e::write_file(dir + "/VOLTALLY.CFG", config);
    }
};

std::string key(const std::string& term, const std::string& capability) {
    return e2e::shell_output("tput -T " + term + " " + capability);
}

// The glyph that the terminal must show for a stored byte.
char32_t glyph_of(std::uint8_t byte) { return byte == 0x00 || byte == 0xFF ? U' ' : plat::cp437_to_unicode(byte); }

// Row 1 holds the running clock; its digits are not compared.
bool comparable(int row, std::uint8_t byte, char32_t shown) {
    return !(row == 1 && ((byte >= '0' && byte <= '9') || (shown >= U'0' && shown <= U'9')));
}

// Whether the terminal shows glyph shown where the store holds byte: its glyph, or,
// for a stored blank, the glyph of one of the control bytes the run put on the screen
// (the store writes those as blanks). The control byte shown, if any, goes to
// control.
bool shows(std::uint8_t byte, char32_t shown, const std::vector<std::uint8_t>& controls, int* control = nullptr) {
    if (shown == glyph_of(byte)) return true;
    if (byte != ' ') return false;
    for (std::uint8_t c : controls)
        if (shown == glyph_of(c)) {
            if (control) *control = c;
            return true;
        }
    return false;
}

bool screen_matches_store(const e2e::Terminal& t, const std::string& store,
                          const std::vector<std::uint8_t>& controls) {
    if (store.size() < 24u * 81u) return false;
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= 79; ++column) {
            const auto byte = static_cast<std::uint8_t>(store[(row - 1) * 81 + (column - 1)]);
            const char32_t shown = t.cell(column, row).ch;
            if (comparable(row, byte, shown) && !shows(byte, shown, controls)) return false;
        }
    }
    return true;
}

// Compares the terminal with the screen text the program stored with F3: every
// stored byte must show as its glyph, a blank that stands for one of the controls as
// the control's glyph. The bytes seen on the screen are marked in seen.
void expect_screen_matches_store(e2e::Terminal& t, const std::string& store,
                                 const std::vector<std::uint8_t>& controls, bool seen[256]) {
    ASSERT_GE(store.size(), 24u * 81u);
    t.wait_for([&] { return screen_matches_store(t, store, controls); }, 3000);
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= 79; ++column) {
            const auto byte = static_cast<std::uint8_t>(store[(row - 1) * 81 + (column - 1)]);
            const char32_t shown = t.cell(column, row).ch;
            if (!comparable(row, byte, shown)) continue;
            int control = -1;
            EXPECT_TRUE(shows(byte, shown, controls, &control))
                << "byte " << int(byte) << " at column " << column << ", row " << row << " shows U+"
                << std::hex << static_cast<unsigned>(shown) << std::dec;
            seen[control >= 0 ? control : byte] = true;
        }
    }
}

TEST(Glyphs, EveryByteShowsItsGlyph) {
    // The bar characters of the configuration take any byte; four per run cover
    // all 256, control bytes included.
    bool seen[256] = {};
    for (int first = 0; first < 256; first += 4) {
        std::string config;
        const int keys[4] = {401, 402, 405, 406};
        for (int i = 0; i < 4; ++i) config += std::to_string(keys[i]) + "=" + std::to_string(first + i) + "\r\n";
        Summary s("xterm-256color", config);
        e2e::Terminal t(s.options);
        ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
        t.send(key("xterm-256color", "kf3"));
        ASSERT_TRUE(t.wait_for([&] { return e2e::read_file(s.dir + "/voltally.dat").size() >= 24 * 81; }))
            << "bytes " << first << "..";
        ASSERT_TRUE(t.wait_for([&] { return t.screen().find("appended") != std::string::npos; }));
        t.send("\r");
        ASSERT_TRUE(t.wait_for([&] { return t.screen().find("appended") == std::string::npos; }));
        SCOPED_TRACE("bytes " + std::to_string(first) + ".." + std::to_string(first + 3));
        const std::string store = e2e::read_file(s.dir + "/voltally.dat");
        // The store holds no control byte: each is written as a blank.
        for (int row = 0; row < 24; ++row)
            for (int column = 0; column < 79 && row * 81 + column < int(store.size()); ++column) {
                const auto b = static_cast<std::uint8_t>(store[row * 81 + column]);
                EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "stored control byte " << int(b);
            }
        std::vector<std::uint8_t> controls;
        for (int b = first; b < first + 4; ++b)
            if (b < 0x20 || b == 0x7F) controls.push_back(static_cast<std::uint8_t>(b));
        expect_screen_matches_store(t, store, controls, seen);
        if (HasFailure()) std::cerr << t.screen();
        // A byte from video memory never reaches the terminal as a control character.
        for (char c : t.output()) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n' || b == '\b' || b == 0x07 || b == 0x0F ||
                        b == 0x0E || b == 0x18)
                << "control byte " << int(b) << " sent";
        }
        t.send("\033");
        EXPECT_NE(t.wait_exit(), -1);
        if (HasFailure()) break;
    }
    for (int b = 1; b < 255; ++b) EXPECT_TRUE(seen[b]) << "byte " << b << " never reached the screen";
}

}  // namespace

namespace {

// A terminfo entry for a 16-colour xterm, since the system may not ship one.
std::string sixteen_colour_terminfo() {
    const std::string dir = e2e::temp_dir();
    e2e::write_file(dir + "/xterm-16.src", "xterm-16|xterm with 16 colours,\n\tcolors#16, pairs#256, use=xterm-256color,\n");
    e2e::shell_output("tic -x -o " + dir + " " + dir + "/xterm-16.src 2>&1");
    return dir;
}

struct Expected {
    int column, row;
    const char* what;
    int fg, bg;  // terminal palette indices, -1 = the terminal's default
    bool bold, blink, reverse;
};

struct DisplayClass {
    const char* term;
    std::vector<Expected> cells;
};

void expect_cells(const DisplayClass& display, const std::string& terminfo_dir) {
    SCOPED_TRACE(display.term);
    Summary s(display.term);
    if (!terminfo_dir.empty()) s.options.env.push_back("TERMINFO=" + terminfo_dir);
    e2e::Terminal t(s.options);
    ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
    t.settle(100);
    for (const Expected& e : display.cells) {
        const e2e::Cell c = t.cell(e.column, e.row);
        EXPECT_EQ(c.fg, e.fg) << e.what;
        EXPECT_EQ(c.bg, e.bg) << e.what;
        EXPECT_EQ(c.bold, e.bold) << e.what;
        EXPECT_EQ(c.blink, e.blink) << e.what;
        EXPECT_EQ(c.reverse, e.reverse) << e.what;
        EXPECT_FALSE(c.underline) << e.what;
    }
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

// Cells of the default summary with known attributes: the frame 0Fh, the totals
// box 4Fh (red is PC colour 4, terminal colour 1), the selected-drive line 1Fh
// (blue is PC 1, terminal 4), and the selected drive's letter F0h (bit 7 set).
TEST(Attributes, ManyColours) {
    SKIP_WITHOUT_TERMINFO("xterm-256color");
    if (!e2e::installed("tic")) GTEST_SKIP() << "tic (ncurses) is not installed to build the 16-colour entry";
    const std::vector<Expected> cells = {
        {1, 1, "frame 0Fh", 15, 0, false, false, false},
        {36, 17, "totals 4Fh", 15, 1, false, false, false},
        {5, 22, "selected line 1Fh", 15, 4, false, false, false},
        {34, 6, "selected letter F0h: bright background", 0, 15, false, false, false},
    };
    expect_cells({"xterm-256color", cells}, "");
    expect_cells({"xterm-16", cells}, sixteen_colour_terminfo());
}

TEST(Attributes, EightColours) {
    // Bright foreground as bold, bit 7 as blink. xterm has no EGA answer, so the
    // program clears the blink bits of its colours; TERM=linux answers as EGA.
    SKIP_WITHOUT_TERMINFO("xterm");
    SKIP_WITHOUT_TERMINFO("linux");
    expect_cells({"xterm", {
        {1, 1, "frame 0Fh", 7, 0, true, false, false},
        {36, 17, "totals 4Fh", 7, 1, true, false, false},
        {5, 22, "selected line 1Fh", 7, 4, true, false, false},
        {34, 6, "selected letter F0h", 0, 7, false, true, false},
    }}, "");
    expect_cells({"linux", {
        {1, 1, "frame 0Fh", 7, 0, true, false, false},
        {36, 17, "totals 4Fh", 7, 1, true, false, false},
        {34, 6, "selected letter F0h", 0, 7, false, true, false},
    }}, "");
}

// Every cell of the terminal, row by row.
std::vector<e2e::Cell> snapshot(const e2e::Terminal& t) {
    std::vector<e2e::Cell> cells;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) cells.push_back(t.cell(column, row));
    return cells;
}

// The first cell where two snapshots differ, as "column,row", in colour and attributes
// everywhere and in character outside the clock's digits; empty when there is none.
std::string first_difference(const std::vector<e2e::Cell>& a, const std::vector<e2e::Cell>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const e2e::Cell &x = a[i], &y = b[i];
        const int column = static_cast<int>(i % 80) + 1, row = static_cast<int>(i / 80) + 1;
        const bool digits = row == 1 && x.ch >= U'0' && x.ch <= U'9' && y.ch >= U'0' && y.ch <= U'9';
        if ((x.ch != y.ch && !digits) || x.fg != y.fg || x.bg != y.bg || x.bold != y.bold ||
            x.blink != y.blink || x.reverse != y.reverse || x.underline != y.underline)
            return std::to_string(column) + "," + std::to_string(row);
    }
    return a.size() == b.size() ? "" : "size";
}

// On 8 colours the clock's bright white is bold, and the terminal rests in it between
// ticks: the clock runs, every cell keeps its colours and attributes through the ticks,
// and what an update after them sends leaves the screen as a full repaint draws it.
TEST(Attributes, EightColoursKeepTheirLookThroughClockTicks) {
    SKIP_WITHOUT_TERMINFO("xterm");
    Summary s("xterm");
    e2e::Terminal t(s.options);
    ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
    t.settle(100);
    const std::vector<e2e::Cell> first = snapshot(t);
    const std::string clock = t.row(1).substr(0, 80);
    for (int tick = 0; tick < 2; ++tick) {
        const std::string before = t.row(1);
        ASSERT_TRUE(t.wait_for([&] { return t.row(1) != before; }, 3000)) << "the clock runs";
    }
    t.settle(100);
    EXPECT_NE(t.row(1), clock);
    EXPECT_EQ(first_difference(first, snapshot(t)), "") << "a cell changed with the ticks";
    for (int column = 68; column <= 75; ++column) {
        const e2e::Cell c = t.cell(column, 1);
        EXPECT_TRUE(c.fg == 7 && c.bg == 0 && c.bold) << "clock cell " << column;
    }
    // A sort change after the ticks, then a full repaint of the same screen.
    t.send(key("xterm", "kcuf1"));
    ASSERT_TRUE(t.wait_for([&] { return t.row(25).find("Sort(DR)") == std::string::npos; }, 3000)) << t.screen();
    t.settle(1200);
    const std::vector<e2e::Cell> updated = snapshot(t);
    t.resize(26, 82);
    t.settle(300);
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_row(25, SUMMARY_READY));
    t.settle(300);
    EXPECT_EQ(first_difference(updated, snapshot(t)), "") << "the update after the ticks left a wrong cell";
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

// The first screen of a start goes out in one piece of the program's own, and ncurses
// then holds the same picture of the terminal: the updates after it (a clock tick, a
// selection move) send only what changed, and leave the screen as ncurses's own full
// repaint draws it.
TEST(Screen, TheFirstScreenIsWhatARepaintDraws) {
    struct Case {
        const char* term;
        int rows;
    };
    for (const Case c : {Case{"xterm-256color", 25}, Case{"xterm", 25}, Case{"xterm-256color", 24}}) {
        if (!e2e::terminfo_known(c.term)) continue;
        SCOPED_TRACE(std::string(c.term) + ", " + std::to_string(c.rows) + " rows");
        Summary s(c.term, "3002=0\n");  // no quiet re-reading: the figures stay as they are
        s.options.drives = "C=" + s.drive + ";D=" + e2e::temp_dir() + ";E=" + e2e::temp_dir();
        s.options.rows = c.rows;
        e2e::Terminal t(s.options);
        ASSERT_TRUE(t.wait_row(c.rows, SUMMARY_READY)) << t.screen();
        t.settle(200);
        // Once: ncurses's own first update, had it not known the cells, would send them
        // all again; and the cursor is hidden once.
        EXPECT_LT(t.output().size(), 8000u);
        const std::string hide = key(c.term, "civis");
        ASSERT_FALSE(hide.empty());
        const std::size_t first_hide = t.output().find(hide);
        EXPECT_NE(first_hide, std::string::npos);
        EXPECT_EQ(t.output().find(hide, first_hide + 1), std::string::npos) << "the cursor hidden twice";
        auto cells = [&] {
            std::vector<e2e::Cell> all;
            for (int row = 1; row <= c.rows; ++row)
                for (int column = 1; column <= 80; ++column) all.push_back(t.cell(column, row));
            return all;
        };
        // A clock tick goes out as ncurses's update (or the short path) from what it
        // believes the terminal shows, in the style it believes the terminal is in.
        const std::string clock = t.row(1);
        ASSERT_TRUE(t.wait_for([&] { return t.row(1) != clock; }, 3000)) << "the clock runs";
        t.settle(100);
        const std::vector<e2e::Cell> first = cells();
        // The screen ncurses would draw is the same as the one the start drew.
        t.kill(SIGWINCH);
        t.settle(300);
        EXPECT_EQ(first_difference(first, cells()), "") << "the first screen differs from a repaint";

        t.send(key(c.term, "kcud1"));
        const std::size_t before = t.output().size();
        ASSERT_TRUE(t.wait_for([&] { return first_difference(first, cells()) != ""; }, 3000));
        t.settle(300);
        const std::size_t sent = t.output().size() - before;
        EXPECT_LT(sent, 1000u) << "the move repainted more than it changed";
        const std::vector<e2e::Cell> moved = cells();
        t.kill(SIGWINCH);
        t.settle(300);
        EXPECT_EQ(first_difference(moved, cells()), "") << "the move after the first screen left a wrong cell";
        t.send("\033");
        EXPECT_NE(t.wait_exit(), -1);
    }
}

// Colours the first screen does not use (the help viewer's) show as a full repaint draws
// them when they first appear.
TEST(Attributes, ColoursFirstShownLaterShowRight) {
    for (const char* term : {"xterm-256color", "xterm"}) {
        if (!e2e::terminfo_known(term)) continue;
        SCOPED_TRACE(term);
        Summary s(term, "3002=0\n");  // no quiet re-reading: the figures stay as they are
        e2e::Terminal t(s.options);
        ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
        for (const char* function_key : {"kf1"}) {
            SCOPED_TRACE(function_key);
            const std::vector<e2e::Cell> before = snapshot(t);
            t.send(key(term, function_key));
            ASSERT_TRUE(t.wait_for([&] { return first_difference(before, snapshot(t)) != ""; }, 3000));
            t.settle(300);
            const std::vector<e2e::Cell> shown = snapshot(t);
            t.kill(SIGWINCH);
            t.settle(300);
            EXPECT_EQ(first_difference(shown, snapshot(t)), "") << t.screen();
            t.send("\033");  // back to the summary
            ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
            t.settle(200);
        }
        t.send("\033");
        EXPECT_NE(t.wait_exit(), -1);
    }
}

TEST(Attributes, NoColours) {
    // The terminal reads as monochrome: the program's own monochrome colours, a
    // light background in reverse, intensity bold.
    SKIP_WITHOUT_TERMINFO("vt100");
    expect_cells({"vt100", {
        {1, 1, "frame 0Fh", -1, -1, true, false, false},
        {34, 6, "selected letter 70h", -1, -1, false, false, true},
        {5, 22, "selected line 07h", -1, -1, false, false, false},
    }}, "");
}

// NO_COLOR: the program's monochrome in the terminal's own colours, with no colour set
// anywhere; /C still asks for colours.
TEST(Attributes, NoColorKeepsTheTerminalsOwnColours) {
    Summary s("xterm-256color");
    s.options.env.push_back("NO_COLOR=1");
    e2e::Terminal t(s.options);
    ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
    t.settle(100);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const e2e::Cell c = t.cell(column, row);
            ASSERT_TRUE(c.fg == -1 && c.bg == -1) << "a colour at " << column << "," << row;
        }
    }
    EXPECT_TRUE(t.cell(34, 6).reverse) << "the selected letter";
    EXPECT_TRUE(t.cell(1, 1).bold) << "the frame";
    EXPECT_EQ(t.output().find("\033[38;5;"), std::string::npos);
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);

    Summary coloured("xterm-256color");
    coloured.options.env.push_back("NO_COLOR=1");
    coloured.options.args = {"/C"};
    e2e::Terminal c(coloured.options);
    ASSERT_TRUE(c.wait_row(25, SUMMARY_READY)) << c.screen();
    c.settle(100);
    EXPECT_EQ(c.cell(36, 17).bg, 1) << "the totals box in red";
    c.send("\033");
    EXPECT_NE(c.wait_exit(), -1);
}

// 80 x 24, the size most terminals open at: grid rows 1-23 on terminal rows 1-23, the
// key-help row 25 on row 24; only the identification row is not shown, and the store
// still holds it.
TEST(Screen, TwentyFourRowsShowAllButTheIdentificationRow) {
    Summary s("xterm-256color");
    s.options.rows = 24;
    e2e::Terminal t(s.options);
    ASSERT_TRUE(t.wait_row(24, SUMMARY_READY)) << t.screen();
    ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
    EXPECT_EQ(t.cell(1, 1).ch, U'\u2552');
    EXPECT_EQ(t.screen().find("VOLTALLY Version"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("too small"), std::string::npos) << t.screen();
    t.send(key("xterm-256color", "kf3"));
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("appended") != std::string::npos; })) << t.screen();
    // The countdown stands in column 80 of the key-help row.
    EXPECT_TRUE(t.wait_for([&] { const char32_t c = t.cell(80, 24).ch; return c >= U'1' && c <= U'5'; }))
        << t.row(24);
    const std::string store = e2e::read_file(s.dir + "/voltally.dat");
    ASSERT_EQ(store.size(), 24u * 81u);
    EXPECT_EQ(store.substr(23 * 81 + 3, 21), "VOLTALLY Version 1.32");
    t.send("\r");
    ASSERT_TRUE(t.wait_for([&] { return t.screen().find("appended") == std::string::npos; }));
    // The rows below the notice may come in a later read than the row it stood on.
    const auto rows_match = [&] {
        for (int row = 1; row <= 23; ++row) {
            for (int column = 1; column <= 79; ++column) {
                const auto byte = static_cast<std::uint8_t>(store[(row - 1) * 81 + (column - 1)]);
                const char32_t shown = t.cell(column, row).ch;
                if (comparable(row, byte, shown) && shown != glyph_of(byte)) return false;
            }
        }
        return true;
    };
    t.wait_for(rows_match, 3000);
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= 79; ++column) {
            const auto byte = static_cast<std::uint8_t>(store[(row - 1) * 81 + (column - 1)]);
            const char32_t shown = t.cell(column, row).ch;
            if (comparable(row, byte, shown)) {
                EXPECT_EQ(shown, glyph_of(byte)) << column << "," << row;
            }
        }
    }
    if (HasFailure()) std::cerr << t.screen();
    // One row fewer is too small.
    t.resize(23, 80);
    EXPECT_TRUE(t.wait_row(1, "Terminal too small: 80 x 23")) << t.screen();
    t.resize(24, 80);
    EXPECT_TRUE(t.wait_row(24, SUMMARY_READY)) << t.screen();
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

// The first cell outside the grid standing at (left, top), 0-based, that is not blank in
// the terminal's default colours, as "column,row"; empty when there is none.
std::string margin_fault(const e2e::Terminal& t, int rows, int columns, int left, int top) {
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            if (row > top && row <= top + 25 && column > left && column <= left + 80) continue;
            const e2e::Cell c = t.cell(column, row);
            if (c.ch != U' ' || c.fg != -1 || c.bg != -1)
                return std::to_string(column) + "," + std::to_string(row) + ": U+" + std::to_string(c.ch) +
                       " colours " + std::to_string(c.fg) + "/" + std::to_string(c.bg);
        }
    }
    return "";
}

// A larger terminal shows the grid in its middle, the cells around it blank in the
// terminal's default colours; a resize centres it again.
TEST(Screen, LargerTerminalCentresTheGridAndResizesRecentre) {
    Summary s("xterm-256color");
    s.options.rows = 40;
    s.options.columns = 120;
    e2e::Terminal t(s.options);
    // 40 x 120: 7 rows above, 20 columns to the left.
    ASSERT_TRUE(t.wait_row(32, SUMMARY_READY)) << t.screen();
    ASSERT_TRUE(t.wait_row(29, "DRIVE C")) << t.screen();
    EXPECT_EQ(t.cell(21, 8).ch, U'\u2552');
    EXPECT_EQ(t.row(31).substr(0, 20), std::string(20, ' '));
    EXPECT_NE(t.row(31).find("VOLTALLY Version 1.32"), std::string::npos) << t.row(31);
    t.wait_for([&] { return margin_fault(t, 40, 120, 20, 7).empty(); }, 2000);
    EXPECT_EQ(margin_fault(t, 40, 120, 20, 7), "") << t.screen();
    // The grid keeps its colours: the frame 0Fh, the totals box 4Fh.
    EXPECT_EQ(t.cell(21, 8).fg, 15);
    EXPECT_EQ(t.cell(21, 8).bg, 0);
    EXPECT_EQ(t.cell(56, 24).bg, 1);
    t.resize(30, 100);  // 2 rows above, 10 columns to the left
    ASSERT_TRUE(t.wait_for([&] { return t.cell(11, 3).ch == U'\u2552'; })) << t.screen();
    EXPECT_TRUE(t.wait_row(27, SUMMARY_READY)) << t.screen();
    t.wait_for([&] { return margin_fault(t, 30, 100, 10, 2).empty(); }, 2000);
    EXPECT_EQ(margin_fault(t, 30, 100, 10, 2), "") << t.screen();
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_for([&] { return t.cell(1, 1).ch == U'\u2552'; })) << t.screen();
    EXPECT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
    EXPECT_EQ(t.cell(1, 1).fg, 15);
    EXPECT_EQ(t.cell(1, 1).bg, 0);
    EXPECT_EQ(t.cell(36, 17).bg, 1);
    // One column more is a margin of one column.
    t.resize(25, 81);
    ASSERT_TRUE(t.wait_for([&] { return t.cell(81, 1).bg == -1; })) << t.screen();
    // The terminal shows the new column at once; the program's redraw after it may still
    // be on its way: wait for the whole of the final state.
    t.wait_for([&] { return margin_fault(t, 25, 81, 0, 0).empty() && t.cell(1, 1).bg == 0; }, 2000);
    EXPECT_EQ(margin_fault(t, 25, 81, 0, 0), "");
    EXPECT_EQ(t.cell(1, 1).bg, 0);
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

// The mouse maps through where the grid stands: on 120 x 40 a move of the pointer by
// one cell is one arrow key, and a click in the margin is still a click.
TEST(Screen, MouseOnACentredGrid) {
    Summary s("xterm-256color", "4007=1\r\n");
    s.options.drives += ";D=" + e2e::temp_dir();
    s.options.rows = 40;
    s.options.columns = 120;
    e2e::Terminal t(s.options);
    ASSERT_TRUE(t.wait_row(29, "DRIVE C")) << t.screen();
    t.send("\033[<35;60;20M");  // places the pointer
    t.settle(100);
    t.send("\033[<35;60;21M");  // one cell down: Down
    EXPECT_TRUE(t.wait_row(29, "DRIVE D")) << t.row(29);
    t.send("\033[<35;60;20M");
    EXPECT_TRUE(t.wait_row(29, "DRIVE C")) << t.row(29);
    t.send("\033[<2;1;1M\033[<2;1;1m");  // right: Esc
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Glyphs, LineDrawingWithoutUtf8) {
    Summary s("xterm-256color");
    s.options.locale = "C";
    e2e::Terminal t(s.options);
    ASSERT_TRUE(t.wait_row(24, "VOLTALLY")) << t.screen();
    t.settle(100);
    // Double lines come through the line-drawing set as single ones; what has no
    // stand-in shows as "?".
    EXPECT_EQ(t.cell(1, 1).ch, U'\u250C') << t.screen();  // the frame's ╒
    EXPECT_EQ(t.cell(79, 1).ch, U'\u2510');
    EXPECT_EQ(t.cell(1, 2).ch, U'\u2502');
    EXPECT_EQ(t.cell(2, 1).ch, U'?');                      // ■ has no stand-in
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const char32_t c = t.cell(column, row).ch;
            EXPECT_TRUE(c < 0x7F || (c >= 0x2500 && c <= 0x259F) || c == U'\u00B7' || c == U'\u00B0' ||
                        c == U'\u2190' || c == U'\u2192' || c == U'\u2191' || c == U'\u2193' || c == U'\u25C6')
                << "U+" << std::hex << int(c) << " at " << std::dec << column << "," << row;
        }
    }
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

TEST(Screen, TooSmallNoticeAndRecovery) {
    Summary s("xterm-256color");
    e2e::Terminal t(s.options);
    ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
    t.resize(20, 70);
    ASSERT_TRUE(t.wait_row(1, "70 x 20")) << t.screen();
    EXPECT_NE(t.row(1).find("VOLTALLY needs 80 x 24"), std::string::npos) << t.row(1);
    // Keys typed while the notice shows are not acted on: F3 would store the screen.
    t.send(key("xterm-256color", "kf3"));
    t.settle(300);
    EXPECT_EQ(t.wait_exit(100), -1);
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_row(25, SUMMARY_READY)) << t.screen();
    EXPECT_TRUE(t.wait_row(24, "VOLTALLY Version 1.32"));
    EXPECT_EQ(t.cell(1, 1).ch, U'\u2552');
    // Nor is the key kept for later: the summary is back and nothing was stored.
    t.settle(300);
    EXPECT_EQ(t.screen().find("appended"), std::string::npos) << "the F3 typed under the notice was acted on";
    EXPECT_EQ(e2e::read_file(s.dir + "/voltally.dat"), "");
    t.send("\033");
    EXPECT_NE(t.wait_exit(), -1);
}

// The same in tmux, the other real terminal: its pane of 80 x 24 (what a 25-row terminal
// leaves once tmux's status line shows) and of 120 x 40.
TEST(Screen, TmuxPanesOfTwentyFourRowsAndLarger) {
    if (!e2e::installed("tmux")) GTEST_SKIP() << "tmux is not installed";
    SKIP_WITHOUT_TERMINFO("tmux-256color");
    struct Case { int columns, rows; std::size_t key_row, corner_column; };
    const Case cases[] = {{80, 24, 24, 1}, {120, 40, 32, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        Summary s("tmux-256color");
        e2e::Tmux session("cd " + s.dir + " && env TERM=tmux-256color LC_ALL=C.UTF-8 VOLTALLY_DRIVES=\"" +
                              s.options.drives + "\" " + s.options.program + "; sleep 10",
                          c.columns, c.rows);
        ASSERT_TRUE(session.wait_for("DRIVE C")) << session.capture();
        ASSERT_TRUE(session.wait_for(SUMMARY_READY)) << session.capture();
        std::vector<std::string> rows;
        const std::string text = session.capture();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            rows.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        ASSERT_GE(rows.size(), c.key_row) << text;
        EXPECT_NE(rows[c.key_row - 1].find(SUMMARY_READY), std::string::npos) << text;
        const std::string corner = "\u2552";  // the frame's top left corner, ╒
        const std::size_t top = c.key_row - 25 + (c.rows == 24 ? 1 : 0);
        EXPECT_EQ(rows[top].find(corner), c.corner_column - 1) << text;
        // The identification row shows only where there is room for all 25 rows.
        EXPECT_EQ(text.find("VOLTALLY Version") != std::string::npos, c.rows >= 25) << text;
        session.keys("Escape");
    }
}

}  // namespace
