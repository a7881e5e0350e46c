// A FUSE server that never answers, holding the store file of an interactive run: F3
// shows its notice within the time limit, and Ctrl+C or SIGTERM during the wait end
// the program at once with the terminal restored.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "harness.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/test_fuse.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A dead server at base/share, the program's store file on it (or store, a path that
// leads there), and each run its own runtime directory (so that each meets the dead
// server afresh).
struct DeadStore {
    std::string base = mount_ns::make_temp_dir("e2e-dead");
    std::string point = base + "/share";
    std::string dir = e2e::temp_dir();
    e2e::Options options;
    int runs = 0;
    DeadStore() {
        options.drives = "C=" + e2e::temp_dir();
        options.directory = dir;
        options.program = e2e::link_program(dir);
    }
    ~DeadStore() { mount_ns::remove_tree(base); }
    e2e::Options next(const std::string& store = "") {
        e2e::Options o = options;
        const std::string runtime = base + "/runtime-" + std::to_string(++runs);
        mkdir(runtime.c_str(), 0700);
        o.env = {"VOLTALLY_STORE=" + (store.empty() ? point + "/voltally.dat" : store), "XDG_RUNTIME_DIR=" + runtime};
        return o;
    }
};

#define DEAD_SERVER_PROLOGUE()                                          \
    do {                                                                \
        const std::string why_not_fuse = test_fuse::cannot_serve();     \
        if (!why_not_fuse.empty()) GTEST_SKIP() << why_not_fuse;        \
        RUN_IN_PRIVATE_MOUNT_NAMESPACE();                               \
    } while (0)

bool restored(const e2e::Terminal& t) {
    const termios a = t.modes(), b = t.initial_modes();
    return !t.altscreen && t.mouse_mode == 0 && t.cursor_visible && a.c_lflag == b.c_lflag &&
           a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag;
}

TEST(DeadServer, StoreOnADeadMountShowsItsNoticeWithinThreeSeconds) {
    DEAD_SERVER_PROLOGUE();
    DeadStore d;
    ASSERT_EQ(mkdir(d.point.c_str(), 0755), 0);
    test_fuse::Server server(d.point, false);
    ASSERT_TRUE(server.running());
    // On it as written, and in a spelling found only by reading base.
    for (const std::string& store : {d.point + "/voltally.dat", d.base + "/SHARE/voltally.dat"}) {
        SCOPED_TRACE(store);
        e2e::Terminal t(d.next(store));
        ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
        const auto started = std::chrono::steady_clock::now();
        t.send("\033OR");  // F3
        // The notice, its reason included (its rows may come in more than one piece).
        ASSERT_TRUE(t.wait_for([&] { return t.screen().find("no answer within 2 seconds") != std::string::npos; },
                               3000))
            << t.screen();
        EXPECT_LT(seconds_since(started), 3.0);
        EXPECT_NE(t.screen().find("not appended"), std::string::npos) << t.screen();
        // The program goes on: the notice closes with a key, Esc ends it.
        t.send("\r");
        ASSERT_TRUE(t.wait_for([&] { return t.screen().find("not appended") == std::string::npos; }))
            << t.screen();
        t.send("\033");
        const int status = t.wait_exit();
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Started in a directory on the dead server (entered while it still let in), or
// with HOME there: the configuration search passes over it and the screen comes up.
TEST(DeadServer, ScreenComesUpWithTheCurrentDirectoryOrHomeOnADeadMount) {
    DEAD_SERVER_PROLOGUE();
    DeadStore d;
    ASSERT_EQ(mkdir(d.point.c_str(), 0755), 0);
    test_fuse::Server server(d.point, false, true);
    ASSERT_TRUE(server.running());
    for (const char* where : {"current directory", "HOME"}) {
        SCOPED_TRACE(where);
        e2e::Options o = d.next();
        o.env.erase(o.env.begin());  // the store stays beside the program
        if (std::strcmp(where, "HOME") == 0) o.env.push_back("HOME=" + d.point);
        else o.directory = d.point;
        const auto started = std::chrono::steady_clock::now();
        e2e::Terminal t(o);
        ASSERT_TRUE(t.wait_row(22, "DRIVE C", 3000)) << t.screen();
        EXPECT_LT(seconds_since(started), 3.0);
        t.send("\033");
        EXPECT_NE(t.wait_exit(), -1);
    }
}

TEST(DeadServer, InterruptAndTerminateEndTheWaitAtOnce) {
    DEAD_SERVER_PROLOGUE();
    DeadStore d;
    ASSERT_EQ(mkdir(d.point.c_str(), 0755), 0);
    test_fuse::Server server(d.point, false);
    ASSERT_TRUE(server.running());
    struct Case { const char* what; int sig; bool key; };
    const Case cases[] = {{"Ctrl+C", SIGINT, true}, {"SIGTERM", SIGTERM, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Terminal t(d.next());
        ASSERT_TRUE(t.wait_row(22, "DRIVE C")) << t.screen();
        t.send("\033OR");  // F3: the store waits for the dead server
        t.settle(300);
        const auto started = std::chrono::steady_clock::now();
        if (c.key) t.send("\x03");
        else t.kill(c.sig);
        const int status = t.wait_exit(1000);
        EXPECT_LT(seconds_since(started), 0.5);
        EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_TRUE(restored(t)) << "the terminal was left as the program had it";
    }
}

}  // namespace
