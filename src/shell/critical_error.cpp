// The answer to a device that is not ready: a prompt on row 25 with Retry and
// Abort, read straight from the console.
#include "shell/critical_error.h"

#include <cstdint>
#include <cstring>

#include "base/beep.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "windows/key_help.h"
#include "windows/message.h"

namespace shell {

namespace {

constexpr int PROMPT_ROW = 25;
constexpr std::uint8_t PROMPT_ATTR = 0x4F;

char prompt[] = " xxxxxxx NOT READY. \xBA [R]etry \xB3 [A]bort \xB3";
constexpr int PROMPT_LENGTH = sizeof prompt - 1;  // 41

}  // namespace

bool ask_retry(unsigned ax) {
    std::memcpy(prompt, (ax & 0x8000) ? " PRINTER" : "    DISK", 8);
    win::save_help_row();
    screen::put_text(1, PROMPT_ROW, prompt);
    // Which drive to fix: its letter and directory after the prompt, cut to row 25.
    if (!(ax & 0x8000)) {
        const int drive = static_cast<int>(ax & 0xFF) + 1;
        char directory[4096];
        if (plat::drive_directory(drive, directory, sizeof directory)) {
            char which[] = " X: ";
            which[1] = static_cast<char>('A' + drive - 1);
            screen::put_text(PROMPT_LENGTH + 1, PROMPT_ROW, which);
            constexpr int SHOWN = 79 - PROMPT_LENGTH - 4;
            char shown[SHOWN + 1];
            win::shown_path(directory, plat::get_env("HOME"), shown, SHOWN);
            // The name is shown on the bottom row, not in a notice: "~" stands as it is.
            for (char* c = shown; *c != '\0'; ++c)
                if (*c == win::SHOWN_TILDE) *c = '~';
            screen::put_text(PROMPT_LENGTH + 5, PROMPT_ROW, shown);
        }
    }
    // Raw: the prompt is red even on a monochrome display.
    for (int column = 1; column <= 79; ++column) screen::put_attr_raw(column, PROMPT_ROW, PROMPT_ATTR);
    for (int i = 0; i < 2; ++i) {
        base::beep();
        plat::delay_ms(300);
    }
    // Only direct console input is allowed inside the handler; an extended key's
    // scan code stays queued for the next key wait.
    const int answer = plat::read_console_byte() & ~0x20;
    win::restore_help_row();
    return answer != 'A';
}

}  // namespace shell
