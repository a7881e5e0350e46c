// Fuzz target: any bytes from the terminal through the key decoder. The first byte sets
// the decoder up (UTF-8 or a single-byte locale, a few named sequences, where the reads
// are cut, whether the wait for a sequence's rest runs out between reads); the rest is
// what the terminal sends. Every key is a DOS key pair: (character 1..255, 0) or
// (0, scan code 1..255); mouse reports name a cell; the control codes that keep their
// terminal meaning come only from their bytes; at most one sequence's worth stays
// pending; and without time-outs the events do not depend on how the reads are cut.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/key_decoder.h"
#include "platform/key_codes.h"

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A single-byte locale where every byte from 80h up is a Latin-1 character.
long latin1(unsigned char byte) { return byte; }

host::KeyDecoder make_decoder(std::uint8_t setup) {
    host::KeyDecoder d;
    d.utf8 = (setup & 1) == 0;
    if (!d.utf8) d.single_byte = latin1;
    if (setup & 2) {
        // Sequences a terminal description could name, some overlapping the grammar.
        host::add_key_sequence(d, "\033[11~", {0, plat::SCAN_F1});
        host::add_key_sequence(d, "\033OH", {0, plat::SCAN_HOME});
        host::add_key_sequence(d, "\033[Z", {0, plat::SCAN_SHIFT_TAB});
        host::add_key_sequence(d, "\033[[A", {0, plat::SCAN_F1});
        host::add_key_sequence(d, "\033\177", {8, 0});
    }
    if (setup & 4) d.interrupt_byte = d.quit_byte = d.suspend_byte = -1;
    return d;
}

void check_events(const std::vector<host::InputEvent>& events, const host::KeyDecoder& d,
                  const std::uint8_t* bytes, std::size_t size) {
    for (const host::InputEvent& e : events) {
        switch (e.kind) {
        case host::InputKind::key: {
            const host::KeyPair& k = e.key;
            const bool ordinary = k.ascii >= 1 && k.ascii <= 255 && k.scan == 0;
            const bool extended = k.ascii == 0 && k.scan >= 1 && k.scan <= 255;
            check(ordinary || extended, "a key pair outside (1..255, 0) and (0, 1..255)");
            break;
        }
        case host::InputKind::mouse:
            check(e.mouse.column >= 1 && e.mouse.row >= 1, "a mouse report outside the screen's cells");
            check(e.mouse.code >= 0, "a mouse report with a negative code");
            break;
        case host::InputKind::interrupt:
            check(d.interrupt_byte >= 0 && std::memchr(bytes, d.interrupt_byte, size) != nullptr,
                  "an interrupt without its byte");
            break;
        case host::InputKind::quit:
            check(d.quit_byte >= 0 && std::memchr(bytes, d.quit_byte, size) != nullptr, "a quit without its byte");
            break;
        case host::InputKind::suspend:
            check(d.suspend_byte >= 0 && std::memchr(bytes, d.suspend_byte, size) != nullptr,
                  "a suspend without its byte");
            break;
        }
    }
}

// Decodes the bytes in reads of the sizes the setup byte picks, with a time-out after
// each read when asked; ends with the time-out that the end of input brings.
std::vector<host::InputEvent> decode_all(std::uint8_t setup, const std::uint8_t* bytes, std::size_t size,
                                         bool cut, bool timeouts) {
    host::KeyDecoder d = make_decoder(setup);
    std::vector<host::InputEvent> events;
    static const std::size_t READS[] = {1, 3, 2, 7, 1, 64, 5, 1, 13, 2};
    std::size_t at = 0, r = setup >> 4;
    while (at < size) {
        std::size_t n = cut ? READS[r++ % (sizeof READS / sizeof READS[0])] : size;
        if (n > size - at) n = size - at;
        host::decode(d, reinterpret_cast<const char*>(bytes + at), n, events);
        at += n;
        check(d.pending.size() <= host::SEQUENCE_LIMIT, "more pending than the longest sequence kept");
        if (timeouts) {
            host::decode_timeout(d, events);
            check(!host::decode_pending(d), "bytes still pending after the time-out");
        }
    }
    host::decode_timeout(d, events);
    check(!host::decode_pending(d), "bytes still pending after the time-out");
    check_events(events, d, bytes, size);
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t setup = data[0];
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    const std::vector<host::InputEvent> whole = decode_all(setup, bytes, length, false, false);
    const std::vector<host::InputEvent> pieces = decode_all(setup, bytes, length, true, false);
    check(whole == pieces, "the events depend on how the reads were cut");
    if (setup & 8) static_cast<void>(decode_all(setup, bytes, length, true, true));
    return 0;
}
