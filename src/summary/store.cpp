// Appends the summary screen's text to the store file beside the program.
#include "summary/store.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "screen/screen.h"
#include "summary/frame.h"

namespace summary {

namespace {

constexpr int STORED_ROWS = 24;
constexpr int STORED_COLUMNS = 79;
constexpr std::size_t STORE_SIZE = STORED_ROWS * (STORED_COLUMNS + 2);  // 1,944 bytes
constexpr std::size_t PATH_ROOM = 4096 + 8;

}  // namespace

void store_file_path(char* path, std::size_t size) {
    if (size == 0) return;
    const char* program = plat::program_path();
    if (program == nullptr) program = "";
    std::snprintf(path, size, "%s", program);

    // The extension is what follows the last dot of the file name itself; a name
    // that starts with its only dot, or has none, has no extension.
    char* name = std::strrchr(path, '/');
    if (char* backslash = std::strrchr(path, '\\'); backslash != nullptr && backslash > name)
        name = backslash;
    name = name == nullptr ? path : name + 1;
    char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name) dot = path + std::strlen(path);
    const std::size_t stem = static_cast<std::size_t>(dot - path);
    if (stem < size) std::snprintf(dot, size - stem, ".dat");
}

bool store_screen_data(char* reason, std::size_t reason_size) {
    draw_identification_line();

    char path[PATH_ROOM];
    store_file_path(path, sizeof path);
    if (path[0] == '\0') {
        std::snprintf(reason, reason_size, "the program's path is unknown");
        return false;
    }

    char data[STORE_SIZE];
    char* out = data;
    for (int row = 1; row <= STORED_ROWS; ++row) {
        for (int column = 1; column <= STORED_COLUMNS; ++column)
            *out++ = static_cast<char>(win::get_char(column, row));
        *out++ = '\r';
        *out++ = '\n';
    }
    // One write of the whole screen, so that concurrent stores never interleave.
    return plat::file_append(path, data, STORE_SIZE, reason, reason_size);
}

}  // namespace summary
