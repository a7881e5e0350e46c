// The companion program: finding a file along the search list, and running the
// companion on the selected drive.
#pragma once
#include <cstddef>

namespace shell {

constexpr std::size_t FOUND_PATH_SIZE = 4352;  // a Linux path, a "/", a name and ".*"

// The last search's result: the directory element, "/" and the name as searched,
// or the bare name when nothing was found.
// The notice for a companion that the search does not find; the start-up writes the
// companion's name over the "*" and the blanks after it.
inline constexpr char NOT_PRESENT_TEMPLATE[] = " *            not present ~";
// Linux paths and a PATH of many directories need far more room than a DOS list.
constexpr std::size_t SEARCH_LIST_SIZE = 32768;
// How many leading elements are checked for naming the same directory twice.
constexpr int REPEATS_CHECKED = 256;

// The companion program as the start-up names it.
struct Companion {
    // The name as configured, before the start-up upper-cases companion_name.
    char command[13] = "";
    char not_present_message[sizeof NOT_PRESENT_TEMPLATE] = " *            not present ~";
};

struct Launcher {
    char found_path[FOUND_PATH_SIZE] = "";
    // The search list, built on the first search. The elements are kept one after
    // another, each ending in a NUL: a Linux directory name may hold ";" or ":", so no
    // separator character could split them safely.
    char search_list[SEARCH_LIST_SIZE] = "";
    std::size_t search_list_used = 0;
    int search_list_count = 0;
    bool search_list_built = false;
    // Elements (by position - 1) that name a directory an earlier element names too.
    bool repeated[REPEATS_CHECKED] = {};
};
extern Launcher launcher;

// The 1-based position of the first search-list element (the current directory, the
// directories of PATH, the program's directory; empty elements counted) that holds
// a file matching name, or 0. Sets found_path. Builds the list on its first call.
int find_on_search_path(const char* name);
// Drops the kept search list, so that the next search builds it afresh.
void forget_search_list();
// Runs companion with drive (1 = A; 0 none) current and returns true, or says
// that it is not present and returns false. After a run the drives are the caller's to
// read again.
bool launch_companion(int drive, const Companion& companion);

}  // namespace shell
