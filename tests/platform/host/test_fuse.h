// A FUSE file system of the tests' own, served by a child process: one that answers
// (an empty root directory of fixed size) or a dead server that never answers a
// request after mounting. Used inside a private mount namespace.
#pragma once
#include <sys/types.h>

#include <string>

namespace test_fuse {

// Why this machine cannot serve a FUSE file system; empty when it can.
std::string cannot_serve();

// The figures the answering file system reports to statfs.
constexpr unsigned long SERVED_BLOCK_SIZE = 4096;
constexpr unsigned long SERVED_BLOCKS = 1000;
constexpr unsigned long SERVED_BLOCKS_FREE = 250;

// A mounted test file system (type fuse.voltally, source "voltally-test"); the
// destructor (or stop) ends the server, which also ends every request it left
// hanging, and unmounts it.
class Server {
public:
    // Mounts at mount_point (an existing empty directory); answering or dead. A dead
    // server that is enterable still grants access to its root, so that a process can
    // make it its working directory, and then answers nothing else.
    Server(const std::string& mount_point, bool answering, bool enterable = false);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Whether the file system is mounted and served.
    bool running() const { return pid_ > 0; }
    // The server's process.
    pid_t pid() const { return pid_; }
    // Ends the server (requests waiting on it fail at once) and leaves the mount.
    void kill_server();
    // Ends the server and unmounts.
    void stop();

private:
    std::string point_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

}  // namespace test_fuse
