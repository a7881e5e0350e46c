// Queries that may never return (a dead network server, a FUSE daemon that stopped
// answering) run in a forked helper process that answers through a pipe within a
// time limit; the program never waits for a helper that is stuck.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace host {

// How long a helper may take before its drive counts as not ready.
constexpr int HELPER_TIME_LIMIT_MS = 2000;

// How a helper's question ended.
enum class HelperAnswer {
    pending,  // asked, no answer yet
    given,    // the whole reply arrived
    late,     // no answer within the time limit
    lost,     // the helper could not be started, or ended without answering
    waiting,  // not asked: a helper of an earlier run is still stuck on the same mount,
              // and one stuck helper per dead mount is enough (while this run's own
              // helper is stuck there, a new question is late at once)
};

// What a question that got no answer says, as the reason of a drive not ready.
const char* helper_failure(HelperAnswer answer);

// The identity of a mount for the stuck-helper records: its mount ID, device number
// and mount point together (0 is no mount).
std::uint64_t mount_key(int id, std::uint64_t devno, const std::string& target);

// One helper: its process, the read end of its pipe, where its reply goes (nullptr:
// the reply is dropped, only whether it comes in time counts) and until when it may
// take.
struct Helper {
    pid_t         pid = -1;
    int           fd = -1;
    void*         reply = nullptr;
    std::size_t   size = 0;
    std::size_t   received = 0;
    std::int64_t  deadline_ms = 0;  // monotonic_ms() at its start plus the time limit
    HelperAnswer  answer = HelperAnswer::lost;
    std::uint64_t mount = 0;        // mount_key of the mount it asks, 0 for none known
};

// The monotonic clock in milliseconds.
std::int64_t monotonic_ms();

// Forks a helper that runs work(context, reply) and sends the size bytes at reply
// back; the helper holds no descriptor but /dev/null on its standard streams and the
// write end of its pipe. The screen is sent to the terminal first, so that whatever
// it shows (the busy notice with the drive's letter) stands while the helper works.
// A helper that ends up late on a mount (mount, when not 0) is recorded under the
// runtime directory; while it stays stuck no other is started for that mount, by
// this run or a later one: the answer is then late (this run's) or waiting (an
// earlier run's) at once.
Helper start_helper(void (*work)(const void* context, void* reply), const void* context,
                    void* reply, std::size_t size, std::uint64_t mount = 0);

// Asks count questions at once in one helper process, each in a thread of its own
// with a pipe of its own: helpers[i] is then what start_helper(work, contexts[i],
// replies[i], size, mounts[i]) would give (without replies, or where replies[i] is
// nullptr, the reply is dropped: only whether it comes in time counts). A question
// that does not answer holds up no other.
void start_helpers_together(void (*work)(const void* context, void* reply), const void* const* contexts,
                            std::size_t size, const std::uint64_t* mounts, Helper* helpers, std::size_t count,
                            void* const* replies = nullptr);

// Collects the replies of the pending helpers among count until their deadlines
// (what has arrived by then counts, even when the deadline has already passed). A
// helper without a whole reply by then is late and released: reaped whenever it
// ends, never waited for.
void await_helpers(Helper* helpers, std::size_t count);

// Lets go of a helper: closes its pipe and reaps it whenever it ends.
void release_helper(Helper& helper);

// Runs work(reply) in a helper and waits for it up to the time limit.
template <class Reply, class Work>
HelperAnswer ask_helper(const Work& work, Reply& reply, std::uint64_t mount = 0) {
    static_assert(std::is_trivially_copyable_v<Reply>, "a reply crosses a pipe as bytes");
    auto run = [](const void* context, void* out) {
        (*static_cast<const Work*>(context))(*static_cast<Reply*>(out));
    };
    Helper helper = start_helper(run, &work, &reply, sizeof reply, mount);
    await_helpers(&helper, 1);
    return helper.answer;
}

// Runs work(context, out) in a helper and takes the bytes it leaves in out (at most
// limit of them) within the time limit; out holds them when the answer is given.
HelperAnswer ask_helper_for_bytes(void (*work)(const void* context, std::string& out),
                                  const void* context, std::string& out, std::size_t limit,
                                  std::uint64_t mount = 0);

// Installs place, which says where the records of stuck helpers are kept ("" for
// nowhere); without it they are kept for this run alone.
void set_stuck_record_place(std::string (*place)());

// How many helpers the program has started, and the helpers that ended up late and
// have not been reaped yet: what the tests watch.
long helpers_started();
int  unreaped_helpers(pid_t* pids, int room);

}  // namespace host
