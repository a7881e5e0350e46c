// The run state: the help context keeps the low byte, and the reset gives entry values.
#include "base/run_state.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RunState, HelpContextKeepsTheLowByte) {
    base::reset_run_state();
    base::set_help_context(5);
    EXPECT_EQ(base::run.help_context, 5);
    base::set_help_context(0x107);
    EXPECT_EQ(base::run.help_context, 7);
}

TEST(RunState, ResetGivesTheEntryValues) {
    base::run.range_start = 7;
    base::run.unattended_run = true;
    std::strcpy(base::run.config_extension, "INI");
    base::run.help_state = 1;
    base::reset_run_state();
    EXPECT_EQ(base::run.range_start, 3);
    EXPECT_FALSE(base::run.unattended_run);
    EXPECT_STREQ(base::run.config_extension, "CFG");
    EXPECT_EQ(base::run.help_state, -1);
    EXPECT_EQ(std::strlen(base::run.identification_line), 77u);
}
