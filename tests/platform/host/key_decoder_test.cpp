// The terminal key decoder from tables of byte strings: what xterm, rxvt, the Linux
// console, tmux and screen send, split reads, Alt, UTF-8 text and mouse reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <curses.h>
#include <term.h>

#include "platform/host/key_decoder.h"
#include "platform/key_codes.h"

namespace {

using host::InputEvent;
using host::InputKind;
using host::KeyDecoder;
using host::KeyPair;
using host::MouseReport;

// Printable form of a byte string for failure messages.
std::string shown(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char piece[8];
        if (c == 0x1B) std::snprintf(piece, sizeof piece, "\\e");
        else if (c < 0x20 || c >= 0x7F) std::snprintf(piece, sizeof piece, "\\x%02x", c);
        else std::snprintf(piece, sizeof piece, "%c", c);
        text += piece;
    }
    return text;
}

std::string shown(const std::vector<InputEvent>& events) {
    std::string text;
    for (const InputEvent& e : events) {
        char piece[64];
        switch (e.kind) {
        case InputKind::key: std::snprintf(piece, sizeof piece, "(%d,%d) ", e.key.ascii, e.key.scan); break;
        case InputKind::mouse:
            std::snprintf(piece, sizeof piece, "mouse(%d%s,%d,%d) ", e.mouse.code, e.mouse.release ? "r" : "",
                          e.mouse.column, e.mouse.row);
            break;
        case InputKind::interrupt: std::snprintf(piece, sizeof piece, "INT "); break;
        case InputKind::quit: std::snprintf(piece, sizeof piece, "QUIT "); break;
        case InputKind::suspend: std::snprintf(piece, sizeof piece, "TSTP "); break;
        }
        text += piece;
    }
    return text.empty() ? "nothing" : text;
}

InputEvent key(int ascii, int scan) {
    InputEvent e;
    e.key = {ascii, scan};
    return e;
}
InputEvent ext(int scan) { return key(0, scan); }
InputEvent chr(int ascii) { return key(ascii, 0); }
InputEvent mouse(int code, bool release, int column, int row) {
    InputEvent e;
    e.kind = InputKind::mouse;
    e.mouse = {code, release, column, row};
    return e;
}
InputEvent signal_event(InputKind kind) {
    InputEvent e;
    e.kind = kind;
    return e;
}

// The bytes of one read, and then a pause longer than the Esc delay.
std::vector<InputEvent> decode_all(KeyDecoder& d, const std::string& bytes) {
    std::vector<InputEvent> out;
    host::decode(d, bytes.data(), bytes.size(), out);
    host::decode_timeout(d, out);
    return out;
}

struct Case {
    const char* bytes;
    std::vector<InputEvent> events;
};

void check(const char* terminal, const std::vector<Case>& cases, KeyDecoder prototype = {}) {
    SCOPED_TRACE(terminal);
    for (const Case& c : cases) {
        KeyDecoder d = prototype;
        const std::vector<InputEvent> got = decode_all(d, c.bytes);
        EXPECT_EQ(shown(got), shown(c.events)) << shown(c.bytes);
        EXPECT_FALSE(host::decode_pending(d)) << shown(c.bytes);
    }
}

using namespace plat;

TEST(KeyDecoder, Xterm) {
    check("xterm", {
        {"\033[A", {ext(SCAN_UP)}},          {"\033OA", {ext(SCAN_UP)}},
        {"\033[B", {ext(SCAN_DOWN)}},        {"\033OB", {ext(SCAN_DOWN)}},
        {"\033[C", {ext(SCAN_RIGHT)}},       {"\033OD", {ext(SCAN_LEFT)}},
        {"\033[H", {ext(SCAN_HOME)}},        {"\033OH", {ext(SCAN_HOME)}},
        {"\033[F", {ext(SCAN_END)}},         {"\033OF", {ext(SCAN_END)}},
        {"\033OP", {ext(SCAN_F1)}},          {"\033OS", {ext(SCAN_F4)}},
        {"\033[15~", {ext(SCAN_F5)}},        {"\033[17~", {ext(SCAN_F6)}},
        {"\033[21~", {ext(SCAN_F10)}},       {"\033[23~", {ext(SCAN_F11)}},
        {"\033[24~", {ext(SCAN_F12)}},       {"\033[2~", {ext(SCAN_INSERT)}},
        {"\033[3~", {ext(SCAN_DELETE)}},     {"\033[5~", {ext(SCAN_PGUP)}},
        {"\033[6~", {ext(SCAN_PGDN)}},       {"\033[Z", {ext(SCAN_SHIFT_TAB)}},
        // Modifiers: Ctrl has its own codes on the cursor block, Shift and Alt do not.
        {"\033[1;5A", {ext(host::SCAN_CTRL_UP)}},   {"\033[1;5B", {ext(host::SCAN_CTRL_DOWN)}},
        {"\033[1;5C", {ext(SCAN_CTRL_RIGHT)}},      {"\033[1;5D", {ext(SCAN_CTRL_LEFT)}},
        {"\033[1;5H", {ext(SCAN_CTRL_HOME)}},       {"\033[1;5F", {ext(SCAN_CTRL_END)}},
        {"\033[5;5~", {ext(SCAN_CTRL_PGUP)}},       {"\033[6;5~", {ext(SCAN_CTRL_PGDN)}},
        {"\033[2;5~", {ext(SCAN_CTRL_INSERT)}},     {"\033[3;5~", {ext(host::SCAN_CTRL_DELETE)}},
        {"\033[1;2A", {ext(SCAN_UP)}},              {"\033[1;3B", {ext(SCAN_DOWN)}},
        {"\033[6;2~", {ext(SCAN_PGDN)}},
        {"\033[1;2P", {ext(host::SCAN_SHIFT_F1)}},  {"\033[1;5Q", {ext(host::SCAN_CTRL_F1 + 1)}},
        {"\033[1;3S", {ext(host::SCAN_ALT_F1 + 3)}}, {"\033[15;2~", {ext(host::SCAN_SHIFT_F1 + 4)}},
        {"\033[21;5~", {ext(host::SCAN_CTRL_F1 + 9)}}, {"\033[23;2~", {ext(host::SCAN_SHIFT_F11)}},
        {"\033[24;5~", {ext(host::SCAN_CTRL_F11 + 1)}}, {"\033[24;3~", {ext(host::SCAN_ALT_F11 + 1)}},
        {"\033O5P", {ext(host::SCAN_CTRL_F1)}},     // older xterms: the modifier after SS3
        // The keypad in application mode.
        {"\033OM", {chr(13)}}, {"\033Op", {chr('0')}}, {"\033Oy", {chr('9')}},
        {"\033Oj", {chr('*')}}, {"\033Oo", {chr('/')}}, {"\033OX", {chr('=')}},
        // Sequences without a PC key give nothing, and nothing of them leaks as text.
        {"\033[99;9~", {}}, {"\033[I", {}}, {"\033[O", {}}, {"\033[E", {}}, {"\033OE", {}},
        {"\033[?1;2c", {}}, {"\033[>0;276;0c", {}}, {"\033[97;5u", {}}, {"\033[200~", {}},
        {"\033[25~", {}},
    });
}

TEST(KeyDecoder, Rxvt) {
    check("rxvt", {
        {"\033[11~", {ext(SCAN_F1)}},  {"\033[14~", {ext(SCAN_F4)}},  {"\033[7~", {ext(SCAN_HOME)}},
        {"\033[8~", {ext(SCAN_END)}},  {"\033[2~", {ext(SCAN_INSERT)}}, {"\033[6~", {ext(SCAN_PGDN)}},
        // "^": Ctrl.
        {"\033[7^", {ext(SCAN_CTRL_HOME)}},   {"\033[8^", {ext(SCAN_CTRL_END)}},
        {"\033[5^", {ext(SCAN_CTRL_PGUP)}},   {"\033[6^", {ext(SCAN_CTRL_PGDN)}},
        {"\033[2^", {ext(SCAN_CTRL_INSERT)}}, {"\033[3^", {ext(host::SCAN_CTRL_DELETE)}},
        {"\033[11^", {ext(host::SCAN_CTRL_F1)}}, {"\033[21^", {ext(host::SCAN_CTRL_F1 + 9)}},
        // "$": Shift, which leaves the cursor block's codes as they are.
        {"\033[7$", {ext(SCAN_HOME)}},   {"\033[8$", {ext(SCAN_END)}},   {"\033[2$", {ext(SCAN_INSERT)}},
        {"\033[3$", {ext(SCAN_DELETE)}}, {"\033[5$", {ext(SCAN_PGUP)}},  {"\033[6$", {ext(SCAN_PGDN)}},
        {"\033[23$", {ext(host::SCAN_SHIFT_F11)}}, {"\033[24$", {ext(host::SCAN_SHIFT_F11 + 1)}},
        // A "$" form followed at once by more keys: each is read on its own.
        {"\033[7$\033[A", {ext(SCAN_HOME), ext(SCAN_UP)}},
        {"\033[8$d", {ext(SCAN_END), chr('d')}},
        {"\033[3$\033[3$", {ext(SCAN_DELETE), ext(SCAN_DELETE)}},
        // "@": Ctrl and Shift.
        {"\033[2@", {ext(SCAN_CTRL_INSERT)}},
        // Shift with the arrows ends in a small letter, Ctrl comes as SS3 with one.
        {"\033[a", {ext(SCAN_UP)}},   {"\033[b", {ext(SCAN_DOWN)}},   {"\033[c", {ext(SCAN_RIGHT)}},
        {"\033[d", {ext(SCAN_LEFT)}}, {"\033Oa", {ext(host::SCAN_CTRL_UP)}},
        {"\033Ob", {ext(host::SCAN_CTRL_DOWN)}}, {"\033Oc", {ext(SCAN_CTRL_RIGHT)}},
        {"\033Od", {ext(SCAN_CTRL_LEFT)}},
        // Alt before a key's sequence: the key.
        {"\033\033[A", {ext(SCAN_UP)}}, {"\033\033[11~", {ext(SCAN_F1)}}, {"\033\033OP", {ext(SCAN_F1)}},
        // The Shift forms with a modifier parameter are no rxvt form: "$" stays an
        // intermediate byte there, and the sequence gives nothing.
        {"\033[1;2$y", {}},
    });
}

TEST(KeyDecoder, LinuxConsole) {
    check("linux", {
        {"\033[[A", {ext(SCAN_F1)}},  {"\033[[B", {ext(SCAN_F2)}}, {"\033[[E", {ext(SCAN_F5)}},
        {"\033[17~", {ext(SCAN_F6)}}, {"\033[21~", {ext(SCAN_F10)}}, {"\033[23~", {ext(SCAN_F11)}},
        {"\033[1~", {ext(SCAN_HOME)}}, {"\033[4~", {ext(SCAN_END)}}, {"\033[3~", {ext(SCAN_DELETE)}},
        {"\033[5~", {ext(SCAN_PGUP)}}, {"\033[A", {ext(SCAN_UP)}},  {"\033OB", {ext(SCAN_DOWN)}},
        // The console's Shift+F1 (its F13) and keypad 5 have no PC key.
        {"\033\t", {ext(SCAN_SHIFT_TAB)}},
        {"\033[25~", {}}, {"\033[G", {}}, {"\033[[Z", {}},
        {"\033[[Ax", {ext(SCAN_F1), chr('x')}},
        {"\033[[\033[A", {ext(SCAN_UP)}},  // cut short by the next key, which still counts
    });
}

TEST(KeyDecoder, TmuxAndScreen) {
    check("tmux, screen", {
        {"\033[1~", {ext(SCAN_HOME)}},  {"\033[4~", {ext(SCAN_END)}},  {"\033OA", {ext(SCAN_UP)}},
        {"\033OP", {ext(SCAN_F1)}},     {"\033[1;5A", {ext(host::SCAN_CTRL_UP)}},
        {"\033[5;5~", {ext(SCAN_CTRL_PGUP)}}, {"\033[1;5H", {ext(SCAN_CTRL_HOME)}},
        {"\033[Z", {ext(SCAN_SHIFT_TAB)}},   {"\033[3~", {ext(SCAN_DELETE)}},
        // Several keys in one read, as a paste or a key repeat brings them.
        {"\033OB\033OB\033[6~dd", {ext(SCAN_DOWN), ext(SCAN_DOWN), ext(SCAN_PGDN), chr('d'), chr('d')}},
    });
}

TEST(KeyDecoder, SingleBytesAndTheSignalCharacters) {
    check("bytes", {
        {"a", {chr('a')}}, {"Z", {chr('Z')}}, {"\r", {chr(13)}}, {"\t", {chr(9)}},
        {"\x7f", {chr(8)}}, {"\b", {chr(8)}},
        {"\x03", {signal_event(InputKind::interrupt)}}, {"\x1c", {signal_event(InputKind::quit)}},
        {"\x1a", {signal_event(InputKind::suspend)}},
        {"d\x03" "e", {chr('d'), signal_event(InputKind::interrupt), chr('e')}},
        {"\x04", {chr(4)}}, {"\x11", {chr(17)}},  // ^D and ^Q are keys in raw mode
    });
    // Ctrl+@ is a NUL byte, which the table above cannot hold.
    KeyDecoder d;
    const std::vector<InputEvent> nul = decode_all(d, std::string("\0x", 2));
    EXPECT_EQ(shown(nul), shown(std::vector<InputEvent>{ext(host::SCAN_CTRL_AT), chr('x')}));
    // A terminal whose modes raise no signals: the bytes are keys.
    KeyDecoder quiet;
    quiet.interrupt_byte = quiet.quit_byte = quiet.suspend_byte = -1;
    check("no signal characters", {{"\x03\x1c\x1a", {chr(3), chr(28), chr(26)}}}, quiet);
    // Other characters chosen for them (stty intr ^X).
    KeyDecoder other;
    other.interrupt_byte = 0x18;
    check("interrupt on ^X", {{"\x18\x03", {signal_event(InputKind::interrupt), chr(3)}}}, other);
}

TEST(KeyDecoder, EscAndAlt) {
    check("Esc and Alt", {
        {"\033", {chr(27)}},
        {"\033\033", {chr(27), chr(27)}},
        // Esc and a printable key at once: Alt with it, which never ends the program.
        {"\033d", {ext(letter_scan('d'))}}, {"\033D", {ext(letter_scan('d'))}},
        {"\033q", {ext(16)}}, {"\033m", {ext(50)}}, {"\033a", {ext(30)}},
        {"\0331", {ext(host::SCAN_ALT_1)}}, {"\0339", {ext(host::SCAN_ALT_1 + 8)}},
        {"\0330", {ext(host::SCAN_ALT_0)}}, {"\033-", {ext(host::SCAN_ALT_MINUS)}},
        {"\033=", {ext(host::SCAN_ALT_EQUALS)}}, {"\033 ", {chr(' ')}},
        {"\033;", {}}, {"\033!", {}},
        // "O" and "[" start sequences; with nothing after them they are Alt as well.
        {"\033O", {ext(letter_scan('o'))}}, {"\033[", {}},
        {"\033O\r", {ext(letter_scan('o')), chr(13)}},
        // Alt with a letter outside ASCII has no PC code.
        {"\033\xc3\xa9", {}},
        // Esc and a control byte: Esc, then the byte.
        {"\033\r", {chr(27), chr(13)}},
        {"\033d\033", {ext(letter_scan('d')), chr(27)}},
    });
}

TEST(KeyDecoder, Utf8TextAsCodePage437) {
    check("UTF-8", {
        {"\xc3\xa9", {chr(0x82)}},          // é
        {"\xc3\xbc", {chr(0x81)}},          // ü
        {"\xc2\xa3", {chr(0x9C)}},          // £
        {"\xe2\x96\x91", {chr(0xB0)}},      // ░
        {"\xc3\x9f\xc3\xa4", {chr(0xE1), chr(0x84)}},  // ßä
        // Text without a code page 437 byte, and glyphs of the control bytes (the arrow
        // of 1Bh would be Esc, the note of 0Dh Enter) give nothing.
        {"\xe2\x82\xac", {}}, {"\xe2\x86\x90", {}}, {"\xe2\x99\xaa", {}}, {"\xf0\x9f\x98\x80", {}},
        // Malformed UTF-8 gives nothing, and what follows it is read as it stands.
        {"\x80", {}}, {"\xbf" "a", {chr('a')}}, {"\xc0\xaf", {}}, {"\xe0\x80\xaf", {}},
        {"\xed\xa0\x80", {}}, {"\xf4\x90\x80\x80", {}}, {"\xf5\x80", {}}, {"\xff", {}},
        {"\xc3" "d", {chr('d')}}, {"\xe2\x96" "d", {chr('d')}}, {"\xc3\033[A", {ext(SCAN_UP)}},
    });
    KeyDecoder latin1;
    latin1.utf8 = false;
    latin1.single_byte = [](unsigned char b) { return static_cast<long>(b); };
    check("ISO 8859-1", {{"\xe9", {chr(0x82)}}, {"\xa3", {chr(0x9C)}}, {"\x80", {}}}, latin1);
    KeyDecoder plain;
    plain.utf8 = false;
    check("ASCII", {{"\xe9" "a", {chr('a')}}}, plain);
}

TEST(KeyDecoder, MouseReports) {
    check("mouse", {
        {"\033[<0;10;5M", {mouse(0, false, 10, 5)}},
        {"\033[<0;10;5m", {mouse(0, true, 10, 5)}},
        {"\033[<2;41;13M\033[<2;41;13m", {mouse(2, false, 41, 13), mouse(2, true, 41, 13)}},
        {"\033[<35;40;12M", {mouse(35, false, 40, 12)}},
        {"\033[<51;40;13M", {mouse(51, false, 40, 13)}},
        {"\033[<64;1;1M", {mouse(64, false, 1, 1)}},
        {"\033[<129;300;200M", {mouse(129, false, 300, 200)}},
        // Numbers are capped; a report without a cell or with another final is none.
        {"\033[<0;99999999999;5M", {mouse(0, false, 100000, 5)}},
        {"\033[<0;0;5M", {}}, {"\033[<0;10M", {}}, {"\033[<0;10;5X", {}},
        // X10: three bytes of 32 plus the value; "3" releases.
        {"\033[M !!", {mouse(0, false, 1, 1)}},
        {"\033[M#*+", {mouse(3, true, 10, 11)}},
        {"\033[M`**", {mouse(64, false, 10, 10)}},
        // A broken X10 report leaves what follows to be read on its own.
        {"\033[M\001ab", {chr(1), chr('a'), chr('b')}},
    });
}

// Each case read in two parts at every place it can be cut: nothing comes before the
// rest is there, and then exactly what the whole gives.
TEST(KeyDecoder, SequencesSplitOverTwoReads) {
    const std::vector<Case> cases = {
        {"\033[A", {ext(SCAN_UP)}},
        {"\033[1;5A", {ext(host::SCAN_CTRL_UP)}},
        {"\033[7$", {ext(SCAN_HOME)}},
        {"\033[15~", {ext(SCAN_F5)}},
        {"\033OP", {ext(SCAN_F1)}},
        {"\033[[C", {ext(SCAN_F3)}},
        {"\033\033[A", {ext(SCAN_UP)}},
        {"\033d", {ext(letter_scan('d'))}},
        {"\033[<0;10;5M", {mouse(0, false, 10, 5)}},
        {"\033[M !!", {mouse(0, false, 1, 1)}},
        {"\xe2\x96\x91", {chr(0xB0)}},
        {"\xf0\x9f\x98\x80", {}},
    };
    for (const Case& c : cases) {
        const std::string whole = c.bytes;
        for (std::size_t cut = 1; cut < whole.size(); ++cut) {
            SCOPED_TRACE(shown(whole) + " cut after " + std::to_string(cut));
            KeyDecoder d;
            std::vector<InputEvent> out;
            host::decode(d, whole.data(), cut, out);
            EXPECT_EQ(shown(out), "nothing");
            EXPECT_TRUE(host::decode_pending(d));
            host::decode(d, whole.data() + cut, whole.size() - cut, out);
            EXPECT_EQ(shown(out), shown(c.events));
            EXPECT_FALSE(host::decode_pending(d));
        }
    }
}

TEST(KeyDecoder, WhatNeverCompletesIsDroppedAfterTheDelay) {
    struct Partial {
        const char* bytes;
        std::vector<InputEvent> on_timeout;
    };
    const Partial cases[] = {
        {"\033", {chr(27)}}, {"\033[", {}}, {"\033[1;5", {}}, {"\033[<0;10", {}}, {"\033[M!", {}},
        {"\033O", {ext(letter_scan('o'))}}, {"\033O5", {}}, {"\033[[", {}}, {"\xe2\x96", {}},
        {"\033\033", {chr(27), chr(27)}}, {"\033\033[", {}}, {"\033\033O", {ext(letter_scan('o'))}},
    };
    for (const Partial& p : cases) {
        SCOPED_TRACE(shown(p.bytes));
        KeyDecoder d;
        std::vector<InputEvent> out;
        host::decode(d, p.bytes, std::char_traits<char>::length(p.bytes), out);
        EXPECT_EQ(shown(out), "nothing");
        EXPECT_TRUE(host::decode_pending(d));
        host::decode_timeout(d, out);
        EXPECT_EQ(shown(out), shown(p.on_timeout));
        EXPECT_FALSE(host::decode_pending(d));
        // The next read starts afresh.
        out.clear();
        host::decode(d, "x", 1, out);
        EXPECT_EQ(shown(out), shown(std::vector<InputEvent>{chr('x')}));
    }
}

TEST(KeyDecoder, OverlongSequencesAreSkippedWithoutGrowing) {
    // A sequence that never ends within the limit: the decoder keeps at most the limit,
    // skips the rest of it as it comes, and reads what follows its final byte.
    KeyDecoder d;
    std::vector<InputEvent> out;
    host::decode(d, "\033[", 2, out);
    const std::string digits(1000, '1');
    for (int i = 0; i < 20; ++i) {
        host::decode(d, digits.data(), digits.size(), out);
        EXPECT_LE(d.pending.size(), host::SEQUENCE_LIMIT);
    }
    host::decode(d, "~x", 2, out);
    host::decode_timeout(d, out);
    EXPECT_EQ(shown(out), shown(std::vector<InputEvent>{chr('x')}));
    KeyDecoder ss3;
    out.clear();
    const std::string long_ss3 = "\033O" + std::string(200, '5') + "Py";
    host::decode(ss3, long_ss3.data(), long_ss3.size(), out);
    EXPECT_EQ(shown(out), shown(std::vector<InputEvent>{chr('y')}));
    // Within the limit, a complete sequence in one read is a key as usual.
    KeyDecoder csi;
    out.clear();
    const std::string long_csi = "\033[1;" + std::string(host::SEQUENCE_LIMIT - 6, '0') + "5A";
    host::decode(csi, long_csi.data(), long_csi.size(), out);
    EXPECT_EQ(shown(out), shown(std::vector<InputEvent>{ext(host::SCAN_CTRL_UP)}));
}

TEST(KeyDecoder, OverlongSequencesEndAlikeInOneReadOrMany) {
    // Past the limit the rest of the sequence is skipped up to its final byte, whether
    // the limit is met inside one read or at the end of one.
    const std::string overlong[] = {
        "\033O" + std::string(70, '7') + ")7~x",
        "\033[" + std::string(70, '1') + " !5Ax",
    };
    for (const std::string& bytes : overlong) {
        SCOPED_TRACE(shown(bytes));
        KeyDecoder whole;
        EXPECT_EQ(shown(decode_all(whole, bytes)), shown(std::vector<InputEvent>{chr('x')}));
        for (std::size_t piece : {1u, 3u, 64u}) {
            KeyDecoder d;
            std::vector<InputEvent> out;
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                host::decode(d, bytes.data() + at, std::min(piece, bytes.size() - at), out);
            host::decode_timeout(d, out);
            EXPECT_EQ(shown(out), shown(std::vector<InputEvent>{chr('x')})) << "in reads of " << piece;
        }
    }
}

TEST(KeyDecoder, TerminalDescriptionComesFirst) {
    // A terminal whose description names sequences the general grammar reads otherwise
    // (or not at all).
    KeyDecoder d;
    host::add_terminfo_keys(d, [](const char* name) -> const char* {
        const std::string n = name;
        if (n == "kf1") return "\033[25~";
        if (n == "kf2") return "\033[[A";
        if (n == "khome") return "\033[1~";
        return nullptr;
    });
    host::add_key_sequence(d, "\033[25~", {0, SCAN_F9});  // named already: the first stays
    host::add_key_sequence(d, "x", {0, SCAN_F9});         // no Esc: not a sequence
    check("own description", {
        {"\033[25~", {ext(SCAN_F1)}}, {"\033[[A", {ext(SCAN_F2)}}, {"\033[1~", {ext(SCAN_HOME)}},
        {"x", {chr('x')}}, {"\033[[B", {ext(SCAN_F2)}},
    }, d);
}

// The key capabilities of the terminals' own descriptions on this machine and the PC
// key each must give; the Shift forms give the unshifted key.
struct Capability {
    const char* name;
    int scan;
};
constexpr Capability CAPABILITIES[] = {
    {"kf1", SCAN_F1},   {"kf2", SCAN_F2},     {"kf3", SCAN_F3},      {"kf4", SCAN_F4},     {"kf5", SCAN_F5},
    {"kf6", SCAN_F6},   {"kf7", SCAN_F7},     {"kf8", SCAN_F8},      {"kf9", SCAN_F9},     {"kf10", SCAN_F10},
    {"kf11", SCAN_F11}, {"kf12", SCAN_F12},   {"khome", SCAN_HOME},  {"kend", SCAN_END},   {"kcuu1", SCAN_UP},
    {"kcud1", SCAN_DOWN}, {"kcub1", SCAN_LEFT}, {"kcuf1", SCAN_RIGHT}, {"kpp", SCAN_PGUP}, {"knp", SCAN_PGDN},
    {"kich1", SCAN_INSERT}, {"kdch1", SCAN_DELETE}, {"kcbt", SCAN_SHIFT_TAB},
    {"kHOM", SCAN_HOME}, {"kEND", SCAN_END}, {"kDC", SCAN_DELETE}, {"kLFT", SCAN_LEFT}, {"kRIT", SCAN_RIGHT},
    {"kPRV", SCAN_PGUP}, {"kNXT", SCAN_PGDN},
    {"kHOM5", SCAN_CTRL_HOME}, {"kEND5", SCAN_CTRL_END}, {"kPRV5", SCAN_CTRL_PGUP}, {"kNXT5", SCAN_CTRL_PGDN},
    {"kLFT5", SCAN_CTRL_LEFT}, {"kRIT5", SCAN_CTRL_RIGHT}, {"kUP5", host::SCAN_CTRL_UP},
    {"kDN5", host::SCAN_CTRL_DOWN}, {"kIC5", SCAN_CTRL_INSERT}, {"kDC5", host::SCAN_CTRL_DELETE},
};

const char* current_terminfo(const char* name) {
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

TEST(KeyDecoder, EveryKeyOfTheTerminalsOwnDescriptions) {
    // Read with the description loaded (as at run time) and without it (a TERM that
    // names another terminal): both give the PC key.
    int checked_terminals = 0;
    for (const char* term : {"xterm", "xterm-256color", "rxvt", "rxvt-unicode", "linux", "screen", "tmux-256color",
                             "vt220"}) {
        SCOPED_TRACE(term);
        int error = 0;
        if (setupterm(term, 1, &error) != OK) continue;
        ++checked_terminals;
        KeyDecoder with;
        host::add_terminfo_keys(with, current_terminfo);
        for (const Capability& c : CAPABILITIES) {
            const char* bytes = current_terminfo(c.name);
            if (bytes == nullptr) continue;
            SCOPED_TRACE(std::string(c.name) + " " + shown(bytes));
            for (bool loaded : {true, false}) {
                KeyDecoder d = loaded ? with : KeyDecoder{};
                EXPECT_EQ(shown(decode_all(d, bytes)), shown(std::vector<InputEvent>{ext(c.scan)}))
                    << (loaded ? "with" : "without") << " the description";
            }
        }
        del_curterm(cur_term);
    }
    if (checked_terminals == 0) GTEST_SKIP() << "no terminfo entries for these terminals on this machine";
}

}  // namespace
