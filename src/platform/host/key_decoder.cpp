// The terminal key decoder: the sequences of xterm, rxvt, the Linux console, tmux and
// screen, SGR and X10 mouse reports, Alt as an Esc prefix, and UTF-8 text as code page 437.
#include "platform/host/key_decoder.h"

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace host {
namespace {

constexpr unsigned char ESC = 0x1B;
using plat::ASCII_BACKSPACE;
using plat::ASCII_ENTER;
using plat::ASCII_ESC;

constexpr KeyPair scan(int code) { return {0, code}; }

struct TerminfoKey {
    const char* name;
    KeyPair key;
};

constexpr TerminfoKey TERMINFO_KEYS[] = {
    {"kf1", scan(plat::SCAN_F1)},     {"kf2", scan(plat::SCAN_F2)},        {"kf3", scan(plat::SCAN_F3)},
    {"kf4", scan(plat::SCAN_F4)},     {"kf5", scan(plat::SCAN_F5)},        {"kf6", scan(plat::SCAN_F6)},
    {"kf7", scan(plat::SCAN_F7)},     {"kf8", scan(plat::SCAN_F8)},        {"kf9", scan(plat::SCAN_F9)},
    {"kf10", scan(plat::SCAN_F10)},   {"kf11", scan(plat::SCAN_F11)},      {"kf12", scan(plat::SCAN_F12)},
    {"khome", scan(plat::SCAN_HOME)}, {"kcuu1", scan(plat::SCAN_UP)},      {"kpp", scan(plat::SCAN_PGUP)},
    {"kcub1", scan(plat::SCAN_LEFT)}, {"kcuf1", scan(plat::SCAN_RIGHT)},   {"kend", scan(plat::SCAN_END)},
    {"kcud1", scan(plat::SCAN_DOWN)}, {"knp", scan(plat::SCAN_PGDN)},      {"kich1", scan(plat::SCAN_INSERT)},
    {"kdch1", scan(plat::SCAN_DELETE)}, {"kEND5", scan(plat::SCAN_CTRL_END)}, {"kNXT5", scan(plat::SCAN_CTRL_PGDN)},
    {"kHOM5", scan(plat::SCAN_CTRL_HOME)}, {"kPRV5", scan(plat::SCAN_CTRL_PGUP)},
    {"kIC5", scan(plat::SCAN_CTRL_INSERT)}, {"kLFT5", scan(plat::SCAN_CTRL_LEFT)},
    {"kRIT5", scan(plat::SCAN_CTRL_RIGHT)}, {"kcbt", scan(plat::SCAN_SHIFT_TAB)}, {"kent", {ASCII_ENTER, 0}},
};

// What one step of decoding did: bytes used, 0 when the item is incomplete.
using Used = std::size_t;
constexpr Used INCOMPLETE = 0;

void emit_key(std::vector<InputEvent>& out, KeyPair key) {
    InputEvent event;
    event.kind = InputKind::key;
    event.key = key;
    out.push_back(event);
}

void emit_mouse(std::vector<InputEvent>& out, const MouseReport& report) {
    InputEvent event;
    event.kind = InputKind::mouse;
    event.mouse = report;
    out.push_back(event);
}

// Esc and a printable character at once: the PC's Alt with that key. Letters, digits, "-"
// and "=" have Alt codes; a space stays a space; the rest give nothing.
void emit_alt(std::vector<InputEvent>& out, unsigned char c) {
    if (const int letter = plat::letter_scan(static_cast<char>(c))) emit_key(out, scan(letter));
    else if (c >= '1' && c <= '9') emit_key(out, scan(SCAN_ALT_1 + (c - '1')));
    else if (c == '0') emit_key(out, scan(SCAN_ALT_0));
    else if (c == '-') emit_key(out, scan(SCAN_ALT_MINUS));
    else if (c == '=') emit_key(out, scan(SCAN_ALT_EQUALS));
    else if (c == ' ') emit_key(out, {' ', 0});
}

// The modifier parameter as xterm writes it: 1 + (1 Shift, 2 Alt, 4 Ctrl).
struct Modifiers {
    bool shift, alt, ctrl;
};

Modifiers modifiers_of(int parameter) {
    const int bits = parameter > 1 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// F1..F10 as 0..9, F11 and F12 as 10 and 11, with the PC's codes for Shift, Ctrl, Alt.
KeyPair function_key(int index, Modifiers m) {
    if (index >= 10) {
        const int f = index - 10;
        if (m.shift) return scan(SCAN_SHIFT_F11 + f);
        if (m.ctrl) return scan(SCAN_CTRL_F11 + f);
        if (m.alt) return scan(SCAN_ALT_F11 + f);
        return scan(plat::SCAN_F11 + f);
    }
    if (m.shift) return scan(SCAN_SHIFT_F1 + index);
    if (m.ctrl) return scan(SCAN_CTRL_F1 + index);
    if (m.alt) return scan(SCAN_ALT_F1 + index);
    return scan(plat::SCAN_F1 + index);
}

// A cursor-block key: the plain code, or the one with Ctrl. Shift and Alt leave the
// grey keys' codes as they are, as on the PC.
KeyPair cursor_key(int plain, int with_ctrl, Modifiers m) { return scan(m.ctrl ? with_ctrl : plain); }

// The key a final byte names, the cursor and function keys of CSI and SS3 sequences.
bool letter_key(unsigned char final, Modifiers m, KeyPair& key) {
    switch (final) {
    case 'A': key = cursor_key(plat::SCAN_UP, SCAN_CTRL_UP, m); return true;
    case 'B': key = cursor_key(plat::SCAN_DOWN, SCAN_CTRL_DOWN, m); return true;
    case 'C': key = cursor_key(plat::SCAN_RIGHT, plat::SCAN_CTRL_RIGHT, m); return true;
    case 'D': key = cursor_key(plat::SCAN_LEFT, plat::SCAN_CTRL_LEFT, m); return true;
    case 'H': key = cursor_key(plat::SCAN_HOME, plat::SCAN_CTRL_HOME, m); return true;
    case 'F': key = cursor_key(plat::SCAN_END, plat::SCAN_CTRL_END, m); return true;
    case 'P': case 'Q': case 'R': case 'S': key = function_key(final - 'P', m); return true;
    default: return false;
    }
}

// The key of "ESC [ number ~" (and rxvt's "^", "$" and "@" in place of "~").
bool numbered_key(int number, Modifiers m, KeyPair& key) {
    switch (number) {
    case 1: case 7: key = cursor_key(plat::SCAN_HOME, plat::SCAN_CTRL_HOME, m); return true;
    case 2: key = cursor_key(plat::SCAN_INSERT, plat::SCAN_CTRL_INSERT, m); return true;
    case 3: key = cursor_key(plat::SCAN_DELETE, SCAN_CTRL_DELETE, m); return true;
    case 4: case 8: key = cursor_key(plat::SCAN_END, plat::SCAN_CTRL_END, m); return true;
    case 5: key = cursor_key(plat::SCAN_PGUP, plat::SCAN_CTRL_PGUP, m); return true;
    case 6: key = cursor_key(plat::SCAN_PGDN, plat::SCAN_CTRL_PGDN, m); return true;
    case 11: case 12: case 13: case 14: case 15: key = function_key(number - 11, m); return true;
    case 17: case 18: case 19: case 20: case 21: key = function_key(number - 12, m); return true;
    case 23: case 24: key = function_key(number - 13, m); return true;
    default: return false;  // rxvt's and the console's F13 and up mean different keys: none
    }
}

// Up to three numeric parameters "a;b;c", each capped so that no digit string overflows.
void read_parameters(std::string_view body, int values[3]) {
    values[0] = values[1] = values[2] = 0;
    int index = 0;
    for (char c : body) {
        if (c == ';') {
            if (++index >= 3) return;
        } else if (c >= '0' && c <= '9') {
            values[index] = std::min(values[index] * 10 + (c - '0'), 100000);
        }
    }
}

bool is_parameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A sequence whose parameters run to the limit is no key: what it held so far is
// dropped, and the rest of it (parameter and intermediate bytes, then its final byte)
// is skipped, whether that rest is already here or still to come.
Used overlong(KeyDecoder& d, std::size_t i) {
    d.discarding = true;
    return i;
}

// An X10 mouse report: "ESC [ M" and three bytes, each 32 more than its value.
Used x10_mouse(std::string_view p, bool timed_out, std::vector<InputEvent>& out) {
    if (p.size() < 6) return timed_out ? p.size() : INCOMPLETE;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    if (b(3) < 32 || b(4) < 33 || b(5) < 33) return 3;  // no report: the rest is decoded anew
    const int code = b(3) - 32;
    MouseReport report;
    // X10 names no released button: "3" is a release of whichever was down.
    report.code = code;
    report.release = (code & 3) == 3 && (code & 32) == 0;
    report.column = b(4) - 32;
    report.row = b(5) - 32;
    emit_mouse(out, report);
    return 6;
}

// A CSI sequence "ESC [ ...", after the table had no match.
Used csi(KeyDecoder& d, std::string_view p, bool timed_out, std::vector<InputEvent>& out) {
    if (p.size() == 2) return timed_out ? 2 : INCOMPLETE;  // Alt+[ has no PC code
    if (p[2] == 'M') return x10_mouse(p, timed_out, out);
    if (p[2] == '[') {  // the Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E"
        if (p.size() < 4) return timed_out ? p.size() : INCOMPLETE;
        const auto letter = static_cast<unsigned char>(p[3]);
        if (letter < 0x20 || letter > 0x7E) return 3;  // cut short: the byte is read anew
        if (letter >= 'A' && letter <= 'E') emit_key(out, scan(plat::SCAN_F1 + (letter - 'A')));
        return 4;
    }
    // Parameters 30h-3Fh, intermediates 20h-2Fh, then a final 40h-7Eh. rxvt ends its
    // Shift forms with "$", which is an intermediate byte in that grammar: after a plain
    // number it ends the sequence.
    std::size_t i = 2;
    while (i < p.size() && is_parameter(static_cast<unsigned char>(p[i]))) ++i;
    const std::string_view parameters = p.substr(2, i - 2);
    const bool rxvt_shift = i < p.size() && p[i] == '$' && !parameters.empty() && all_digits(parameters);
    if (!rxvt_shift) {
        while (i < p.size() && is_intermediate(static_cast<unsigned char>(p[i]))) ++i;
    }
    if (i >= SEQUENCE_LIMIT) return overlong(d, i);
    if (i >= p.size()) return timed_out ? p.size() : INCOMPLETE;  // a broken sequence is dropped, never typed
    const unsigned char final = static_cast<unsigned char>(p[i]);
    if (!is_final(final) && !rxvt_shift) return i;  // cut short by a control byte: dropped
    const Used used = i + 1;
    int values[3];
    if (!parameters.empty() && parameters[0] == '<') {  // SGR mouse: "ESC [ < b ; x ; y M/m"
        read_parameters(parameters.substr(1), values);
        if ((final == 'M' || final == 'm') && values[1] > 0 && values[2] > 0) {
            MouseReport report;
            report.code = values[0];
            report.release = final == 'm';
            report.column = values[1];
            report.row = values[2];
            emit_mouse(out, report);
        }
        return used;
    }
    if (!parameters.empty() && parameters[0] >= '<') return used;  // a private sequence: no key
    read_parameters(parameters, values);
    KeyPair key;
    bool known = false;
    switch (final) {
    case '~': known = numbered_key(values[0], modifiers_of(values[1]), key); break;
    case '^': known = numbered_key(values[0], modifiers_of(5), key); break;   // rxvt: Ctrl
    case '$': known = numbered_key(values[0], modifiers_of(2), key); break;   // rxvt: Shift
    case '@': known = numbered_key(values[0], modifiers_of(6), key); break;   // rxvt: Ctrl+Shift
    case 'Z': key = scan(plat::SCAN_SHIFT_TAB); known = true; break;
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Shift with the arrows
        known = letter_key(static_cast<unsigned char>(final - 'a' + 'A'), modifiers_of(2), key);
        break;
    default:
        // "ESC [ A", "ESC [ 1 ; 5 A" and the like; a lone modifier is "1 ; m".
        known = letter_key(final, modifiers_of(values[1]), key);
        break;
    }
    if (known) emit_key(out, key);
    return used;
}

// An SS3 sequence "ESC O ...": the cursor keys, F1 to F4 and the keypad in application
// mode. Digits before the final are the modifier of older xterms ("ESC O 5 P").
Used ss3(KeyDecoder& d, std::string_view p, bool timed_out, std::vector<InputEvent>& out) {
    if (p.size() == 2) {
        if (!timed_out) return INCOMPLETE;
        emit_alt(out, 'O');
        return 2;
    }
    std::size_t i = 2;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
    if (i >= SEQUENCE_LIMIT) return overlong(d, i);
    if (i >= p.size()) return timed_out ? p.size() : INCOMPLETE;
    const unsigned char final = static_cast<unsigned char>(p[i]);
    if (!is_final(final)) {
        if (i > 2) return i;  // cut short: dropped
        emit_alt(out, 'O');   // Esc, "O" and then something else: Alt+O
        return 2;
    }
    int values[3];
    read_parameters(p.substr(2, i - 2), values);
    const Modifiers m = modifiers_of(values[0]);
    KeyPair key;
    constexpr char KEYPAD[] = "*+,-./";
    if (final >= 'p' && final <= 'y') emit_key(out, {'0' + (final - 'p'), 0});
    else if (final >= 'j' && final <= 'o') emit_key(out, {KEYPAD[final - 'j'], 0});
    else if (final == 'X') emit_key(out, {'=', 0});
    else if (final == 'M') emit_key(out, {ASCII_ENTER, 0});
    else if (final >= 'a' && final <= 'd' && letter_key(static_cast<unsigned char>(final - 'a' + 'A'), modifiers_of(5), key))
        emit_key(out, key);  // rxvt: Ctrl with the arrows
    else if (letter_key(final, m, key)) emit_key(out, key);
    return i + 1;
}

Used text_character(const KeyDecoder& d, std::string_view p, bool timed_out, std::vector<InputEvent>& out);

// The longest named sequence that starts p; whether a longer one may still come.
const KeySequence* table_match(const KeyDecoder& d, std::string_view p, bool& longer_possible) {
    const KeySequence* best = nullptr;
    longer_possible = false;
    for (const KeySequence& s : d.sequences) {
        const std::string_view text = s.text;
        if (p.substr(0, text.size()) == text) {
            if (best == nullptr || text.size() > best->text.size()) best = &s;
        } else if (text.size() > p.size() && text.substr(0, p.size()) == p) {
            longer_possible = true;
        }
    }
    return best;
}

// One item that starts with Esc.
Used escape(KeyDecoder& d, std::string_view p, bool timed_out, std::vector<InputEvent>& out) {
    if (p.size() == 1) {
        if (!timed_out) return INCOMPLETE;
        emit_key(out, {ASCII_ESC, 0});
        return 1;
    }
    const bool mouse = p[1] == '[' && p.size() >= 3 && (p[2] == '<' || p[2] == 'M');
    if (!mouse) {
        bool longer_possible = false;
        const KeySequence* best = table_match(d, p, longer_possible);
        if (longer_possible && !timed_out) return INCOMPLETE;
        if (best != nullptr) {
            emit_key(out, best->key);
            return best->text.size();
        }
    }
    const auto second = static_cast<unsigned char>(p[1]);
    if (second == '[') return csi(d, p, timed_out, out);
    if (second == 'O') return ss3(d, p, timed_out, out);
    if (second == ESC && p.size() >= 3 && (p[2] == '[' || p[2] == 'O')) {
        // rxvt's Alt with a cursor or function key: Esc before its sequence. The key
        // counts without the Alt, as xterm's Alt modifier does.
        std::vector<InputEvent> inner;
        const Used used = escape(d, p.substr(1), timed_out, inner);
        if (used == INCOMPLETE) return INCOMPLETE;
        out.insert(out.end(), inner.begin(), inner.end());
        return used + 1;
    }
    if (second == ESC && p.size() == 2 && !timed_out) return INCOMPLETE;  // a sequence may follow
    if (second >= 0x20 && second <= 0x7E) {
        emit_alt(out, second);
        return 2;
    }
    if (second >= 0x80) {
        // Alt with a letter outside ASCII: the PC has no code for it, so nothing.
        std::vector<InputEvent> ignored;
        const Used used = text_character(d, p.substr(1), timed_out, ignored);
        return used == INCOMPLETE ? INCOMPLETE : used + 1;
    }
    if (second == '\t') {
        emit_key(out, scan(plat::SCAN_SHIFT_TAB));  // the Linux console's Shift+Tab
        return 2;
    }
    // Esc and a control byte: the Esc key; the byte is decoded on its own.
    emit_key(out, {ASCII_ESC, 0});
    return 1;
}

// The length of the UTF-8 character that lead starts, 0 for a byte that starts none.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether c may follow lead as byte index of a UTF-8 character: no overlong form, no
// surrogate, nothing above U+10FFFF.
bool utf8_continues(unsigned char lead, std::size_t index, unsigned char c) {
    if (c < 0x80 || c > 0xBF) return false;
    if (index != 1) return true;
    if (lead == 0xE0) return c >= 0xA0;
    if (lead == 0xED) return c <= 0x9F;
    if (lead == 0xF0) return c >= 0x90;
    if (lead == 0xF4) return c <= 0x8F;
    return true;
}

// Typed text as the code page 437 byte of its glyph. Glyphs of the control bytes (the
// arrows of 18h to 1Bh, the note of 0Dh) are dropped: in the console stream those bytes
// are Esc, Enter, Backspace and the Ctrl keys.
void emit_text(std::vector<InputEvent>& out, long code_point) {
    if (code_point < 0) return;
    const int byte = plat::unicode_to_cp437(static_cast<char32_t>(code_point));
    if (byte >= 0x20 && byte != 0xFF) emit_key(out, {byte, 0});
}

Used text_character(const KeyDecoder& d, std::string_view p, bool timed_out, std::vector<InputEvent>& out) {
    const auto lead = static_cast<unsigned char>(p[0]);
    if (!d.utf8) {
        if (d.single_byte != nullptr) emit_text(out, d.single_byte(lead));
        return 1;
    }
    const std::size_t length = utf8_length(lead);
    if (length == 0) return 1;  // a stray continuation or an invalid byte: dropped
    long code_point = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= p.size()) return timed_out ? i : INCOMPLETE;
        const auto c = static_cast<unsigned char>(p[i]);
        if (!utf8_continues(lead, i, c)) return i;  // broken: what came so far is dropped
        code_point = (code_point << 6) | (c & 0x3F);
    }
    emit_text(out, code_point);
    return length;
}

// Decodes the pending bytes; with timed_out nothing stays pending.
void run(KeyDecoder& d, bool timed_out, std::vector<InputEvent>& out) {
    const std::string_view all = d.pending;
    std::size_t at = 0;
    while (at < all.size()) {
        const auto b = static_cast<unsigned char>(all[at]);
        if (d.discarding) {
            if (is_parameter(b) || is_intermediate(b)) {
                ++at;
                continue;
            }
            d.discarding = false;
            if (is_final(b)) {
                ++at;
                continue;
            }
        }
        Used used = 1;
        if (b == ESC) {
            used = escape(d, all.substr(at), timed_out, out);
        } else if (b >= 0x80) {
            used = text_character(d, all.substr(at), timed_out, out);
        } else if (static_cast<int>(b) == d.interrupt_byte) {
            out.push_back({InputKind::interrupt, {}, {}});
        } else if (static_cast<int>(b) == d.quit_byte) {
            out.push_back({InputKind::quit, {}, {}});
        } else if (static_cast<int>(b) == d.suspend_byte) {
            out.push_back({InputKind::suspend, {}, {}});
        } else if (b == 0x7F || b == 0x08) {
            emit_key(out, {ASCII_BACKSPACE, 0});
        } else if (b == 0x00) {
            emit_key(out, scan(SCAN_CTRL_AT));  // Ctrl+@, as DOS gives it
        } else {
            emit_key(out, {b, 0});
        }
        if (used == INCOMPLETE) break;
        at += used;
    }
    d.pending.erase(0, at);
    if (timed_out) d.discarding = false;
}

}  // namespace

void add_key_sequence(KeyDecoder& decoder, const std::string& text, KeyPair key) {
    if (text.size() < 2 || text.size() >= SEQUENCE_LIMIT || static_cast<unsigned char>(text[0]) != ESC) return;
    for (const KeySequence& s : decoder.sequences) {
        if (s.text == text) return;  // named first, kept
    }
    decoder.sequences.push_back({text, key});
}

void add_terminfo_keys(KeyDecoder& decoder, const char* (*lookup)(const char* name)) {
    for (const TerminfoKey& k : TERMINFO_KEYS) {
        if (const char* text = lookup(k.name)) add_key_sequence(decoder, text, k.key);
    }
}

void decode(KeyDecoder& decoder, const char* bytes, std::size_t length, std::vector<InputEvent>& out) {
    if (bytes != nullptr && length > 0) decoder.pending.append(bytes, length);
    run(decoder, false, out);
}

void decode_timeout(KeyDecoder& decoder, std::vector<InputEvent>& out) { run(decoder, true, out); }

}  // namespace host
