// Fuzz target: the one-line input field under any field and any keys. The input gives
// the field (column, row, width, maximum length, restore flag), the starting text and
// then the keys: a byte 0 and the next byte are an extended key, any other byte an
// ordinary key. After every key the text, cursor and scroll stay inside the buffer
// and the field; the end leaves a terminated text, and Esc the starting one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "shell/main_loop.h"
#include "sim_program.h"
#include "windows/line_editor.h"

namespace {

using fuzz::check;

void check_state(const win::line_edit& e) {
    check(e.length >= 0 && e.length <= e.max_length, "text length outside the buffer");
    check(e.cursor >= 0 && e.cursor <= e.length && e.cursor < e.max_length, "cursor outside the text");
    check(e.scroll >= 0 && e.scroll <= e.cursor && e.cursor - e.scroll < e.width, "cursor outside the field");
    check(e.scroll + e.width <= e.max_length, "the field shows past the buffer");
    check(e.text[e.max_length] == '\0', "the buffer lost its terminator");
    static const std::vector<char> fillers(win::EDIT_MAX_LENGTH, static_cast<char>(win::FILLER));
    check(std::memcmp(e.text + e.length, fillers.data(), static_cast<std::size_t>(e.max_length - e.length)) == 0,
          "a free position without its filler");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        fuzz::fresh_pc();
        return true;
    }();
    static_cast<void>(ready);
    if (size < 6) return 0;
    win::field_descriptor field;
    field.column = static_cast<std::int8_t>(data[0]);
    field.row = static_cast<std::int8_t>(data[1]);
    field.width = data[2] % 90;
    field.max_length = data[3] == 255 ? win::EDIT_MAX_LENGTH : data[3] % 100;
    field.attr = 0x1F;
    field.restore = data[4] & 1;
    const std::size_t start_length = data[5] % 40;
    std::size_t at = 6;

    std::vector<char> text(static_cast<std::size_t>(field.max_length) + 1, '\0');
    for (std::size_t i = 0; i < start_length && at < size && i < text.size() - 1; ++i, ++at)
        text[i] = data[at] == 0 ? 'x' : static_cast<char>(data[at]);
    const std::string start(text.data(), strnlen(text.data(), static_cast<std::size_t>(field.max_length)));

    static win::line_edit e;  // 32 KB of starting text: not on the stack
    e = win::line_edit{};
    if (!win::begin_edit(e, field, text.data())) {
        check(field.max_length < 1, "a field that can hold text was refused");
        return 0;
    }
    check_state(e);
    int result = win::EDIT_GOES_ON;
    while (result == win::EDIT_GOES_ON && at < size) {
        int ascii = data[at++];
        int scan = 0;
        if (ascii == 0) {
            if (at == size) break;
            scan = data[at++];
        }
        win::draw_edit(e);
        result = win::edit_key(e, ascii, scan);
        if (result == win::EDIT_GOES_ON) check_state(e);
    }
    if (result == win::EDIT_GOES_ON) result = win::EDIT_ENTER;
    win::end_edit(e, result);
    check(std::strlen(text.data()) == static_cast<std::size_t>(e.length), "the text is not terminated at its end");
    if (result == win::EDIT_ESC) check(start == text.data(), "Esc did not bring the starting text back");
    return 0;
}
