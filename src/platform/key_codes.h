// A key as every screen sees it, the key pair, and the codes of the keys the program
// knows: the ASCII codes of the control keys and the PC keyboard's scan codes of the
// extended keys (the second byte of a (0, scan) pair as DOS delivers it).
#pragma once

namespace plat {

// (character, 0) for an ordinary key, (0, scan code) for an extended key; (0, 0) is
// no key (a time-out).
struct KeyPair {
    int ascii = 0;
    int scan = 0;
    friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

constexpr int ASCII_BACKSPACE = 8, ASCII_TAB = 9, ASCII_ENTER = 13, ASCII_ESC = 27;

constexpr int SCAN_SHIFT_TAB = 15;
constexpr int SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F3 = 61, SCAN_F4 = 62, SCAN_F5 = 63,
              SCAN_F6 = 64, SCAN_F7 = 65, SCAN_F8 = 66, SCAN_F9 = 67, SCAN_F10 = 68;
constexpr int SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
              SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INSERT = 82, SCAN_DELETE = 83;
constexpr int SCAN_CTRL_LEFT = 115, SCAN_CTRL_RIGHT = 116, SCAN_CTRL_END = 117,
              SCAN_CTRL_PGDN = 118, SCAN_CTRL_HOME = 119, SCAN_CTRL_PGUP = 132;
constexpr int SCAN_F11 = 133, SCAN_F12 = 134, SCAN_CTRL_INSERT = 146;

// The scan code of a letter key (either case), as Alt+letter delivers it; 0 otherwise.
constexpr int letter_scan(char c) {
    constexpr char ROWS[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower < 'a' || lower > 'z') return 0;
    for (int i = 0; i < static_cast<int>(sizeof ROWS) - 1; ++i)
        if (ROWS[i] == lower) return 16 + i;
    return 0;
}

}  // namespace plat
