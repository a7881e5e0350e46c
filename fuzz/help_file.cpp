// Fuzz target: any bytes as the help file VOLTALLY.HLP, and the keys of one visit to
// the viewer. Input: the help context, the number of key bytes k (mod 48), k key bytes
// (a byte 0 and the next byte are an extended key), then the file. The section index,
// every section's page table and every page stay inside the file and the tables'
// sizes; the viewer then opens on the context, takes the keys and Esc, and puts the
// screen, the key-help row and the help context back as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/run_state.h"
#include "help/help_file.h"
#include "help/viewer.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "shell/main_loop.h"
#include "sim_program.h"
#include "windows/key_help.h"

namespace {

using fuzz::check;

constexpr int ESC_LIMIT = 400;  // more than any stack of the viewer's waits needs
int escs_sent = 0;

// Whenever the queued keys are used up, Esc: the viewer (or the notice of a file
// without help) must give way to it. Past the limit nothing more comes, and the
// simulated PC reports a wait that never ends.
void press_esc_when_idle() {
    if (sim::keys_left() == 0 && escs_sent < ESC_LIMIT) {
        ++escs_sent;
        sim::push_key(plat::ASCII_ESC);
    }
}

void check_file(help::Bytes file) {
    const help::SectionIndex index = help::index_sections(file);
    check(index.markers >= 0 && index.markers <= help::MAX_MARKERS, "more marker lines than the index has room for");
    check(index.sections >= 0 && index.sections <= help::MAX_SECTIONS, "more sections than the index has room for");
    check(index.sections <= index.markers, "a section without its marker line");
    for (int m = 0; m < index.markers; ++m) {
        check(index.start[m] <= file.size() + 3, "a section starts beyond the file");
        check(m == 0 || index.start[m - 1] < index.start[m], "sections out of file order");
    }
    static help::Section section;
    static help::Page page;
    for (int s = 0; s < index.sections; ++s) {
        help::load_section(file, index, s, section);
        check(std::strlen(section.title) == help::TITLE_LENGTH, "a title line that is not 73 characters");
        check(section.last_page >= 0 && section.last_page < help::MAX_PAGES, "a page count beyond the table");
        check(section.max_lines >= 1 && section.max_lines <= help::LINES_PER_PAGE, "a page taller than 20 lines");
        for (int p = 0; p <= section.last_page; ++p) {
            check(section.page_start[p] <= section.page_start[p + 1], "a page that ends before it starts");
            check(section.page_start[p + 1] <= file.size(), "a page that ends beyond the file");
            help::read_page(file, section.page_start[p], page);
            check(page.lines >= 0 && page.lines <= section.max_lines, "a page taller than its section's tallest");
            const std::size_t length = std::strlen(page.text);
            check(length < sizeof page.text, "page text beyond its buffer");
            int breaks = 0;
            int run = 0;
            for (std::size_t i = 0; i < length; ++i) {
                if (page.text[i] != '~') {
                    check(++run <= help::SHOWN_WIDTH, "a screen line wider than 73 characters");
                    continue;
                }
                ++breaks;
                run = 0;
            }
            check(breaks == (page.lines > 0 ? page.lines : 1), "screen lines and line count disagree");
            check(length > 0 && page.text[length - 1] == '~', "page text without its last line end");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        fuzz::fresh_pc();
        sim::set_clock_step_ms(100);  // the refusal's 5-second countdown runs out
        sim::set_poll_hook(press_esc_when_idle);
        return true;
    }();
    static_cast<void>(ready);
    if (size < 2) return 0;
    const int context = data[0];
    std::size_t key_bytes = data[1] % 48;
    if (key_bytes > size - 2) key_bytes = size - 2;
    const std::uint8_t* keys = data + 2;
    const help::Bytes file(keys + key_bytes, size - 2 - key_bytes);
    check_file(file);

    while (sim::keys_left() != 0) plat::read_console_byte();
    shell::reset_program();
    const std::string dir = sim::temp_dir() + "/";
    std::memcpy(base::run.program_dir, dir.c_str(), dir.size() + 1);
    fuzz::write_file("VOLTALLY.HLP", file.data(), file.size());
    escs_sent = 0;
    // A screen where every cell differs from its neighbours, to see what comes back.
    for (int row = 1; row <= plat::SCREEN_ROWS; ++row)
        for (int column = 1; column <= plat::SCREEN_COLUMNS; ++column)
            screen::put_cell(column, row, static_cast<std::uint8_t>(row * 7 + column),
                          static_cast<std::uint8_t>(row * 80 + column));
    try {
        help::open_help_file();
        if (base::run.help_state != 1) return 0;
        // A 0 always comes with its scan code, as from a keyboard: a last 0 is dropped.
        for (std::size_t i = 0; i < key_bytes; ++i) {
            if (keys[i] != 0) {
                sim::push_key(keys[i]);
            } else if (i + 1 < key_bytes) {
                sim::push_scan(keys[i + 1]);
                ++i;
            }
        }
        base::set_help_context(context);
        const int help_context = base::run.help_context;
        const std::vector<std::uint8_t> before(plat::video_memory(), plat::video_memory() + plat::VIDEO_BYTES);
        help::show_help();
        check(win::saved_help_rows() == 0, "the key-help row was not restored");
        check(base::run.help_context == help_context, "the help context was not put back");
        // Row 1 carries the header clock, which the viewer brings up to date.
        check(std::memcmp(before.data() + 160, plat::video_memory() + 160, plat::VIDEO_BYTES - 160) == 0,
              "the screen under the viewer was not put back");
    } catch (const sim::Starved&) {
        check(false, "the viewer did not give way to Esc");
    }
    return 0;
}
