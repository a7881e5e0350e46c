// Figures that stay live: the summary's wait ends for a quiet re-read of the drives
// every few seconds (configuration key 3002) and at once when the mount table changes;
// F5 surveys again under the busy notice.
#pragma once
#include <cstdint>

#include "platform/key_codes.h"
#include "summary/summary_screen.h"

namespace summary {

struct RefreshState {
    std::int64_t due = 0;      // calendar second of the next quiet re-read; 0 not armed
    bool table_changed = false;  // the mount table changed: the letters have followed it
    long quiet_surveys = 0;    // how many quiet re-reads were made (for the tests)
};
extern RefreshState refresh;

// The live figures as at program entry.
void reset_refresh();

// The summary's wait for a key: the key pair, or input::WAKE_KEY when a quiet re-read
// is due or the mount table changed. Arms the re-read's time on the first wait after one.
plat::KeyPair wait_for_summary_key();

// WAKE_KEY: after a change of the mount table the range follows the letters when none
// was given (C to the last drive); then every drive of the range is read quietly (no
// busy notice, no critical error) and the summary redrawn, which sends only the cells
// that changed.
Reaction refresh_figures(SummaryState& state);

// F5: every drive of the range read again at once under the busy notice.
Reaction survey_again(SummaryState& state);

}  // namespace summary
