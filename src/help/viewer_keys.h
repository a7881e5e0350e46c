// The help viewer's keys: what one key does to the section and page on show.
#pragma once

namespace help {

// What the viewer shows, and the bounds of where a key may take it.
struct ViewerPosition {
    int section = 0;        // 0 .. last_section
    int page = 0;           // 0 .. last_page of the section
    int last_section = 0;
    int last_page = 0;
};

enum class KeyOutcome {
    none,            // nothing changes (an extended key without a meaning, a key that stays put)
    beep,            // the key leads nowhere
    new_page,        // page changed within the section
    new_section,     // section changed; page is 0
    refuse,          // F2 .. F10: the refusal notice with its countdown
    close,           // Enter, Esc or the time-out
};

// Applies the key pair (ascii, scan) to position; (0, 0) is the time-out.
KeyOutcome viewer_key(ViewerPosition& position, int ascii, int scan);

}  // namespace help
