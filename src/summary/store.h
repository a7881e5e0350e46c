// Appends the summary screen's text to the store file.
#pragma once
#include <cstddef>

namespace summary {

// The store file's path: the program's path with its extension replaced by "dat".
void store_file_path(char* path, std::size_t size);
// Appends rows 1-24, columns 1-79 with CR LF. False on failure, with the reason.
bool store_screen_data(char* reason, std::size_t reason_size);

}  // namespace summary
