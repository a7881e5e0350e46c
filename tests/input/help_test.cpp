// The help state and context while no help file is available.
#include <gtest/gtest.h>

#include "input/help.h"
#include "platform/sim/sim.h"

namespace {

// 0x107 is 263; dropping the 0x100 part leaves 7, while 5 fits in a byte and comes back unchanged.
TEST(Help, ContextKeepsTheLowByte) {
    sim::reset();
    input::set_help_context(5);
    EXPECT_EQ(input::help_context, 5);
    input::set_help_context(0x107);
    EXPECT_EQ(input::help_context, 7);
}

// Starting the state at -1 proves that show_help itself writes the 0; the later open_help_file
// call only has to keep it.
TEST(Help, ViewerFindsNoHelpAndLeavesTheScreen) {
    sim::reset();
    input::help_state = -1;
    input::set_help_context(3);
    const std::string before = sim::screen_text();
    input::show_help();
    EXPECT_EQ(input::help_state, 0);
    EXPECT_EQ(input::help_context, 3);
    EXPECT_EQ(sim::screen_text(), before);
    EXPECT_TRUE(sim::beeps().empty());
    input::open_help_file();
    EXPECT_EQ(input::help_state, 0);
}

}  // namespace
