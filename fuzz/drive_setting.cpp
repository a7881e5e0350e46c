// Fuzz target: any text as VOLTALLY_DRIVES. It is accepted only with every mapped
// directory absolute and without a trailing "/", and refused with the entry at fault
// and a reason.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/mountinfo.h"

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The environment holds a C string: the value ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string dirs[26], bad_entry, reason;
    const bool accepted = host::parse_drive_setting(text.c_str(), dirs, bad_entry, reason);
    if (!accepted) {
        check(!reason.empty(), "a refusal without a reason");
        return 0;
    }
    check(bad_entry.empty() && reason.empty(), "an accepted setting with a complaint");
    int mapped = 0;
    for (const std::string& dir : dirs) {
        if (dir.empty()) continue;
        ++mapped;
        check(dir[0] == '/', "a relative directory accepted");
        check(dir == "/" || dir.back() != '/', "a directory with a trailing slash");
        check(text.find(dir) != std::string::npos, "a directory the setting does not name");
    }
    check(mapped > 0, "a setting that maps no drive accepted");
    return 0;
}
