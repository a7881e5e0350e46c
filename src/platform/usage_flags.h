// The arguments that ask for the usage text, shared by the start's choice of a run
// without a terminal and by the entry that prints it.
#pragma once
#include <cstring>

namespace plat {

// "--help", and the short spellings that DOS and Unix users type for it: "-h", "-?"
// and "/?". "-H" and "c-h" stay drive ranges.
inline bool asks_for_usage(const char* argument) {
    if (argument == nullptr) return false;
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 ||
           std::strcmp(argument, "-?") == 0 || std::strcmp(argument, "/?") == 0;
}

}  // namespace plat
