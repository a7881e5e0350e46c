// The companion program: the search list (current directory, PATH, the program's
// directory), the file search along it, and the launch on the selected drive.
#include "shell/launch.h"

#include <cstdint>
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

constexpr unsigned SEARCH_ATTRIBUTES =
    plat::ATTR_READ_ONLY | plat::ATTR_HIDDEN | plat::ATTR_ARCHIVE;
// A Linux file name has at most 255 bytes; ".*" may be added.
constexpr std::size_t NAME_SIZE = 255 + 3;
constexpr std::size_t CURRENT_DIR_SIZE = 4096;


void add_element(const char* text, std::size_t length) {
    std::memcpy(launcher.search_list + launcher.search_list_used, text, length);
    launcher.search_list[launcher.search_list_used + length] = '\0';
    launcher.search_list_used += length + 1;
    ++launcher.search_list_count;
}

bool element_fits(std::size_t length, std::size_t reserved) {
    return launcher.search_list_used + length + 1 + reserved <= SEARCH_LIST_SIZE;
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
    // too long for the list is cut after the last directory that fits whole.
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

void set_found_path(const char* text) {
    std::size_t length = std::strlen(text);
    if (length >= FOUND_PATH_SIZE) length = FOUND_PATH_SIZE - 1;
    std::memcpy(launcher.found_path, text, length);
    launcher.found_path[length] = '\0';
}

}  // namespace

namespace {

// Marks the elements that name a directory an earlier element names too (/bin and
// /usr/bin are one directory on most systems today): one stat each, once per list.
void mark_repeated_directories() {
    plat::DirectoryId ids[REPEATS_CHECKED];
    int known = 0;
    const char* element = launcher.search_list;
    for (int i = 0; i < launcher.search_list_count && i < REPEATS_CHECKED; ++i) {
        const std::size_t length = std::strlen(element);
        plat::DirectoryId id{};
        launcher.repeated[i] = false;
        if (length != 0 && plat::directory_id(element, id)) {
            for (int k = 0; k < known && !launcher.repeated[i]; ++k)
                launcher.repeated[i] = ids[k].device == id.device && ids[k].inode == id.inode;
            if (!launcher.repeated[i]) ids[known++] = id;
        }
        element += length + 1;
    }
}

}  // namespace

int find_on_search_path(const char* name) {
    if (!launcher.search_list_built) {
        build_search_list();
        mark_repeated_directories();
        launcher.search_list_built = true;
    }

    // An empty name would search for ".*", which any hidden file matches.
    const std::size_t name_length = std::strlen(name);
    if (name_length == 0 || name_length + 3 > NAME_SIZE) {
        set_found_path(name);
        return 0;
    }
    char pattern[NAME_SIZE];
    std::memcpy(pattern, name, name_length + 1);
    std::size_t pattern_length = name_length;
    if (std::strchr(name, '.') == nullptr) {
        std::memcpy(pattern + name_length, ".*", 3);
        pattern_length += 2;
    }

    const char* element = launcher.search_list;
    for (int position = 1; position <= launcher.search_list_count; ++position) {
        const std::size_t length = std::strlen(element);
        const char* next = element + length + 1;
        // An element too long to take the name cannot be a directory on Linux anyway;
        // a directory already looked through under an earlier name has nothing new.
        if (length != 0 && length + 1 + pattern_length < FOUND_PATH_SIZE &&
            !(position <= REPEATS_CHECKED && launcher.repeated[position - 1])) {
            std::memcpy(launcher.found_path, element, length);
            std::size_t used = length;
            if (launcher.found_path[used - 1] != '/') launcher.found_path[used++] = '/';
            std::memcpy(launcher.found_path + used, pattern, pattern_length + 1);
            char entry[13];
            if (plat::find_first(launcher.found_path, SEARCH_ATTRIBUTES, entry)) return position;
        }
        element = next;
    }
    set_found_path(name);
    return 0;
}

void forget_search_list() {
    launcher.search_list_built = false;
    launcher.search_list_used = 0;
    launcher.search_list_count = 0;
}

bool launch_companion(int drive, const Companion& companion) {
    base::set_help_context(base::HELP_LAUNCH);
    if (find_on_search_path(base::settings.companion_name) == 0) {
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
    // Linux command names are case-sensitive, so the name runs as it was configured,
    // not in the upper case that the screen texts show. It is the user's own setting
    // and running it is the point, so it goes to the shell as it stands.
    plat::run_command(companion.command[0] != '\0' ? companion.command : base::settings.companion_name);
    screen::blink_off();
    return true;
}

}  // namespace shell
