// The signal set-up without a terminal and in a helper process: only the file-size
// limit's signal is set, a signal ignored at start stays ignored, and a helper gets
// every signal back as the program found it. Each case runs in a child of its own,
// since the dispositions are the process's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/child_process.h"
#include "platform/host/guard.h"
#include "platform/host/signals.h"

namespace {

// 'i' ignored, 'd' default, 'h' a handler.
char disposition(int sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0) return '?';
    return now.sa_handler == SIG_IGN ? 'i' : now.sa_handler == SIG_DFL ? 'd' : 'h';
}

// The dispositions of the signals the cases look at, in this order.
constexpr int WATCHED[] = {SIGXFSZ, SIGUSR1, SIGTERM, SIGINT, SIGTSTP, SIGWINCH, SIGCHLD};
constexpr int WATCHED_COUNT = sizeof WATCHED / sizeof WATCHED[0];

struct Dispositions {
    char of[WATCHED_COUNT + 1];
};

void take(Dispositions& d) {
    for (int i = 0; i < WATCHED_COUNT; ++i) d.of[i] = disposition(WATCHED[i]);
    d.of[WATCHED_COUNT] = '\0';
}

struct Case {
    const char* name;
    bool file_size_ignored_at_start;
    const char* after_start;  // the program's own, after install_signal_handlers
    const char* in_helper;    // what a helper has
};

// Standard input from /dev/null: no terminal. SIGUSR1 is ignored at start throughout.
int start_and_ask_helper(void* context) {
    const Case& c = *static_cast<const Case*>(context);
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) != STDIN_FILENO) return 2;
    for (int sig : WATCHED) signal(sig, SIG_DFL);
    signal(SIGUSR1, SIG_IGN);
    if (c.file_size_ignored_at_start) signal(SIGXFSZ, SIG_IGN);
    host::install_signal_handlers(false);
    Dispositions own{}, helper{};
    take(own);
    const auto ask = [](Dispositions& reply) { take(reply); };
    const host::HelperAnswer answer = host::ask_helper(ask, helper);
    std::printf("%s %s %d\n", own.of, helper.of, answer == host::HelperAnswer::given ? 1 : 0);
    return 0;
}

TEST(Signals, WithoutATerminalOnlyTheFileSizeSignalIsSetAndHelpersGetTheFoundOnes) {
    // Order: XFSZ USR1 TERM INT TSTP WINCH CHLD. The helper's SIGCHLD is the default
    // again, whatever reaper the program has.
    const Case cases[] = {
        {"file-size signal at its default", false, "iiddddd", "diddddd"},
        {"file-size signal ignored at start", true, "iiddddd", "iiddddd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const child_test::Outcome o = child_test::in_child(start_and_ask_helper, const_cast<Case*>(&c));
        ASSERT_EQ(o.status, 0) << o.err;
        char own[16] = "", helper[16] = "";
        int given = 0;
        ASSERT_EQ(std::sscanf(o.out.c_str(), "%15s %15s %d", own, helper, &given), 3) << o.out;
        EXPECT_STREQ(own, c.after_start);
        EXPECT_EQ(given, 1) << "the helper gave no answer";
        EXPECT_STREQ(helper, c.in_helper);
    }
}

}  // namespace
