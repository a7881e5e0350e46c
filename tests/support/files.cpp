/*
 * Copies a file's bytes into a string in binary mode, keeping CR LF.
 */
#include "support/files.h"

#include <fstream>
#include <sstream>

namespace test_files {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace test_files
