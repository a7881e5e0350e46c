// Outside text made safe to echo on a terminal.
#include "platform/printable.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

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
    const char* const end = c + std::strlen(c);
    for (std::size_t shown = 0; *c != '\0'; ++c, ++shown) {
        if (shown >= PRINTABLE_LIMIT) {
            put("...");
            break;
        }
        const auto byte = static_cast<unsigned char>(*c);
        char piece[8];
        if (byte >= 0x80) {
            // The C1 controls (CSI 0x9B, OSC 0x9D, ...) act in a terminal both as bytes
            // (8-bit mode) and as the code points U+0080-U+009F (UTF-8 mode); any other
            // character of valid UTF-8 stays readable, as do other stray bytes.
            const Utf8Char decoded = decode_utf8(c, static_cast<std::size_t>(end - c));
            if (decoded.length == 0) {
                if (byte <= 0x9F) {
                    std::snprintf(piece, sizeof piece, "\\x%02x", byte);
                } else {
                    piece[0] = static_cast<char>(byte);
                    piece[1] = '\0';
                }
            } else if (decoded.code <= 0x9F) {
                std::snprintf(piece, sizeof piece, "\\u%04x", static_cast<unsigned>(decoded.code));
            } else {
                std::memcpy(piece, c, decoded.length);
                piece[decoded.length] = '\0';
            }
            if (!put(piece)) break;
            if (decoded.length > 1) {
                c += decoded.length - 1;
                shown += decoded.length - 1;
            }
            continue;
        }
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
