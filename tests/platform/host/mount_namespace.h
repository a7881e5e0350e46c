// Runs a host test inside a private mount namespace, so that what it mounts is seen
// by no other process and goes away with it.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace mount_ns {

// Whether this process is the re-run of a test inside its namespace.
bool inside();

// Why the current process cannot mount in a namespace of its own; empty when it can.
std::string cannot_enter();

// Runs the current test again under `unshare -m --propagation private` and expects
// it to pass there; its output joins this test's.
void run_current_test_inside();

// A new empty directory under /tmp; removed with remove_tree.
std::string make_temp_dir(const char* tag);
void remove_tree(const std::string& path);

// Runs a shell command line; true when it exits 0.
bool shell(const std::string& command);

}  // namespace mount_ns

// The first statement of a test that mounts: outside the namespace it re-runs the test
// inside one (or skips it with the reason) and returns.
#define RUN_IN_PRIVATE_MOUNT_NAMESPACE()                                   \
    do {                                                                   \
        if (!mount_ns::inside()) {                                         \
            const std::string why_not = mount_ns::cannot_enter();          \
            if (!why_not.empty()) GTEST_SKIP() << why_not;                 \
            mount_ns::run_current_test_inside();                           \
            return;                                                        \
        }                                                                  \
    } while (0)
