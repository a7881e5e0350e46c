// The terminal key decoder: bytes a terminal sends become PC key pairs, mouse reports and
// the three control codes that keep their terminal meaning. No I/O: its state is passed in.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/key_codes.h"

namespace host {

// Extended keys that no screen acts on but a terminal can send: they are decoded to the
// PC's codes so that they are never mistaken for other keys.
constexpr int SCAN_CTRL_AT = 3;
constexpr int SCAN_SHIFT_F1 = 84, SCAN_CTRL_F1 = 94, SCAN_ALT_F1 = 104;  // ... + 9 for F10
constexpr int SCAN_ALT_1 = 120, SCAN_ALT_0 = 129, SCAN_ALT_MINUS = 130, SCAN_ALT_EQUALS = 131;
constexpr int SCAN_SHIFT_F11 = 135, SCAN_CTRL_F11 = 137, SCAN_ALT_F11 = 139;  // F12: + 1
constexpr int SCAN_CTRL_UP = 141, SCAN_CTRL_DOWN = 145, SCAN_CTRL_DELETE = 147;

using plat::KeyPair;

// One mouse report in the SGR encoding's terms (X10 reports are converted to it).
struct MouseReport {
    int code = 0;          // buttons (bits 0-1), modifiers (4 Shift, 8 Alt, 16 Ctrl), 32 motion,
                           // 64 wheel, 128 buttons 8 to 11
    bool release = false;  // the SGR final "m"
    int column = 0, row = 0;  // 1-based terminal cell
    friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

enum class InputKind {
    key,        // key holds the pair
    mouse,      // mouse holds the report
    interrupt,  // the terminal's interrupt character (Ctrl+C)
    quit,       // the terminal's quit character (Ctrl+\)
    suspend,    // the terminal's suspend character (Ctrl+Z)
};

struct InputEvent {
    InputKind kind = InputKind::key;
    KeyPair key;
    MouseReport mouse;
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// A byte string the terminal's description names for a key; it takes precedence over
// the general sequence grammar.
struct KeySequence {
    std::string text;
    KeyPair key;
};

// The longest escape sequence kept while its end is awaited; a longer one is skipped.
constexpr std::size_t SEQUENCE_LIMIT = 64;

// Everything the decoder remembers between two reads.
struct KeyDecoder {
    std::vector<KeySequence> sequences;  // from the terminal description, first named first
    std::string pending;                 // the start of a sequence or character still coming
    bool discarding = false;             // inside an overlong sequence, skipped to its end
    bool utf8 = true;                    // the terminal sends UTF-8
    // In a single-byte locale: the code point of a byte from 80h up, negative for none.
    // Without it such bytes are dropped.
    long (*single_byte)(unsigned char byte) = nullptr;
    // The bytes that raise interrupt, quit and suspend; -1 for none.
    int interrupt_byte = 0x03, quit_byte = 0x1C, suspend_byte = 0x1A;
};

// Names a terminal's sequence for a key. Sequences that do not start with Esc, or that
// are named already, are ignored.
void add_key_sequence(KeyDecoder& decoder, const std::string& text, KeyPair key);

// Adds the terminal description's key sequences: lookup gives the string of a terminfo
// capability name, or nullptr when the terminal has none.
void add_terminfo_keys(KeyDecoder& decoder, const char* (*lookup)(const char* name));

// Decodes length bytes that the terminal sent, after what is pending. Complete items go
// to out in order; an incomplete sequence or character at the end stays pending.
void decode(KeyDecoder& decoder, const char* bytes, std::size_t length, std::vector<InputEvent>& out);

// The rest of a pending sequence did not come in time (or the input ended): what is
// pending is decoded as complete (a lone Esc is the Esc key, Esc and a letter Alt+letter)
// and nothing stays pending.
void decode_timeout(KeyDecoder& decoder, std::vector<InputEvent>& out);

// Whether bytes wait for the rest of their sequence or character.
inline bool decode_pending(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

}  // namespace host
