// The speaker on a terminal: a tone is the terminal's bell, and the waits are real.
#include <cerrno>
#include <time.h>

#include "platform/host/terminal.h"
#include "platform/platform.h"

namespace plat {

void tone_on(int) { host::terminal_bell(); }

// The bell has no length of its own to end.
void tone_off() {}

// A delay is a wait: the screen as it stands goes out first (the critical-error prompt
// shows while its beeps sound).
void delay_ms(int milliseconds) {
    host::flush_screen();
    // The waits pace the bell and the prompt; without a terminal nobody hears or sees
    // them, and an unattended run that meets a drive that is not ready ends at once.
    if (milliseconds <= 0 || !host::terminal_present()) return;
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace plat
