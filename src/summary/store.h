// Appends the summary screen's text to the store file, and the texts that name it.
#pragma once
#include <cstddef>

namespace summary {

// Room for the store file's path.
constexpr std::size_t STORE_PATH_ROOM = 4096 + 8;
// The cells the F3 confirmation has for the file's name: a notice line is at most 77
// characters, " Screen data appended to " and a closing blank take 26.
constexpr std::size_t SHOWN_NAME_WIDTH = 51;
// Room for the F3 confirmation text, and for the unattended run's failure message.
constexpr std::size_t CONFIRMATION_SIZE = 80;
constexpr std::size_t FAILURE_MESSAGE_SIZE = 1280;

// The store file's path as the platform places it (cut to size).
void store_file_path(char* path, std::size_t size);

// Appends rows 1-24, columns 1-79 with CR LF to the store file; path gets the file
// written to or tried. False on failure, with the reason.
bool store_screen_data(char* path, std::size_t path_size, char* reason, std::size_t reason_size);

// The F3 confirmation for the file at path: " Screen data appended to NAME ~", the
// home directory taken from HOME.
void store_confirmation(const char* path, char* text, std::size_t size);

// The F3 notice when the store failed: " Screen data not appended to NAME ~ REASON ~",
// NAME as win::shown_path gives it (home from HOME); without a path, " Screen data
// not appended: REASON ~". text holds NOTICE_SIZE bytes.
constexpr std::size_t NOTICE_SIZE = 160;
void store_failure_notice(const char* path, const char* reason, char* text, std::size_t size);
// The same notice when the history file at path could not be appended to: " History
// not appended to NAME ~ REASON ~".
void history_failure_notice(const char* path, const char* reason, char* text, std::size_t size);

// The unattended run's line for standard error when the store failed: "voltally:
// cannot append to PATH: REASON", the path with its control bytes made visible
// ("voltally: screen data not appended: REASON" when no path could be made).
void store_failure_message(const char* path, const char* reason, char* out, std::size_t size);

}  // namespace summary
