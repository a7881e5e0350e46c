// File services shared by both backends: DOS names on a POSIX file system.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace plat {

// Why a file that check_file did not find usable was left alone, as a phrase after
// its path ("its directory can be written to by others"); "" for usable.
const char* file_check_text(FileCheck check);

// Whether name matches the DOS wildcard pattern (case-insensitive; "*" and "?",
// and NAME.* also matching NAME without an extension).
bool dos_wildcard_match(const char* pattern, const char* name);

// Resolves path: each element exactly, else case-insensitively. Empty when missing.
// Both "/" and "\" separate elements.
std::string resolve_dos_path(const char* path);

// Resolves path for creating a file: the directories must exist (as above); the last
// element is the existing entry it names, else it stays as written. Empty when a
// directory is missing. written_missing: the caller found path missing as written
// (written_new_path), so that spelling is not asked again.
std::string resolve_dos_new_path(const char* path, bool written_missing = false);

// Where the spelling lookups below may look. A backend on whose file systems a call can
// block for good (a network or FUSE server that stopped answering) sets a fence around
// its own calls: it tells whether this process may look at path, walked as the kernel
// walks it (links followed, the last one too). The path as the caller wrote it, and
// each of its leading parts, are the caller's to have cleared: the fence is asked only
// about the other spellings a lookup finds. A look the fence refuses is not taken: the
// lookup ends finding nothing, and look_fenced() says so until clear_look_fenced().
// Without a fence (nullptr, the state reset_directory_reads leaves) every look is taken.
using LookFence = bool (*)(const std::string& path);
void set_look_fence(LookFence fence);
bool look_fenced();
void clear_look_fenced();

// path with each element as written, "/" separating them: what resolve_dos_path gives
// when every element is there in that spelling. Empty for an empty path.
std::string written_path(const char* path);

// path with each element as written, "/" separating them: what resolve_dos_new_path
// gives when every element is there in that spelling. Empty when path names no file
// (it is empty or ends in a separator).
std::string written_new_path(const char* path);

// The directory reads of the spelling lookups above while the platform's looks are
// held (plat::hold_looks, which calls these): the last directory a lookup read answers
// the next lookup in it, with the names this process made there since. Holds nest.
void hold_directory_reads();
void release_directory_reads();
// The next lookup reads its directory again (after a critical-error prompt, when the
// user may have changed anything).
void forget_directory_reads();
// No hold and nothing kept: the state a test case or a new run starts from.
void reset_directory_reads();
// This process made the entry path: a kept read of its directory lists it from now on.
void note_new_entry(const std::string& path);

// The first regular file matching pattern's last element in its directory;
// directories never match. name gets at most 12 characters.
// Files whose name starts with "." count as hidden and match only with ATTR_HIDDEN.
bool find_first_file(const char* pattern, unsigned attributes, char name[13]);

// Whether path is base or lies below it, counting whole path elements only.
bool path_within(std::string_view path, std::string_view base);

// The store file beside the program: program's path with the extension of its last
// element (what follows its last dot, unless that dot starts the name) replaced by
// "dat", or "dat" added. Written into path, cut to size; false when it was cut or the
// program's path is empty (path then empty).
bool store_file_beside(const char* program, char* path, std::size_t size);

}  // namespace plat
