// Fuzz target: any text as VOLTALLY_DRIVES and as VOLTALLY_HIDE. A drive setting is
// accepted only with every mapped directory absolute and without a trailing "/"; a
// hide setting only with absolute mount-point patterns other than "/" or plain type
// patterns, free of control characters; a refusal names the entry at fault and why.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/mountinfo.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"

// The helpers for network and FUSE mount points send the screen first; there is none.
void host::flush_screen() {}
// Nor a terminal whose signal characters a wait lets act.
void host::terminal_signals_during_wait(bool) {}
// Nor signals set by the program for a helper to give back.
void host::restore_found_signals() {}

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void check_drive_setting(const std::string& text) {
    std::string dirs[26], bad_entry, reason;
    if (!host::parse_drive_setting(text.c_str(), dirs, bad_entry, reason)) {
        check(!reason.empty(), "a drive setting refused without a reason");
        return;
    }
    check(bad_entry.empty() && reason.empty(), "an accepted drive setting with a complaint");
    int mapped = 0;
    for (const std::string& dir : dirs) {
        if (dir.empty()) continue;
        ++mapped;
        check(dir[0] == '/', "a relative directory accepted");
        check(dir == "/" || dir.back() != '/', "a directory with a trailing slash");
        check(text.find(dir) != std::string::npos, "a directory the setting does not name");
    }
    check(mapped > 0, "a drive setting that maps no drive accepted");
}

void check_hide_setting(const std::string& text) {
    std::vector<std::string> patterns;
    std::string bad_entry, reason;
    if (!host::parse_hide_setting(text.c_str(), patterns, bad_entry, reason)) {
        check(!reason.empty(), "a hide setting refused without a reason");
        return;
    }
    check(bad_entry.empty() && reason.empty(), "an accepted hide setting with a complaint");
    check(!patterns.empty(), "a hide setting that hides nothing accepted");
    host::Mount root;
    root.target = "/";
    root.fstype = "ext4";
    for (const std::string& p : patterns) {
        check(!p.empty(), "an empty hide pattern");
        for (unsigned char c : p) check(c >= 0x20 && c != 0x7F, "a control character in a hide pattern");
        if (p[0] == '/') {
            check(p == "/" || p.back() != '/', "a mount-point pattern with a trailing slash");
            check(p != "/", "\"/\" accepted as hidden");
        } else {
            check(p.find('/') == std::string::npos, "a type pattern with a \"/\"");
        }
    }
    static_cast<void>(host::hidden_by(root, patterns));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The environment holds C strings: a value ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string value = text.c_str();
    check_drive_setting(value);
    check_hide_setting(value);
    return 0;
}
