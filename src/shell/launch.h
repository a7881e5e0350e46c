// The companion program: finding a file along the search list, and running the
// companion on the selected drive.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace shell {

constexpr std::size_t FOUND_PATH_SIZE = 4352;  // a Linux path, a "/" and a name

// The notice for a companion that the search does not find; the start-up writes the
// companion's name over the "*" and the blanks after it.
inline constexpr char NOT_PRESENT_TEMPLATE[] = " *            not present ~";
// Linux paths and a PATH of many directories need far more room than a DOS list.
constexpr std::size_t SEARCH_LIST_SIZE = 32768;

// What a search looks for. file: the name as given, in upper and in lower case, in
// every element (the configuration file); program: the name as given and in lower
// case, in PATH's absolute directories and the program's, never in the current
// directory (the companion).
enum class Look { file, program };

// The companion program as the start-up names it.
struct Companion {
    // The name as configured, before the start-up upper-cases companion_name.
    char command[13] = "";
    char not_present_message[sizeof NOT_PRESENT_TEMPLATE] = " *            not present ~";
};

// The most elements the search list holds; a PATH of more is cut as a long one is.
constexpr int SEARCH_LIST_ELEMENTS = 4096;

// One element of the search list: where its text starts in the list, its length, and
// whether an earlier element names the same directory (the same text, trailing "/"
// aside), so that a search asks each directory once.
struct SearchElement {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t hash;             // of the text without its trailing "/"
    bool repeats_earlier;           // an earlier element is the same directory
    bool repeats_after_first;       // one at position 2 or later is (the current
                                    // directory, position 1, is no program's place)
};

struct Launcher {
    // The search list, built on the first search. The elements are kept one after
    // another, each ending in a NUL: a Linux directory name may hold ";" or ":", so no
    // separator character could split them safely. Only the first search_list_used
    // bytes and search_list_count elements mean anything: the arrays are left as they
    // are by a reset, which so touches none of their pages; the counts come first, on
    // the page the list starts on.
    std::size_t search_list_used = 0;
    int search_list_count = 0;
    bool search_list_built = false;
    char search_list[SEARCH_LIST_SIZE];
    SearchElement elements[SEARCH_LIST_ELEMENTS];
};
extern Launcher launcher;

// What a search found: whether a usable file is there, the 1-based position of the
// search-list element that holds it (0 for none, and for a directory searched after
// the list), its path (the bare name when nothing was found), and the first file the
// search passed over and why (usable: none was). The two paths start empty without
// the rest of their room being cleared: a Found lives on the stack, and clearing
// 8 KiB there costs more than the search it reports.
struct Found {
    bool found = false;
    int position = 0;
    char path[FOUND_PATH_SIZE];
    char skipped_path[FOUND_PATH_SIZE];
    plat::FileCheck skipped_check = plat::FileCheck::usable;
    Found() { path[0] = skipped_path[0] = '\0'; }
};

// Looks along the search list (the current directory, the directories of PATH, the
// program's directory; empty elements counted) for the first element that holds a
// usable file of one of name's spellings (looked at by stat, under the trust rule).
// Builds the list on its first call.
Found find_on_search_path(const char* name, Look look = Look::file);
// Looks along the search list as find_on_search_path does, then in each of the further
// directories (count of them) in turn; a file found in one of those has position 0.
Found find_on_search_path_then(const char* name, const char* const* further, int count);
// Drops the kept search list, so that the next search builds it afresh: the launcher's
// state as at program entry.
void forget_search_list();
// Whether name can be a companion program: a file name without "/", blanks, control
// bytes or characters a shell would act on.
bool companion_name_allowed(const char* name);
// Runs the companion found along the search list by exec, with drive (1 = A; 0 none)
// current, and returns true (a start that fails is told in a notice); or says that it
// is not present and returns false. After a run the drives are the caller's to read
// again.
bool launch_companion(int drive, const Companion& companion);

}  // namespace shell
