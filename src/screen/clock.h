// The live date and clock in the summary title.
#pragma once

namespace screen {

// What the title shows now: the next update writes only the fields that changed.
struct Clock {
    int remembered_second = 0;
    int remembered_minute = 0;
};
extern Clock clock_state;

// The clock as at program entry.
void reset_clock();


// Rewrites the title's seconds when they changed, and date and time with a new minute.
void update_header_clock();
// Rewrites date, time and seconds at once.
void force_header_clock();

}  // namespace screen
