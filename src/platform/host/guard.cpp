// Helper processes for the queries that may hang: forked, answering through a pipe,
// reaped by the SIGCHLD handler whenever they end.
#include "platform/host/guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/constant_init.h"
#include "platform/files.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"

namespace host {

namespace {

const char LATE[] = "no answer within 2 seconds";
const char WAITING[] = "no answer: an earlier request to it is still waiting";
const char LOST[] = "it could not be asked (its helper process failed)";

// A helper stuck on a mount: its process and the time it started (so that a pid used
// again by another process is not taken for it).
struct Stuck {
    std::uint64_t mount;
    pid_t pid;
    unsigned long long started;
    bool ours;  // this run's own helper, not an earlier run's
};

// Helpers that have been let go and not yet reaped, in slots the SIGCHLD handler
// reaps; it reaps these and no other child, so the launched companion is waited for
// by its own waitpid. The slots grow as needed, only while SIGCHLD is blocked, so the
// handler never sees them half made.
struct GuardState {
    std::atomic<pid_t>* slots = nullptr;
    std::size_t slot_count = 0;
    bool reaper_installed = false;
    long started = 0;
    std::vector<Stuck> stuck;
    std::string (*record_place)() = nullptr;  // where records go; none without it
};

CONSTANT_INIT GuardState guard;

// Reaps the helper in slot when it has ended; async-signal-safe.
void reap_slot(std::atomic<pid_t>& slot) {
    pid_t pid = slot.load();
    if (pid <= 0) return;
    const pid_t result = waitpid(pid, nullptr, WNOHANG);
    if (result == pid || (result < 0 && errno == ECHILD)) slot.compare_exchange_strong(pid, 0);
}

void reap_all() {
    for (std::size_t i = 0; i < guard.slot_count; ++i) reap_slot(guard.slots[i]);
}

void on_child_ended(int) {
    const int saved = errno;
    reap_all();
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

// Hands pid to the reaper, in a free slot or a new one; an ended helper is reaped at
// once.
void reap_when_ended(pid_t pid) {
    if (pid <= 0) return;
    sigset_t child, saved;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &saved);
    reap_all();
    std::atomic<pid_t>* slot = nullptr;
    for (std::size_t i = 0; i < guard.slot_count && slot == nullptr; ++i)
        if (guard.slots[i].load() == 0) slot = &guard.slots[i];
    if (slot == nullptr) {
        const std::size_t count = guard.slot_count == 0 ? 16 : guard.slot_count * 2;
        auto* grown = new std::atomic<pid_t>[count];
        for (std::size_t i = 0; i < count; ++i) grown[i].store(i < guard.slot_count ? guard.slots[i].load() : 0);
        delete[] guard.slots;
        guard.slots = grown;
        slot = &guard.slots[guard.slot_count];
        guard.slot_count = count;
    }
    slot->store(pid);
    // It may have ended before it had a slot, when its SIGCHLD found nothing to do.
    reap_slot(*slot);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// ---- helpers stuck on a mount ----------------------------------------------------

// The start time of process pid (field 22 of /proc/PID/stat) while it is alive and
// no zombie; 0 otherwise.
unsigned long long start_time_of(pid_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    // The name in parentheses may hold anything; the fields follow its last ")".
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return 0;
    char state = 0;
    unsigned long long value = 0;
    int field = 2;
    for (++p; *p != '\0' && field < 22;) {
        while (*p == ' ') ++p;
        ++field;
        if (field == 3) state = *p;
        if (field == 22) value = std::strtoull(p, nullptr, 10);
        while (*p != '\0' && *p != ' ') ++p;
    }
    return state == 'Z' || state == 'X' || field < 22 ? 0 : value;
}

bool still_there(const Stuck& s) { return s.pid > 0 && s.started != 0 && start_time_of(s.pid) == s.started; }

std::string record_path(const std::string& dir, std::uint64_t mount) {
    char name[40];
    std::snprintf(name, sizeof name, "/stuck-%016llx", static_cast<unsigned long long>(mount));
    return dir + name;
}

// The record of an earlier run's helper on mount, when it is still stuck; a record
// of one that has ended goes.
bool recorded_stuck(std::uint64_t mount, Stuck& found) {
    const std::string dir = guard.record_place != nullptr ? guard.record_place() : std::string();
    if (dir.empty()) return false;
    const std::string path = record_path(dir, mount);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char text[64] = "";
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long pid = 0;
    unsigned long long started = 0;
    if (n > 0 && std::sscanf(text, "%ld %llu", &pid, &started) == 2) {
        found = {mount, static_cast<pid_t>(pid), started, false};
        if (still_there(found)) return true;
    }
    unlink(path.c_str());
    return false;
}

// What a new question to mount gets while a helper is still stuck there: late when it
// is this run's own (the mount has not answered within the limit in this run), waiting
// when it is an earlier run's; pending when none is.
HelperAnswer stuck_on(std::uint64_t mount) {
    if (mount == 0) return HelperAnswer::pending;
    for (auto it = guard.stuck.begin(); it != guard.stuck.end();) {
        if (it->mount != mount) {
            ++it;
        } else if (still_there(*it)) {
            return it->ours ? HelperAnswer::late : HelperAnswer::waiting;
        } else {
            it = guard.stuck.erase(it);
        }
    }
    Stuck found{};
    if (!recorded_stuck(mount, found)) return HelperAnswer::pending;
    guard.stuck.push_back(found);
    return HelperAnswer::waiting;
}

// Makes dir and those above it that are missing, private to the user.
bool make_private_directories(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Notes that the helper pid is stuck on mount, for this run and for later ones.
void record_stuck(std::uint64_t mount, pid_t pid) {
    if (mount == 0 || pid <= 0) return;
    const Stuck stuck{mount, pid, start_time_of(pid), true};
    if (stuck.started == 0) return;  // it has ended meanwhile
    guard.stuck.push_back(stuck);
    const std::string dir = guard.record_place != nullptr ? guard.record_place() : std::string();
    if (dir.empty() || !make_private_directories(dir)) return;
    // Written aside and renamed: a run that reads it meanwhile sees all or nothing.
    const std::string path = record_path(dir, mount);
    const std::string draft = path + "." + std::to_string(getpid());
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%ld %llu\n", static_cast<long>(pid), stuck.started);
    const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
    close(fd);
    if (!written || rename(draft.c_str(), path.c_str()) != 0) unlink(draft.c_str());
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

// The helper's side: nothing of the program's but its memory and its pipes, whose
// write ends (count of them, at pipe_fds) become fds 3, 4, ...
void become_helper(const int* pipe_fds, std::size_t count) {
    // Its own process group: a Ctrl+Z at the terminal must not stop it half way.
    setpgid(0, 0);
    // The signals the program set are as it found them (the others are still so).
    restore_found_signals();
    if (guard.reaper_installed) signal(SIGCHLD, SIG_DFL);
    // It looks wherever its question leads, the spelling lookups too: its time limit
    // is what guards the program.
    plat::set_look_fence(nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // The pipes move out of the way (one may have been given fd 0 when the program
    // started with standard input closed) above every fd they go to; the standard
    // streams then read and write /dev/null: a helper stuck for good must not keep
    // cron's pipe open.
    std::vector<int> moved(count);
    const int above = 3 + static_cast<int>(count) + 10;
    for (std::size_t i = 0; i < count; ++i) moved[i] = fcntl(pipe_fds[i], F_DUPFD, above);
    const int null_fd = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null_fd >= 0) dup2(null_fd, fd);
        else close(fd);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const int to = 3 + static_cast<int>(i);
        if (moved[i] < 0 || dup2(moved[i], to) != to) _exit(1);
    }
    const int first_free = 3 + static_cast<int>(count);
    if (close_range(static_cast<unsigned>(first_free), ~0U, 0) != 0) {
        const long most = sysconf(_SC_OPEN_MAX);
        for (long fd = first_free; fd < (most > 0 && most < 65536 ? most : 65536); ++fd)
            close(static_cast<int>(fd));
    }
}

void become_helper(int pipe_fd) { become_helper(&pipe_fd, 1); }

// What a helper for a fixed-size reply does.
struct FixedWork {
    void (*work)(const void*, void*);
    const void* context;
    void* reply;
    std::size_t size;
};

[[noreturn]] void answer_fixed(const void* context) {
    FixedWork job = *static_cast<const FixedWork*>(context);
    // A caller that only wants to know whether an answer comes gives no buffer.
    std::vector<char> own;
    if (!job.reply) {
        own.resize(job.size);
        job.reply = own.data();
    }
    job.work(job.context, job.reply);
    _exit(write_all(3, job.reply, job.size) ? 0 : 1);
}

// What a helper for a reply of bytes does: their count (8 bytes), then the bytes.
struct BytesWork {
    void (*work)(const void*, std::string&);
    const void* context;
    std::size_t limit;
};

[[noreturn]] void answer_bytes(const void* context) {
    const BytesWork& job = *static_cast<const BytesWork*>(context);
    std::string out;
    job.work(job.context, out);
    if (out.size() > job.limit) out.resize(job.limit);
    const std::uint64_t count = out.size();
    _exit(write_all(3, &count, sizeof count) && write_all(3, out.data(), out.size()) ? 0 : 1);
}

// Forks a helper that runs body(context) (which ends the process) on the pipe's
// write end; the helper's record for the caller, pending, or lost when it could not
// be started, or waiting when one is stuck on mount already.
Helper spawn_helper(void (*body)(const void*), const void* context, std::uint64_t mount) {
    Helper helper;
    helper.mount = mount;
    helper.answer = HelperAnswer::lost;
    // One stuck helper per dead mount: while it waits, asking again only adds another.
    if (const HelperAnswer stuck = stuck_on(mount); stuck != HelperAnswer::pending) {
        helper.answer = stuck;
        return helper;
    }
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
    if (pid == 0) {
        become_helper(fds[1]);
        body(context);
        _exit(1);  // the bodies end the process themselves
    }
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

// The helper's answer is complete, or it ended, or it is late: its pipe closes and it
// is reaped whenever it ends.
void finish(Helper& helper, HelperAnswer answer) {
    helper.answer = answer;
    if (answer == HelperAnswer::late) record_stuck(helper.mount, helper.pid);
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

void wait_for_helpers(Helper* helpers, std::size_t count);

const char* helper_failure(HelperAnswer answer) {
    switch (answer) {
    case HelperAnswer::late: return LATE;
    case HelperAnswer::waiting: return WAITING;
    default: return LOST;
    }
}

std::uint64_t mount_key(int id, std::uint64_t devno, const std::string& target) {
    // FNV-1a over the three: stable across runs while the mount stays.
    std::uint64_t hash = 1469598103934665603ULL;
    const auto mix = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
    };
    mix(&id, sizeof id);
    mix(&devno, sizeof devno);
    mix(target.data(), target.size());
    return hash == 0 ? 1 : hash;
}

void set_stuck_record_place(std::string (*place)()) { guard.record_place = place; }


Helper start_helper(void (*work)(const void* context, void* reply), const void* context,
                    void* reply, std::size_t size, std::uint64_t mount) {
    // Copied into the child with the rest of the memory at the fork.
    const FixedWork job{work, context, reply, size};
    Helper helper = spawn_helper(answer_fixed, &job, mount);
    helper.reply = reply;
    helper.size = size;
    return helper;
}

namespace {

// One question of a helper that answers several, each in a thread of its own.
struct TogetherWork {
    void (*work)(const void*, void*);
    const void* context;
    std::size_t size;
    int fd;
};

void* answer_in_thread(void* argument) {
    const TogetherWork& job = *static_cast<const TogetherWork*>(argument);
    std::vector<char> reply(job.size);
    job.work(job.context, reply.data());
    write_all(job.fd, reply.data(), reply.size());
    close(job.fd);
    return nullptr;
}

}  // namespace

void start_helpers_together(void (*work)(const void* context, void* reply), const void* const* contexts,
                            std::size_t size, const std::uint64_t* mounts, Helper* helpers, std::size_t count,
                            void* const* replies) {
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < count; ++i) {
        helpers[i] = Helper{};
        helpers[i].size = size;
        helpers[i].reply = replies != nullptr ? replies[i] : nullptr;
        helpers[i].mount = mounts[i];
        // One stuck helper per dead mount: while it waits, asking again only adds another.
        helpers[i].answer = stuck_on(mounts[i]);
        if (helpers[i].answer == HelperAnswer::pending) asked.push_back(i);
    }
    if (asked.empty()) return;
    install_reaper();
    flush_screen();
    std::vector<int> read_ends, write_ends;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) break;
        read_ends.push_back(fds[0]);
        write_ends.push_back(fds[1]);
    }
    const pid_t pid = read_ends.size() == asked.size() ? fork() : -1;
    if (pid == 0) {
        become_helper(write_ends.data(), write_ends.size());
        std::vector<TogetherWork> jobs(asked.size());
        std::vector<pthread_t> threads(asked.size());
        std::vector<bool> started(asked.size(), false);
        for (std::size_t k = 0; k < asked.size(); ++k) {
            jobs[k] = {work, contexts[asked[k]], size, 3 + static_cast<int>(k)};
            started[k] = pthread_create(&threads[k], nullptr, answer_in_thread, &jobs[k]) == 0;
            if (!started[k]) close(jobs[k].fd);  // that question is lost, the others go on
        }
        for (std::size_t k = 0; k < asked.size(); ++k)
            if (started[k]) pthread_join(threads[k], nullptr);
        _exit(0);
    }
    for (int fd : write_ends) close(fd);
    if (pid < 0) {
        for (int fd : read_ends) close(fd);
        return;  // every asked question stays lost
    }
    ++guard.started;
    const std::int64_t deadline = monotonic_ms() + HELPER_TIME_LIMIT_MS;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        Helper& helper = helpers[asked[k]];
        fcntl(read_ends[k], F_SETFL, fcntl(read_ends[k], F_GETFL) | O_NONBLOCK);
        helper.pid = pid;
        helper.fd = read_ends[k];
        helper.deadline_ms = deadline;
        helper.answer = HelperAnswer::pending;
    }
}

HelperAnswer ask_helper_for_bytes(void (*work)(const void* context, std::string& out),
                                  const void* context, std::string& out, std::size_t limit,
                                  std::uint64_t mount) {
    out.clear();
    const BytesWork job{work, context, limit};
    Helper helper = spawn_helper(answer_bytes, &job, mount);
    if (helper.answer != HelperAnswer::pending) return helper.answer;
    // First the count, as a reply of its own; then the bytes until the same deadline.
    std::uint64_t count = 0;
    helper.reply = &count;
    helper.size = sizeof count;
    const pid_t pid = helper.pid;
    const int bytes_fd = dup(helper.fd);
    const std::int64_t deadline = helper.deadline_ms;
    // The count's helper record closes its descriptor and hands the process to the
    // reaper once settled; the bytes come through a second descriptor of the pipe.
    helper.pid = -1;
    await_helpers(&helper, 1);
    if (helper.answer != HelperAnswer::given || count > limit || bytes_fd < 0) {
        Helper rest;
        rest.pid = pid;
        rest.fd = bytes_fd;
        rest.mount = mount;
        finish(rest, helper.answer == HelperAnswer::late ? HelperAnswer::late : HelperAnswer::lost);
        return rest.answer;
    }
    out.resize(count);
    Helper rest;
    rest.pid = pid;
    rest.fd = bytes_fd;
    rest.mount = mount;
    rest.reply = out.data();
    rest.size = count;
    rest.deadline_ms = deadline;
    rest.answer = HelperAnswer::pending;
    if (count == 0) finish(rest, HelperAnswer::given);
    else await_helpers(&rest, 1);
    if (rest.answer != HelperAnswer::given) out.clear();
    return rest.answer;
}

void await_helpers(Helper* helpers, std::size_t count) {
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) any = any || helpers[i].answer == HelperAnswer::pending;
    if (!any) return;
    terminal_signals_during_wait(true);
    wait_for_helpers(helpers, count);
    terminal_signals_during_wait(false);
}

void wait_for_helpers(Helper* helpers, std::size_t count) {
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
    for (std::size_t i = 0; i < guard.slot_count; ++i) {
        const pid_t pid = guard.slots[i].load();
        if (pid > 0 && count < room) pids[count++] = pid;
    }
    return count;
}

}  // namespace host
