// Outside text made safe to echo on a terminal.
#include "platform/printable.h"

#include <cstdio>
#include <cstring>

namespace plat {

const char* printable(const char* text, char* out, std::size_t size) {
    if (size == 0) return out;
    std::size_t used = 0;
    // A piece goes in whole or not at all: half an escape would mislead.
    auto put = [&](const char* piece) {
        const std::size_t length = std::strlen(piece);
        if (used + length + 1 > size) return false;
        std::memcpy(out + used, piece, length);
        used += length;
        return true;
    };
    const char* c = text != nullptr ? text : "";
    for (std::size_t shown = 0; *c != '\0'; ++c, ++shown) {
        if (shown == PRINTABLE_LIMIT) {
            put("...");
            break;
        }
        const auto byte = static_cast<unsigned char>(*c);
        char piece[8];
        if (byte == '\n') {
            std::snprintf(piece, sizeof piece, "\\n");
        } else if (byte == '\t') {
            std::snprintf(piece, sizeof piece, "\\t");
        } else if (byte == 0x1B) {
            std::snprintf(piece, sizeof piece, "\\033");
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02x", byte);
        } else if (byte == '\\') {
            std::snprintf(piece, sizeof piece, "\\\\");
        } else {
            piece[0] = static_cast<char>(byte);
            piece[1] = '\0';
        }
        if (!put(piece)) break;
    }
    out[used] = '\0';
    return out;
}

}  // namespace plat
