// The summary screen's keys: one table binds each key to an action, and each action
// says through its reaction what to redraw.
#pragma once
#include <cstddef>

#include "platform/key_codes.h"
#include "summary/summary_screen.h"

namespace summary {

// One row a key: an ordinary key by its character (scan 0), an extended key by its
// scan code (character 0).
struct Binding {
    plat::KeyPair key;
    Reaction (*act)(SummaryState& state);
};

// The table, in the order the help file lists the keys.
extern const Binding SUMMARY_KEYS[];
extern const std::size_t SUMMARY_KEY_COUNT;

// Acts on one key of the summary screen: its row of the table, or for a character
// without a row the drive whose letter it is (its code with bits 5 and 6 cleared);
// any other key does nothing.
Reaction summary_key(SummaryState& state, plat::KeyPair key);

}  // namespace summary
