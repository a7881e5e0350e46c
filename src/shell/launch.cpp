// The companion program: the search list (current directory, PATH, the program's
// directory), the file search along it, and the launch on the selected drive.
#include "shell/launch.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/run_state.h"
#include "base/settings.h"
#include "platform/platform.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "windows/message.h"

namespace shell {

Launcher launcher;

namespace {

// A Linux file name has at most 255 bytes.
constexpr std::size_t NAME_SIZE = 255 + 1;
constexpr std::size_t CURRENT_DIR_SIZE = 4096;
// The longest reason line a notice shows beside its words.
constexpr std::size_t NOTICE_REASON = 56;

// The length of an element's text without its trailing "/" (a root keeps its one).
std::size_t trimmed_length(const char* text, std::size_t length) {
    while (length > 1 && text[length - 1] == '/') --length;
    return length;
}

// FNV-1a: a cheap first test of whether two elements can be the same directory.
std::uint32_t text_hash(const char* text, std::size_t length) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return hash;
}

void add_element(const char* text, std::size_t length) {
    const auto offset = static_cast<std::uint32_t>(launcher.search_list_used);
    std::memcpy(launcher.search_list + offset, text, length);
    launcher.search_list[offset + length] = '\0';
    launcher.search_list_used += length + 1;

    SearchElement& element = launcher.elements[launcher.search_list_count];
    const std::size_t trimmed = trimmed_length(text, length);
    element.offset = offset;
    element.length = static_cast<std::uint32_t>(length);
    element.hash = text_hash(text, trimmed);
    element.repeats_earlier = false;
    element.repeats_after_first = false;
    // Empty elements are never looked in, so they repeat nothing.
    for (int k = 0; length != 0 && k < launcher.search_list_count; ++k) {
        const SearchElement& earlier = launcher.elements[k];
        if (earlier.hash != element.hash || earlier.length == 0) continue;
        const char* earlier_text = launcher.search_list + earlier.offset;
        if (trimmed_length(earlier_text, earlier.length) != trimmed ||
            std::memcmp(earlier_text, text, trimmed) != 0)
            continue;
        element.repeats_earlier = true;
        if (k > 0) {
            element.repeats_after_first = true;
            break;
        }
    }
    ++launcher.search_list_count;
}

bool element_fits(std::size_t length, std::size_t reserved) {
    return launcher.search_list_count < SEARCH_LIST_ELEMENTS - 1 &&
           launcher.search_list_used + length + 1 + reserved <= SEARCH_LIST_SIZE;
}

void build_search_list() {
    launcher.search_list_used = 0;
    launcher.search_list_count = 0;

    // The program's directory without its trailing "/", except the root, which
    // would otherwise become an empty element and never be searched.
    std::size_t program_length = std::strlen(base::run.program_dir);
    if (program_length > 1 && base::run.program_dir[program_length - 1] == '/') --program_length;
    // Its room is kept free first, so that a long PATH cannot push it out.
    const std::size_t program_room = program_length + 1;

    char current[CURRENT_DIR_SIZE];
    if (!plat::get_current_dir(current, sizeof current)) current[0] = '\0';
    const std::size_t current_length = std::strlen(current);
    if (element_fits(current_length, program_room))
        add_element(current, current_length);
    else
        add_element("", 0);

    // PATH separates its directories with ":" on Linux. An unset PATH still gives
    // one (empty) element, so the program's directory keeps its position. A PATH
    // too long for the list, or of more elements than it has room for, is cut after
    // the last directory that fits whole.
    const char* path = plat::get_env("PATH");
    if (path == nullptr) path = "";
    for (const char* start = path;;) {
        const char* end = std::strchr(start, ':');
        if (end == nullptr) end = start + std::strlen(start);
        const auto length = static_cast<std::size_t>(end - start);
        if (!element_fits(length, program_room)) break;
        add_element(start, length);
        if (*end == '\0') break;
        start = end + 1;
    }

    add_element(base::run.program_dir, program_length);
}

void set_path(Found& found, const char* text) {
    std::size_t length = std::strlen(text);
    if (length >= FOUND_PATH_SIZE) length = FOUND_PATH_SIZE - 1;
    std::memcpy(found.path, text, length);
    found.path[length] = '\0';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The spellings a name is looked for in: as given, in upper case for a file (the
// DOS spelling), in lower case (the Linux one); each once, with its length.
struct Spellings {
    char names[3][NAME_SIZE];
    std::size_t lengths[3];
    int count = 0;
};

Spellings spellings_of(const char* name, Look look) {
    Spellings s;
    const std::size_t length = std::strlen(name);
    std::memcpy(s.names[s.count], name, length + 1);
    s.lengths[s.count++] = length;
    for (int form = 0; form < 2; ++form) {
        if (form == 0 && look == Look::program) continue;
        char* spelling = s.names[s.count];
        for (std::size_t i = 0; i <= length; ++i) spelling[i] = form == 0 ? upper(name[i]) : lower(name[i]);
        bool known = false;
        for (int k = 0; k < s.count; ++k) known = known || std::memcmp(s.names[k], spelling, length) == 0;
        if (!known) s.lengths[s.count++] = length;
    }
    return s;
}

// Looks for the spellings in directory (length bytes of text): one stat each, no
// directory read; the directory and its "/" are put in front once. A file that fails
// the trust rule is passed over, the first one noted; a directory that does not answer
// is left at its first question.
bool find_spellings(const char* directory, std::size_t length, const Spellings& spellings, Found& found) {
    if (length == 0 || length + 1 + spellings.lengths[0] >= FOUND_PATH_SIZE) return false;
    char candidate[FOUND_PATH_SIZE];
    std::memcpy(candidate, directory, length);
    std::size_t used = length;
    if (candidate[used - 1] != '/') candidate[used++] = '/';
    for (int k = 0; k < spellings.count; ++k) {
        std::memcpy(candidate + used, spellings.names[k], spellings.lengths[k] + 1);
        const plat::FileCheck check = plat::check_file(candidate, true);
        if (check == plat::FileCheck::usable) {
            std::memcpy(found.path, candidate, used + spellings.lengths[k] + 1);
            found.found = true;
            return true;
        }
        if (check == plat::FileCheck::absent || check == plat::FileCheck::not_regular) continue;
        if (found.skipped_check == plat::FileCheck::usable) {
            std::memcpy(found.skipped_path, candidate, used + spellings.lengths[k] + 1);
            found.skipped_check = check;
        }
        if (check == plat::FileCheck::no_answer) return false;
    }
    return false;
}

bool name_searchable(const char* name) {
    const std::size_t length = std::strlen(name);
    return length != 0 && length < NAME_SIZE;
}

// Whether a search for look asks the element at position (1-based): a program is never
// taken from the current directory, nor from a PATH directory named relative to it, as
// a shell without "." in PATH does; a directory asked already is not asked again.
bool element_asked(const SearchElement& element, int position, Look look) {
    const char* text = launcher.search_list + element.offset;
    if (look == Look::program) return position != 1 && text[0] == '/' && !element.repeats_after_first;
    return !element.repeats_earlier;
}

// The search of the list for spellings into found; true when found.
bool search_list_for(const Spellings& spellings, Look look, Found& found) {
    if (!launcher.search_list_built) {
        build_search_list();
        launcher.search_list_built = true;
    }
    for (int k = 0; k < launcher.search_list_count; ++k) {
        const SearchElement& element = launcher.elements[k];
        if (element_asked(element, k + 1, look) &&
            find_spellings(launcher.search_list + element.offset, element.length, spellings, found)) {
            found.position = k + 1;
            return true;
        }
    }
    return false;
}

}  // namespace

Found find_on_search_path(const char* name, Look look) {
    Found found;
    // The search is one question: the file systems are looked at once for it.
    plat::hold_looks();
    if (!name_searchable(name) || !search_list_for(spellings_of(name, look), look, found)) set_path(found, name);
    plat::release_looks();
    return found;
}

namespace {

// The search of find_on_search_path_then, under its hold.
bool search_then(const char* name, const char* const* further, int count, Found& found) {
    if (!name_searchable(name)) return false;
    const Spellings spellings = spellings_of(name, Look::file);
    if (search_list_for(spellings, Look::file, found)) return true;
    for (int k = 0; k < count; ++k)
        if (further[k] != nullptr && find_spellings(further[k], std::strlen(further[k]), spellings, found))
            return true;
    return false;
}

}  // namespace

Found find_on_search_path_then(const char* name, const char* const* further, int count) {
    Found found;
    plat::hold_looks();
    if (!search_then(name, further, count, found)) set_path(found, name);
    plat::release_looks();
    return found;
}

void forget_search_list() {
    launcher.search_list_built = false;
    launcher.search_list_used = 0;
    launcher.search_list_count = 0;
}

bool companion_name_allowed(const char* name) {
    if (name[0] == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte <= ' ' || byte == 0x7F || std::strchr("/\\|&;<>()$`\"'*?[]#~=%{}!^,", byte) != nullptr)
            return false;
    }
    return true;
}

bool launch_companion(int drive, const Companion& companion) {
    base::set_help_context(base::HELP_LAUNCH);
    // Linux program names are case-sensitive: the name is looked for and run as it
    // was configured, while the screen texts show it upper-cased.
    const char* name = companion.command[0] != '\0' ? companion.command : base::settings.companion_name;
    const Found program = companion_name_allowed(name) ? find_on_search_path(name, Look::program) : Found{};
    if (!program.found) {
        win::message_box(companion.not_present_message);
        return false;
    }

    const std::uint8_t attr = screen::text_attr();
    screen::set_text_attr(screen::NORMAL_ATTR);
    screen::clear_screen();
    screen::set_text_attr(attr);
    // The companion gets the standard meaning of attribute bit 7.
    screen::blink_on();
    if (drive >= 1) plat::select_drive(drive - 1);
    const plat::ProgramRun run = plat::run_program(program.path, name);
    screen::blink_off();
    if (!run.ran && run.reason[0] != '\0') {
        char text[96];
        std::snprintf(text, sizeof text, " %s cannot be started: ~ %.*s ~", base::settings.companion_name,
                      static_cast<int>(NOTICE_REASON), run.reason);
        win::message_box(text);
    }
    return true;
}

}  // namespace shell
