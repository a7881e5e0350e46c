// The run state that the start-up sets and every layer reads.
#include "base/run_state.h"

namespace base {

RunState run;

void set_help_context(int section) { run.help_context = section & 0xFF; }

void reset_run_state() { run = RunState{}; }

namespace {

constexpr int LAST_DRIVE = 26;

// A drive letter by the mask the program uses everywhere: bits 5 and 6 cleared,
// so either case, and some digits and punctuation too, name drives 1..26.
int masked_drive(char c) { return static_cast<unsigned char>(c) & 0x9F; }

}  // namespace

void parse_drive_range(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    run.range_given = true;
    bool end_side = false;
    bool has_dash = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '-') {
            end_side = true;
            has_dash = true;
            continue;
        }
        const int m = masked_drive(*c);
        if (m < 1 || m > LAST_DRIVE) continue;
        if (end_side)
            run.range_end = m;
        else
            run.range_start = m;
    }
    if (!has_dash) run.range_end = run.range_start;
    if (run.range_start > run.range_end) run.range_end = run.range_start;
}

}  // namespace base
