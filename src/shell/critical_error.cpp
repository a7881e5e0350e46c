// The answer to a device that is not ready: a prompt on row 25 with Retry and
// Abort, read straight from the console.
#include "shell/critical_error.h"

#include <cstring>

#include "base/beep.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "shell/startup.h"
#include "windows/key_help.h"

namespace shell {

namespace {

constexpr int PROMPT_ROW = 25;
constexpr std::uint8_t PROMPT_ATTR = 0x4F;

char prompt[] = " xxxxxxx NOT READY. \xBA [R]etry \xB3 [A]bort \xB3";

}  // namespace

int device_error_handler(unsigned ax) {
    std::memcpy(prompt, (ax & 0x8000) ? " PRINTER" : "    DISK", 8);
    win::save_help_row();
    win::put_text(1, PROMPT_ROW, prompt);
    // Raw: the prompt is red even on a monochrome display.
    for (int column = 1; column <= 79; ++column) win::put_attr_raw(column, PROMPT_ROW, PROMPT_ATTR);
    for (int i = 0; i < 2; ++i) {
        base::beep();
        plat::delay_ms(300);
    }
    // Only direct console input is allowed inside the handler; an extended key's
    // scan code stays queued for the next key wait.
    const int answer = plat::read_console_byte() & ~0x20;
    win::restore_help_row();
    if (answer == 'A') shutdown();
    return 1;
}

}  // namespace shell
