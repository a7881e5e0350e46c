// The help viewer's key table: each key from a position, and where it leads.
#include <gtest/gtest.h>

#include "help/viewer_keys.h"
#include "platform/key_codes.h"

namespace {

using help::KeyOutcome;

// Lets a failed comparison print words instead of numbers. The switch has no default, so a value
// outside the enumeration falls through to "?".
const char* name(KeyOutcome o) {
    switch (o) {
    case KeyOutcome::none: return "none";
    case KeyOutcome::beep: return "beep";
    case KeyOutcome::new_page: return "new_page";
    case KeyOutcome::new_section: return "new_section";
    case KeyOutcome::refuse: return "refuse";
    case KeyOutcome::close: return "close";
    }
    return "?";
}

// Each row gives a position, one key and the position expected after it. An outcome that moves
// nothing must leave section and page as they were, so the two last columns repeat the first ones
// there.
TEST(HelpViewerKeys, EveryKeyOfTheTable) {
    struct Case {
        const char* key;
        int ascii, scan;
        int section, page;      // before; the file has sections 0..4, the section pages 0..3
        KeyOutcome outcome;
        int section_after, page_after;
    };
    // An ordinary key has an ascii value and this scan code, an extended key ascii 0 and a scan
    // code. Both zero means that the wait timed out.
    constexpr int S = 0;  // no scan code
    // Two kinds of key lead nowhere. One that asks for the place already shown gives none, such as
    // Home on page 0 or '2' in section 2, which also keeps page 1. One that would step past an end
    // gives beep, such as Up on page 0. A section character beyond the file is no error: '7' with
    // last section 4 shows section 4.
    const Case cases[] = {
        {"Enter", 13, S, 2, 1, KeyOutcome::close, 2, 1},
        {"Esc", 27, S, 2, 1, KeyOutcome::close, 2, 1},
        {"time-out", 0, 0, 2, 1, KeyOutcome::close, 2, 1},
        {"F1 goes to the index", 0, plat::SCAN_F1, 2, 3, KeyOutcome::new_section, 0, 0},
        {"F1 on a later page of the index", 0, plat::SCAN_F1, 0, 2, KeyOutcome::new_page, 0, 0},
        {"F1 on the index's first page", 0, plat::SCAN_F1, 0, 0, KeyOutcome::none, 0, 0},
        {"F2", 0, plat::SCAN_F2, 2, 1, KeyOutcome::refuse, 2, 1},
        {"F5", 0, plat::SCAN_F5, 2, 1, KeyOutcome::refuse, 2, 1},
        {"F10", 0, plat::SCAN_F10, 2, 1, KeyOutcome::refuse, 2, 1},
        {"Home", 0, plat::SCAN_HOME, 2, 2, KeyOutcome::new_page, 2, 0},
        {"Home on page 0", 0, plat::SCAN_HOME, 2, 0, KeyOutcome::none, 2, 0},
        {"Up", 0, plat::SCAN_UP, 2, 2, KeyOutcome::new_page, 2, 1},
        {"PgUp", 0, plat::SCAN_PGUP, 2, 1, KeyOutcome::new_page, 2, 0},
        {"Up on page 0", 0, plat::SCAN_UP, 2, 0, KeyOutcome::beep, 2, 0},
        {"PgUp on page 0", 0, plat::SCAN_PGUP, 2, 0, KeyOutcome::beep, 2, 0},
        {"Down", 0, plat::SCAN_DOWN, 2, 1, KeyOutcome::new_page, 2, 2},
        {"PgDn", 0, plat::SCAN_PGDN, 2, 2, KeyOutcome::new_page, 2, 3},
        {"Down on the last page", 0, plat::SCAN_DOWN, 2, 3, KeyOutcome::beep, 2, 3},
        {"PgDn on the last page", 0, plat::SCAN_PGDN, 2, 3, KeyOutcome::beep, 2, 3},
        {"End", 0, plat::SCAN_END, 2, 1, KeyOutcome::new_page, 2, 3},
        {"End on the last page", 0, plat::SCAN_END, 2, 3, KeyOutcome::none, 2, 3},
        {"Ctrl+PgDn", 0, plat::SCAN_CTRL_PGDN, 2, 1, KeyOutcome::new_section, 3, 0},
        {"Ctrl+PgDn on the last section", 0, plat::SCAN_CTRL_PGDN, 4, 1, KeyOutcome::beep, 4, 1},
        {"Ctrl+PgUp", 0, plat::SCAN_CTRL_PGUP, 2, 1, KeyOutcome::new_section, 1, 0},
        {"Ctrl+PgUp on section 0", 0, plat::SCAN_CTRL_PGUP, 0, 1, KeyOutcome::beep, 0, 1},
        {"digit", '3', S, 2, 1, KeyOutcome::new_section, 3, 0},
        {"digit 0", '0', S, 2, 1, KeyOutcome::new_section, 0, 0},
        {"digit beyond the last section shows the last", '7', S, 2, 1, KeyOutcome::new_section, 4, 0},
        {"digit of the section shown", '2', S, 2, 1, KeyOutcome::none, 2, 1},
        {"a letter beyond the last section", 'A', S, 1, 1, KeyOutcome::new_section, 4, 0},
        {"a small letter", 'z', S, 1, 1, KeyOutcome::new_section, 4, 0},
        {"other ordinary key", '!', S, 2, 1, KeyOutcome::beep, 2, 1},
        {"space", ' ', S, 2, 1, KeyOutcome::beep, 2, 1},
        {"character 0x80", 0x80, S, 2, 1, KeyOutcome::beep, 2, 1},
        {"other extended key: Left", 0, plat::SCAN_LEFT, 2, 1, KeyOutcome::none, 2, 1},
        {"other extended key: F11", 0, plat::SCAN_F11, 2, 1, KeyOutcome::none, 2, 1},
        {"other extended key: Ctrl+Home", 0, plat::SCAN_CTRL_HOME, 2, 1, KeyOutcome::none, 2, 1},
    };
    for (const Case& c : cases) {
        help::ViewerPosition p;
        p.section = c.section;
        p.page = c.page;
        // The limits are the same for each row. last_page belongs to the section being left, so a
        // jump to another section can only start on page 0.
        p.last_section = 4;
        p.last_page = 3;
        // viewer_key moves the position it is given, so the outcome and the changed p are both
        // checked.
        const KeyOutcome outcome = help::viewer_key(p, c.ascii, c.scan);
        EXPECT_STREQ(name(outcome), name(c.outcome)) << c.key;
        EXPECT_EQ(p.section, c.section_after) << c.key;
        EXPECT_EQ(p.page, c.page_after) << c.key;
    }
}

// Letters carry on from the digits without regard to case: 'A' is 10, 'K' is 10 + 10 = 20 and 'Z'
// is 10 + 25 = 35, the highest section one key can name.
TEST(HelpViewerKeys, LettersNameSectionsTenAndOnWhenTheFileHasThem) {
    struct Case { int key; int section; };
    const Case cases[] = {{'A', 10}, {'a', 10}, {'K', 20}, {'Z', 35}, {'z', 35}, {'9', 9}};
    for (const Case& c : cases) {
        help::ViewerPosition p;
        // Above 35, so that no key here is cut back to the last section and the number checked is
        // the one the key names.
        p.last_section = 48;
        EXPECT_STREQ(name(help::viewer_key(p, c.key, 0)), "new_section") << char(c.key);
        EXPECT_EQ(p.section, c.section) << char(c.key);
    }
}

}  // namespace
