// Small file helpers for tests that look at what the program wrote.
#pragma once
#include <string>

namespace test_files {

// The whole content of the file at path; "" when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace test_files
