// Key pairs in test failures: (ascii, scan) instead of raw bytes.
#pragma once
#include <optional>
#include <ostream>

#include "platform/key_codes.h"

namespace plat {

inline void PrintTo(const KeyPair& key, std::ostream* out) { *out << "(" << key.ascii << ", " << key.scan << ")"; }

}  // namespace plat

namespace key_test {

constexpr plat::KeyPair character(int c) { return {c, 0}; }
constexpr plat::KeyPair extended(int scan) { return {0, scan}; }
constexpr plat::KeyPair NO_KEY{};

}  // namespace key_test
