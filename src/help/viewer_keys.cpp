// The help viewer's key table.
#include "help/viewer_keys.h"

#include "platform/key_codes.h"

namespace help {

namespace {

using plat::ASCII_ENTER;
using plat::ASCII_ESC;

// A section past the last one is cut to the last: with last_section 4, both '7' and 'Z' (35) lead
// to 4. Asking for the section already on show keeps its page. After a move, last_page still
// belongs to the old section until the viewer loads the new one.
KeyOutcome go_to_section(ViewerPosition& p, int section) {
    if (section > p.last_section) section = p.last_section;
    if (section == p.section) return KeyOutcome::none;
    p.section = section;
    p.page = 0;
    return KeyOutcome::new_section;
}

// Does no range check: callers pass 0, last_page or a neighbour they have tested against those
// bounds.
KeyOutcome go_to_page(ViewerPosition& p, int page) {
    if (page == p.page) return KeyOutcome::none;
    p.page = page;
    return KeyOutcome::new_page;
}

KeyOutcome ordinary_key(ViewerPosition& p, int ascii) {
    if (ascii == ASCII_ENTER || ascii == ASCII_ESC) return KeyOutcome::close;
    if (ascii >= '0' && ascii <= '9') return go_to_section(p, ascii - '0');
    // Letters carry on from the digits, the reverse of section_character: 'A' is section 10, 'C'
    // is 12.
    if (ascii >= 'A' && ascii <= 'Z') return go_to_section(p, ascii - 'A' + 10);
    if (ascii >= 'a' && ascii <= 'z') return go_to_section(p, ascii - 'a' + 10);
    return KeyOutcome::beep;
}

KeyOutcome extended_key(ViewerPosition& p, int scan) {
    switch (scan) {
    case plat::SCAN_F1: {
        // The index on its first page, wherever the viewer stood.
        const bool moved = p.section != 0 || p.page != 0;
        // Taken before section is cleared, as the outcome tells a change of section from a mere
        // return to page 0.
        const bool new_section = p.section != 0;
        p.section = 0;
        p.page = 0;
        if (!moved) return KeyOutcome::none;
        return new_section ? KeyOutcome::new_section : KeyOutcome::new_page;
    }
    case plat::SCAN_F2: case plat::SCAN_F3: case plat::SCAN_F4: case plat::SCAN_F5:
    case plat::SCAN_F6: case plat::SCAN_F7: case plat::SCAN_F8: case plat::SCAN_F9:
    case plat::SCAN_F10:
        return KeyOutcome::refuse;
    case plat::SCAN_HOME: return go_to_page(p, 0);
    case plat::SCAN_END: return go_to_page(p, p.last_page);
    case plat::SCAN_UP:
    case plat::SCAN_PGUP:
        // At the first page this beeps, whereas Home there quietly changes nothing.
        return p.page > 0 ? go_to_page(p, p.page - 1) : KeyOutcome::beep;
    case plat::SCAN_DOWN:
    case plat::SCAN_PGDN:
        return p.page < p.last_page ? go_to_page(p, p.page + 1) : KeyOutcome::beep;
    case plat::SCAN_CTRL_PGDN:
        return p.section < p.last_section ? go_to_section(p, p.section + 1) : KeyOutcome::beep;
    case plat::SCAN_CTRL_PGUP:
        return p.section > 0 ? go_to_section(p, p.section - 1) : KeyOutcome::beep;
    default: return KeyOutcome::none;
    }
}

}  // namespace

KeyOutcome viewer_key(ViewerPosition& position, int ascii, int scan) {
    // Tested first, because an ascii of 0 otherwise marks an extended key and sends the pair to
    // extended_key.
    if (ascii == 0 && scan == 0) return KeyOutcome::close;
    return ascii != 0 ? ordinary_key(position, ascii) : extended_key(position, scan);
}

}  // namespace help
