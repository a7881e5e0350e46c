// Fuzz target: any bytes as the configuration file VOLTALLY.CFG. Reading it never
// crashes or leaves its file open and stores only what each setting can hold; a run
// with /A then draws the summary with those settings and stores its 24 rows.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/settings.h"
#include "shell/config.h"
#include "shell/main_loop.h"
#include "sim_program.h"

namespace {

// The descriptor the next open gets: the same before and after a read that closed
// every file it opened.
int next_descriptor() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(fd);
    return fd;
}

// Only the bits a setting keeps can be set, whatever the file says.
void check_settings() {
    for (const base::SettingKey& entry : base::SETTING_KEYS) {
        const int value = base::setting_value(entry);
        if (entry.store == base::Store::foreground) fuzz::check((value & ~0x0F) == 0, "a foreground beyond 15");
        if (entry.store == base::Store::background) fuzz::check((value & ~0xF0) == 0, "a background with a foreground");
        if (entry.store == base::Store::number)
            fuzz::check(value >= -32768 && value <= 32767, "a number beyond 16 bits");
    }
    fuzz::check(std::memchr(base::settings.companion_name, '\0', sizeof base::settings.companion_name) != nullptr,
                "the companion's name without its end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fresh_pc();
    fuzz::write_file("VOLTALLY.CFG", data, size);

    const int before = next_descriptor();
    shell::read_config_file();
    fuzz::check(next_descriptor() == before, "the configuration file was left open");
    check_settings();

    fuzz::check(fuzz::run_program({"/A"}) == 0, "the unattended run failed");
    fuzz::check_one_screen_stored();
    return 0;
}
