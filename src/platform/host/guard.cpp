// Helper processes for the queries that may hang: forked, answering through a pipe,
// reaped by the SIGCHLD handler whenever they end.
#include "platform/host/guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/host/terminal.h"

namespace host {

namespace {

// Helpers that have been let go and not yet reaped. The SIGCHLD handler reaps these
// and no other child: the launched companion is waited for by its own waitpid.
constexpr int REAP_SLOTS = 256;

struct GuardState {
    std::atomic<pid_t> to_reap[REAP_SLOTS];
    bool reaper_installed = false;
    long started = 0;
};

GuardState guard;

// Reaps the helper in slot when it has ended; async-signal-safe.
void reap_slot(std::atomic<pid_t>& slot) {
    pid_t pid = slot.load();
    if (pid <= 0) return;
    const pid_t result = waitpid(pid, nullptr, WNOHANG);
    if (result == pid || (result < 0 && errno == ECHILD)) slot.compare_exchange_strong(pid, 0);
}

void on_child_ended(int) {
    const int saved = errno;
    for (std::atomic<pid_t>& slot : guard.to_reap) reap_slot(slot);
    errno = saved;
}

void install_reaper() {
    if (guard.reaper_installed) return;
    struct sigaction action {};
    action.sa_handler = on_child_ended;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    if (sigaction(SIGCHLD, &action, nullptr) == 0) guard.reaper_installed = true;
}

// Hands pid to the reaper; an ended helper is reaped at once.
void reap_when_ended(pid_t pid) {
    if (pid <= 0) return;
    bool placed = false;
    for (int round = 0; round < 2 && !placed; ++round) {
        for (std::atomic<pid_t>& slot : guard.to_reap) {
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, pid)) {
                placed = true;
                break;
            }
        }
        // All slots taken: reap those that have ended meanwhile and try once more.
        if (!placed)
            for (std::atomic<pid_t>& slot : guard.to_reap) reap_slot(slot);
    }
    // It may have ended before it had a slot, when its SIGCHLD found nothing to do.
    // Without a slot it stays a zombie until the program ends.
    if (placed) {
        for (std::atomic<pid_t>& slot : guard.to_reap)
            if (slot.load() == pid) reap_slot(slot);
    }
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The helper's side: nothing of the program's but its memory and the pipe.
[[noreturn]] void run_helper(int pipe_fd, void (*work)(const void*, void*), const void* context,
                             void* reply, std::size_t size) {
    // Its own process group: a Ctrl+Z at the terminal must not stop it half way.
    setpgid(0, 0);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // The pipe moves out of the way of the standard streams (it may have been given
    // fd 0 when the program started with standard input closed), which then read and
    // write /dev/null: a helper stuck for good must not keep cron's pipe open.
    const int answer_fd = fcntl(pipe_fd, F_DUPFD, 10);
    const int null_fd = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null_fd >= 0) dup2(null_fd, fd);
        else close(fd);
    }
    if (answer_fd < 0 || dup2(answer_fd, 3) != 3) _exit(1);
    if (close_range(4, ~0U, 0) != 0) {
        const long most = sysconf(_SC_OPEN_MAX);
        for (long fd = 4; fd < (most > 0 && most < 65536 ? most : 65536); ++fd)
            close(static_cast<int>(fd));
    }
    // A caller that only wants to know whether an answer comes gives no buffer.
    std::vector<char> own;
    if (!reply) {
        own.resize(size);
        reply = own.data();
    }
    work(context, reply);
    _exit(write_all(3, reply, size) ? 0 : 1);
}

// The helper's answer is complete, or it ended: its pipe closes and it is reaped.
void finish(Helper& helper, HelperAnswer answer) {
    helper.answer = answer;
    if (helper.fd >= 0) close(helper.fd);
    helper.fd = -1;
    reap_when_ended(helper.pid);
    helper.pid = -1;
}

// Reads what the helper's pipe holds now; true when the question is settled. Without
// a reply buffer the answer is read and dropped: only its arrival counts.
bool take_reply(Helper& helper) {
    char scratch[512];
    for (;;) {
        char* into = helper.reply ? static_cast<char*>(helper.reply) + helper.received : scratch;
        std::size_t room = helper.size - helper.received;
        if (!helper.reply && room > sizeof scratch) room = sizeof scratch;
        const ssize_t n = read(helper.fd, into, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        if (n <= 0) {
            finish(helper, helper.received == helper.size ? HelperAnswer::given : HelperAnswer::lost);
            return true;
        }
        helper.received += static_cast<std::size_t>(n);
        if (helper.received == helper.size) {
            finish(helper, HelperAnswer::given);
            return true;
        }
    }
}

}  // namespace

std::int64_t monotonic_ms() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Helper start_helper(void (*work)(const void* context, void* reply), const void* context,
                    void* reply, std::size_t size) {
    Helper helper;
    helper.reply = reply;
    helper.size = size;
    helper.answer = HelperAnswer::lost;
    install_reaper();
    flush_screen();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return helper;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return helper;
    }
    if (pid == 0) run_helper(fds[1], work, context, reply, size);
    close(fds[1]);
    // The reads never block: a reply that arrives in pieces is taken as it comes.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ++guard.started;
    helper.pid = pid;
    helper.fd = fds[0];
    helper.deadline_ms = monotonic_ms() + HELPER_TIME_LIMIT_MS;
    helper.answer = HelperAnswer::pending;
    return helper;
}

void await_helpers(Helper* helpers, std::size_t count) {
    std::vector<pollfd> fds;
    std::vector<Helper*> asked;
    for (;;) {
        fds.clear();
        asked.clear();
        std::int64_t deadline = 0;  // the first deadline among them
        for (std::size_t i = 0; i < count; ++i) {
            if (helpers[i].answer != HelperAnswer::pending) continue;
            if (asked.empty() || helpers[i].deadline_ms < deadline) deadline = helpers[i].deadline_ms;
            fds.push_back({helpers[i].fd, POLLIN, 0});
            asked.push_back(&helpers[i]);
        }
        if (fds.empty()) return;
        const std::int64_t now = monotonic_ms();
        const std::int64_t left = deadline > now ? deadline - now : 0;
        const int ready = poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i)
            if (fds[i].revents != 0) take_reply(*asked[i]);
        // A helper whose own time is up and that has not answered is late.
        const std::int64_t after = monotonic_ms();
        for (Helper* helper : asked)
            if (helper->answer == HelperAnswer::pending && after >= helper->deadline_ms)
                finish(*helper, HelperAnswer::late);
    }
    for (Helper* helper : asked)
        if (helper->answer == HelperAnswer::pending) finish(*helper, HelperAnswer::late);
}

void release_helper(Helper& helper) {
    if (helper.pid <= 0 && helper.fd < 0) return;
    if (helper.fd >= 0) close(helper.fd);
    helper.fd = -1;
    reap_when_ended(helper.pid);
    helper.pid = -1;
}

long helpers_started() { return guard.started; }

int unreaped_helpers(pid_t* pids, int room) {
    int count = 0;
    for (std::atomic<pid_t>& slot : guard.to_reap) {
        const pid_t pid = slot.load();
        if (pid > 0 && count < room) pids[count++] = pid;
    }
    return count;
}

}  // namespace host
