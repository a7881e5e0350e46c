// --prometheus and --check against the real engines, on tmpfs drives in a private mount
// namespace: promtool checks the text, node_exporter's textfile collector serves it, a
// Prometheus server scrapes that node_exporter and answers a query, a writer killed
// before its rename leaves the old file, and the check's statuses follow how full the
// drives are. Every server listens on 127.0.0.1 on a free port, keeps its files in a
// temporary directory and is ended by its process id.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/child_process.h"
#include "platform/host/mount_namespace.h"
#include "platform/host/test_fuse.h"

namespace {

using child_test::names_in;

using Clock = std::chrono::steady_clock;

// The program on PATH, or "".
std::string on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path && *path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Skips the test when a program it runs is missing (./test installs them on Debian).
#define NEED_PROGRAM(variable, name, package)                                                 \
    const std::string variable = on_path(name);                                               \
    if (variable.empty()) GTEST_SKIP() << name << " is not installed (Debian package " package ")"

// A port on 127.0.0.1 that nothing listens on now.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    close(fd);
    return ntohs(address.sin_port);
}

struct Reply {
    int status = 0;  // the HTTP status, 0 when nothing answered
    std::string body;
};

// GET path from 127.0.0.1:port over HTTP/1.0 (the server closes after its reply).
Reply http_get(int port, const std::string& path) {
    Reply reply;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    const timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return reply;
    }
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return reply;
    }
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    const std::size_t end_of_head = all.find("\r\n\r\n");
    if (all.rfind("HTTP/", 0) != 0 || end_of_head == std::string::npos) return reply;
    reply.status = std::atoi(all.c_str() + all.find(' ') + 1);
    reply.body = all.substr(end_of_head + 4);
    return reply;
}

std::string percent_encoded(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char piece[4];
            std::snprintf(piece, sizeof piece, "%%%02X", c);
            out += piece;
        }
    }
    return out;
}

// A server of the test: started with its output in a log file, ended by its process
// id (and by the kernel should this test process die first).
class Server {
public:
    Server(const std::string& program, const std::vector<std::string>& args, const std::string& log) : log_(log) {
        std::vector<std::string> all = args;
        all.insert(all.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
            if (in < 0 || out < 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Server() { stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Whether the server still runs.
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }
    // Asks it to end, and makes it end after five seconds.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int tick = 0; tick < 500; ++tick) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    std::string log() const { return child_test::slurp(log_); }

private:
    std::string log_;
    pid_t pid_ = -1;
};

// Waits until path on port answers 200 or the server ends; whether it answered.
bool await_answer(Server& server, int port, const std::string& path, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until && server.running()) {
        if (http_get(port, path).status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// One sample of the exposition: its metric name and labels (sorted by name, values
// unescaped) as one key, and its value.
using Samples = std::map<std::string, double>;

// The samples of an exposition text whose names start with prefix; false when a line
// does not parse.
bool parse_samples(const std::string& text, const std::string& prefix, Samples& samples, std::string& bad) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#' || line.rfind(prefix, 0) != 0) continue;
        std::size_t i = line.find_first_of("{ ");
        if (i == std::string::npos) return bad = line, false;
        std::string key = line.substr(0, i);
        std::map<std::string, std::string> labels;
        if (line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                const std::size_t equals = line.find('=', i);
                if (equals == std::string::npos || equals + 1 >= line.size() || line[equals + 1] != '"')
                    return bad = line, false;
                const std::string name = line.substr(i, equals - i);
                std::string value;
                for (i = equals + 2; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        ++i;
                        value += line[i] == 'n' ? '\n' : line[i];
                    } else {
                        value += line[i];
                    }
                }
                if (i >= line.size()) return bad = line, false;
                labels[name] = value;
                ++i;
                if (i < line.size() && line[i] == ',') ++i;
            }
            if (i >= line.size()) return bad = line, false;
            ++i;
        }
        if (i >= line.size() || line[i] != ' ') return bad = line, false;
        for (const auto& [name, value] : labels) key += "|" + name + "=" + value;
        char* end = nullptr;
        const double value = std::strtod(line.c_str() + i + 1, &end);
        if (end == line.c_str() + i + 1 || *end != '\0') return bad = line, false;
        samples[key] = value;
    }
    return true;
}

// The sample key of a drive series, as parse_samples makes it, with more labels.
std::string series(const std::string& metric, char letter, const std::string& mount_point,
                   std::map<std::string, std::string> more = {}) {
    more.insert({{"device", "voltally-test"}, {"fstype", "tmpfs"}, {"letter", std::string(1, letter)},
                 {"mountpoint", mount_point}});
    std::string key = metric;
    for (const auto& [name, value] : more) key += "|" + name + "=" + value;
    return key;
}

struct Statvfs {
    std::uint64_t size, used, avail, files, files_free;
};

Statvfs statvfs_of(const std::string& path) {
    struct statvfs sv {};
    if (statvfs(path.c_str(), &sv) != 0) return {};
    const std::uint64_t f = sv.f_frsize;
    return {sv.f_blocks * f, (sv.f_blocks - sv.f_bfree) * f, sv.f_bavail * f, sv.f_files, sv.f_ffree};
}

// Writes pages of 4,096 bytes into a new file; whether all went in.
bool fill_pages(const std::string& path, int pages) {
    return child_test::write_file(path, std::string(static_cast<std::size_t>(pages) * 4096, 'v'));
}

// promtool's linter asks for base units in names; voltally_drive_days_to_full counts
// days by its given name, and this is the one remark promtool then makes.
const char DAYS_IN_THE_NAME[] = "voltally_drive_days_to_full use base unit \"seconds\" instead of \"days\"\n";

// promtool check metrics passes the text of file: without a word, or, when the text
// has the days until full, with that one remark of its linter (status 3 is its status
// for lint remarks; a text it cannot parse gives another status and its error).
void expect_promtool_accepts(const std::string& promtool, const std::string& file) {
    // promtool reads the text from standard input.
    child_test::Start check;
    check.env = {"PATH=/usr/bin:/bin"};
    check.program = "/bin/sh";
    check.args = {"-c", "exec \"$0\" check metrics < \"$1\"", promtool, file};
    const child_test::Outcome checked = child_test::run(check);
    const std::string text = child_test::slurp(file);
    const bool days = text.find("\nvoltally_drive_days_to_full{") != std::string::npos;
    EXPECT_EQ(checked.status, days ? 3 : 0) << "promtool: " << checked.out << checked.err;
    EXPECT_EQ(checked.out + checked.err, days ? DAYS_IN_THE_NAME : "") << "promtool said this of " << text;
}

// A scratch tree with tmpfs drives; unmounted and removed at the end.
class Engines : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.path.empty());
        home = scratch.path + "/home";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    }
    void TearDown() override {
        fuse.reset();
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    }
    // A tmpfs of the given size at scratch/name; "" on failure.
    std::string tmpfs(const std::string& name, const std::string& size) {
        const std::string path = scratch.path + "/" + name;
        if (mkdir(path.c_str(), 0755) != 0) return {};
        if (mount("voltally-test", path.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) != 0) return {};
        mounts.push_back(path);
        return path;
    }
    // A tmpfs filled to half at scratch/half, and at scratch/"stalled share" a FUSE
    // server that never answers.
    void half_full_and_stalled(std::string& half, std::string& point) {
        half = tmpfs("half", "400k");
        ASSERT_FALSE(half.empty());
        ASSERT_TRUE(fill_pages(half + "/blob", 50));
        point = scratch.path + "/stalled share";
        ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
        fuse = std::make_unique<test_fuse::Server>(point, false);
        ASSERT_TRUE(fuse->running());
    }
    // The program as cron starts it, with the drives of setting and more variables; the
    // built one, or program when given.
    child_test::Outcome voltally(const std::vector<std::string>& args, const std::string& setting,
                                 const std::vector<std::string>& more = {}, const std::string& program = {}) {
        child_test::Start start;
        if (!program.empty()) start.program = program;
        start.args = args;
        start.env = {"PATH=/usr/bin:/bin", "HOME=" + home};
        if (!setting.empty()) start.env.push_back("VOLTALLY_DRIVES=" + setting);
        start.env.insert(start.env.end(), more.begin(), more.end());
        start.cwd = home;
        return child_test::run(start);
    }

    child_test::TempDir scratch{"engines"};
    std::string home;
    std::vector<std::string> mounts;
    std::unique_ptr<test_fuse::Server> fuse;
};

TEST_F(Engines, PromtoolAcceptsTheMetricsOfHostileMountPoints) {
    NEED_PROGRAM(promtool, "promtool", "prometheus");
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string names[] = {"say \"cheese\"", "back\\slash", "two\nlines", "bad \xFF\xFE bytes",
                                 "} 1\nfake_metric 2"};
    std::string setting;
    char letter = 'C';
    for (const std::string& name : names) {
        const std::string point = tmpfs(name, "1m");
        ASSERT_FALSE(point.empty()) << name;
        setting += std::string(setting.empty() ? "" : ";") + letter++ + "=" + point;
    }
    const std::string file = scratch.path + "/voltally.prom";
    const child_test::Outcome written = voltally({"--prometheus=" + file}, setting);
    ASSERT_EQ(written.status, 0) << written.err;

    expect_promtool_accepts(promtool, file);

    // Each drive's name comes back whole from the text, the bad bytes as U+FFFD.
    Samples samples;
    std::string bad;
    ASSERT_TRUE(parse_samples(child_test::slurp(file), "voltally_", samples, bad)) << bad;
    EXPECT_EQ(samples.count("fake_metric"), 0u);
    letter = 'C';
    for (const std::string& name : names) {
        const std::string shown = name == names[3] ? "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes" : name;
        const std::string key = series("voltally_drive_size_bytes", letter, scratch.path + "/" + shown);
        EXPECT_EQ(samples[key], 1048576.0) << key;
        ++letter;
    }
}

TEST_F(Engines, NodeExporterServesTheFileAndPrometheusAnswersAQueryOfIt) {
    NEED_PROGRAM(node_exporter, "prometheus-node-exporter", "prometheus-node-exporter");
    NEED_PROGRAM(prometheus, "prometheus", "prometheus");
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string data = tmpfs("data", "64m"), logs = tmpfs("logs", "8m");
    ASSERT_FALSE(data.empty() || logs.empty());
    ASSERT_TRUE(fill_pages(data + "/blob", 1000));
    ASSERT_TRUE(fill_pages(logs + "/a", 3) && fill_pages(logs + "/b", 5));
    const std::string textfiles = scratch.path + "/textfile";
    ASSERT_EQ(mkdir(textfiles.c_str(), 0755), 0);
    const child_test::Outcome written =
        voltally({"--prometheus=" + textfiles + "/voltally.prom"}, "C=" + data + ";D=" + logs);
    ASSERT_EQ(written.status, 0) << written.err;

    int exporter_port = free_port();
    ASSERT_GT(exporter_port, 0);
    Server exporter(node_exporter,
                    {"--web.listen-address=127.0.0.1:" + std::to_string(exporter_port), "--collector.disable-defaults",
                     "--collector.textfile", "--collector.textfile.directory=" + textfiles, "--log.level=warn"},
                    scratch.path + "/node_exporter.log");
    ASSERT_TRUE(await_answer(exporter, exporter_port, "/metrics", 20)) << exporter.log();

    const Reply metrics = http_get(exporter_port, "/metrics");
    ASSERT_EQ(metrics.status, 200);
    Samples served, ours;
    std::string bad;
    ASSERT_TRUE(parse_samples(metrics.body, "", served, bad)) << bad;
    ASSERT_TRUE(parse_samples(child_test::slurp(textfiles + "/voltally.prom"), "voltally_", ours, bad)) << bad;
    EXPECT_EQ(served["node_textfile_scrape_error"], 0.0) << metrics.body;
    // Every series of the file is served with its value, and the file's figures are
    // the drives' own statvfs figures.
    ASSERT_FALSE(ours.empty());
    for (const auto& [key, value] : ours) {
        ASSERT_EQ(served.count(key), 1u) << "not served: " << key;
        EXPECT_EQ(served[key], value) << key;
    }
    const struct { char letter; std::string point; } drives[] = {{'C', data}, {'D', logs}};
    for (const auto& d : drives) {
        const Statvfs sv = statvfs_of(d.point);
        EXPECT_EQ(served[series("voltally_drive_size_bytes", d.letter, d.point)], static_cast<double>(sv.size));
        EXPECT_EQ(served[series("voltally_drive_used_bytes", d.letter, d.point)], static_cast<double>(sv.used));
        EXPECT_EQ(served[series("voltally_drive_avail_bytes", d.letter, d.point)], static_cast<double>(sv.avail));
        EXPECT_EQ(served[series("voltally_drive_capacity_bytes", d.letter, d.point)],
                  static_cast<double>(sv.used + sv.avail));
        EXPECT_EQ(served[series("voltally_drive_files", d.letter, d.point)], static_cast<double>(sv.files));
        EXPECT_EQ(served[series("voltally_drive_files_free", d.letter, d.point)], static_cast<double>(sv.files_free));
        EXPECT_EQ(served[series("voltally_drive_readonly", d.letter, d.point)], 0.0);
        EXPECT_EQ(served[series("voltally_drive_ready", d.letter, d.point)], 1.0);
        EXPECT_EQ(served.count(series("voltally_drive_info", d.letter, d.point, {{"kind", "ram"}, {"label", ""}})), 1u);
    }
    EXPECT_EQ(served.count("voltally_survey_duration_seconds"), 1u);

    // A Prometheus server of its own scrapes that node_exporter once a second.
    const int server_port = free_port();
    ASSERT_GT(server_port, 0);
    const std::string config = scratch.path + "/prometheus.yml";
    ASSERT_TRUE(child_test::write_file(config,
                                       "global:\n"
                                       "  scrape_interval: 1s\n"
                                       "scrape_configs:\n"
                                       "  - job_name: node\n"
                                       "    static_configs:\n"
                                       "      - targets: ['127.0.0.1:" +
                                           std::to_string(exporter_port) + "']\n"));
    Server server(prometheus,
                  {"--config.file=" + config, "--storage.tsdb.path=" + scratch.path + "/tsdb",
                   "--web.listen-address=127.0.0.1:" + std::to_string(server_port), "--log.level=warn"},
                  scratch.path + "/prometheus.log");
    ASSERT_TRUE(await_answer(server, server_port, "/-/ready", 30)) << server.log();
    const std::string query = "voltally_drive_avail_bytes{mountpoint=\"" + data + "\"}";
    std::string answer;
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
        const Reply reply = http_get(server_port, "/api/v1/query?query=" + percent_encoded(query));
        answer = reply.body;
        if (reply.status == 200 && answer.find("\"value\":[") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // {"status":"success","data":{"resultType":"vector","result":[{"metric":{...},"value":[<time>,"<avail>"]}]}}
    const std::size_t at = answer.find("\"value\":[");
    ASSERT_NE(at, std::string::npos) << "no answer to " << query << ": " << answer << server.log();
    const std::size_t quote = answer.find('"', answer.find(',', at));
    EXPECT_EQ(answer.substr(quote + 1, answer.find('"', quote + 1) - quote - 1),
              std::to_string(statvfs_of(data).avail))
        << answer;
    EXPECT_EQ(answer.find("\"value\":[", at + 1), std::string::npos) << "one series only: " << answer;
    EXPECT_NE(answer.find("\"letter\":\"C\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"instance\":\"127.0.0.1:" + std::to_string(exporter_port) + "\""), std::string::npos)
        << answer;
}

TEST_F(Engines, WriterKilledBeforeItsRenameOrStoppedWhileWritingLeavesThePreviousFile) {
    NEED_PROGRAM(strace, "strace", "strace");
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string data = tmpfs("data", "4m"), textfiles = tmpfs("textfile", "64k");
    ASSERT_FALSE(data.empty() || textfiles.empty());
    const std::string file = textfiles + "/voltally.prom";
    ASSERT_EQ(voltally({"--prometheus=" + file}, "C=" + data).status, 0);
    const std::string previous = child_test::slurp(file);
    ASSERT_NE(previous.find("voltally_drive_avail_bytes"), std::string::npos);
    ASSERT_TRUE(fill_pages(data + "/more", 10));  // the next survey has other figures

    // Killed by the kernel as it asks for the rename: everything else was done.
    child_test::Start killed;
    killed.program = strace;
    killed.args = {"-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                   "-e", "inject=rename,renameat,renameat2:signal=KILL",
                   VOLTALLY_BINARY, "--prometheus=" + file};
    killed.env = {"PATH=/usr/bin:/bin", "HOME=" + home, "VOLTALLY_DRIVES=C=" + data, "ASAN_OPTIONS=detect_leaks=0"};
    killed.cwd = home;
    const child_test::Outcome outcome = child_test::run(killed);
    EXPECT_EQ(outcome.status, 128 + SIGKILL) << outcome.err;
    EXPECT_EQ(child_test::slurp(file), previous);
    // What it left is its whole new text under a name the collector never reads.
    const std::set<std::string> names = names_in(textfiles);
    ASSERT_EQ(names.size(), 2u);
    const std::string left = *names.begin() == "voltally.prom" ? *names.rbegin() : *names.begin();
    EXPECT_EQ(left.rfind(".voltally.prom.", 0), 0u) << left;
    EXPECT_NE(left.substr(left.size() - 5), ".prom") << left;
    const std::string unfinished = child_test::slurp(textfiles + "/" + left);
    EXPECT_NE(unfinished, previous);
    EXPECT_EQ(unfinished.back(), '\n');
    EXPECT_NE(unfinished.find("voltally_survey_duration_seconds "), std::string::npos) << unfinished;
    ASSERT_EQ(unlink((textfiles + "/" + left).c_str()), 0);

    // Stopped while writing: the file-size limit, and then a full file system. The
    // writer says so and removes its temporary file.
    child_test::Start limited;
    limited.args = {"--prometheus=" + file};
    limited.env = killed.env;
    limited.cwd = home;
    limited.file_size_limit = 100;
    const child_test::Outcome too_large = child_test::run(limited);
    EXPECT_EQ(too_large.status, 1);
    EXPECT_EQ(too_large.err, "voltally: '" + file + "': cannot write: File too large\n");
    EXPECT_EQ(child_test::slurp(file), previous);
    EXPECT_EQ(names_in(textfiles), std::set<std::string>{"voltally.prom"});

    ASSERT_TRUE(fill_pages(textfiles + "/filler", 15));
    const child_test::Outcome full = voltally({"--prometheus=" + file}, "C=" + data);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "voltally: '" + file + "': cannot write: No space left on device\n");
    EXPECT_EQ(child_test::slurp(file), previous);
    EXPECT_EQ(names_in(textfiles), (std::set<std::string>{"filler", "voltally.prom"}));
}

TEST_F(Engines, CheckStatusFollowsHowFullTheDrivesAre) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    // 100 pages each, filled to exactly 50, 92 and 97 of them.
    const std::string half = tmpfs("half", "400k"), most = tmpfs("most", "400k"), nearly = tmpfs("nearly", "400k");
    ASSERT_FALSE(half.empty() || most.empty() || nearly.empty());
    const struct { std::string point; int pages; } fills[] = {{half, 50}, {most, 92}, {nearly, 97}};
    for (const auto& f : fills) {
        ASSERT_TRUE(fill_pages(f.point + "/blob", f.pages));
        const Statvfs sv = statvfs_of(f.point);
        ASSERT_EQ(sv.used * 100, sv.size * static_cast<std::uint64_t>(f.pages)) << f.point;
    }
    const std::string drives = "C=" + half + ";D=" + most + ";E=" + nearly;
    struct Case { std::vector<std::string> args; int status; std::string line; };
    const Case cases[] = {
        {{"--check", "C"}, 0, "VOLTALLY OK - 1 drive, fullest C: " + half + " 50% used | 'C:'=50%;90;95\n"},
        {{"C-D", "--check"}, 1,
         "VOLTALLY WARNING - D: " + most + " 92% used | 'C:'=50%;90;95 'D:'=92%;90;95\n"},
        {{"--check"}, 2,
         "VOLTALLY CRITICAL - E: " + nearly + " 97% used; D: " + most +
             " 92% used | 'C:'=50%;90;95 'D:'=92%;90;95 'E:'=97%;90;95\n"},
        {{"--check", "--warn=40", "--crit=97", "C-E"}, 1,
         "VOLTALLY WARNING - C: " + half + " 50% used; D: " + most + " 92% used; E: " + nearly +
             " 97% used | 'C:'=50%;40;97 'D:'=92%;40;97 'E:'=97%;40;97\n"},
        {{"--check", "--warn=abc"}, 3, "VOLTALLY UNKNOWN - --warn needs a percent from 0 to 100\n"},
    };
    for (const Case& c : cases) {
        const child_test::Outcome outcome = voltally(c.args, drives);
        EXPECT_EQ(outcome.status, c.status) << testing::PrintToString(c.args) << outcome.err;
        EXPECT_EQ(outcome.out, c.line) << testing::PrintToString(c.args);
        EXPECT_EQ(outcome.err, "") << testing::PrintToString(c.args);
    }

    // A history in which the half-full drive grew by 5 pages a day: full in 10 days.
    const Statvfs sv = statvfs_of(half);
    std::string history = "time\tletter\tmount_point\tsource\ttype\tsize\tused\tavail\tfiles\tfiles_free\treadonly\n";
    for (std::uint64_t day = 0; day < 10; ++day) {
        const std::uint64_t used = sv.used - (9 - day) * 5 * 4096;
        history += "2026-12-" + std::string(day < 9 ? "0" : "") + std::to_string(day + 1) + "T06:00:00Z\tC\t" + half +
                   "\tvoltally-test\ttmpfs\t" + std::to_string(sv.size) + "\t" + std::to_string(used) + "\t" +
                   std::to_string(sv.size - used) + "\t100\t90\t0\n";
    }
    const std::string history_file = scratch.path + "/history.tsv";
    ASSERT_TRUE(child_test::write_file(history_file, history));
    const struct { const char* days; int status; std::string line; } trends[] = {
        {"--days=10", 1, "VOLTALLY WARNING - C: " + half + " 50% used, full in 10 days | 'C:'=50%;90;95\n"},
        {"--days=9", 0, "VOLTALLY OK - 1 drive, fullest C: " + half + " 50% used, full in 10 days | 'C:'=50%;90;95\n"},
    };
    for (const auto& t : trends) {
        const child_test::Outcome outcome = voltally({"--check", t.days, "C"}, drives, {"VOLTALLY_HISTORY=" + history_file});
        EXPECT_EQ(outcome.status, t.status) << t.days << outcome.err;
        EXPECT_EQ(outcome.out, t.line) << t.days;
    }
    const child_test::Outcome metrics = voltally({"--prometheus", "C"}, drives, {"VOLTALLY_HISTORY=" + history_file});
    EXPECT_NE(metrics.out.find("\nvoltally_drive_days_to_full{letter=\"C\",mountpoint=\"" + half +
                               "\",device=\"voltally-test\",fstype=\"tmpfs\"} 10\n"),
              std::string::npos)
        << metrics.out;
    EXPECT_NE(metrics.out.find("\nvoltally_drive_growth_bytes_per_day{letter=\"C\",mountpoint=\"" + half +
                               "\",device=\"voltally-test\",fstype=\"tmpfs\"} 20480\n"),
              std::string::npos)
        << metrics.out;

    // The automatic letters: every mounted file system, less what VOLTALLY_HIDE hides.
    // A machine with more file systems than letters may leave these without one.
    const child_test::Outcome listed = voltally({"--list"}, "");
    if (listed.out.find(nearly) == std::string::npos)
        GTEST_SKIP() << "the automatic letters do not reach " << nearly << ":\n" << listed.out;
    const child_test::Outcome all = voltally({"--check"}, "");
    EXPECT_NE(all.out.find(nearly + " 97% used"), std::string::npos) << all.out;
    EXPECT_EQ(all.status, 2) << all.out;
    const child_test::Outcome hidden = voltally({"--check"}, "", {"VOLTALLY_HIDE=" + nearly});
    EXPECT_EQ(hidden.out.find(nearly), std::string::npos) << hidden.out;
    EXPECT_NE(hidden.out.find(most + " 92% used"), std::string::npos) << hidden.out;
    EXPECT_EQ(hidden.out.rfind("VOLTALLY ", 0), 0u) << hidden.out;
}

TEST_F(Engines, CheckOfAStalledFuseDriveIsUnknownWithinThreeSeconds) {
    const std::string no_fuse = test_fuse::cannot_serve();
    if (!no_fuse.empty()) GTEST_SKIP() << no_fuse;
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string half, point;
    ASSERT_NO_FATAL_FAILURE(half_full_and_stalled(half, point));

    const auto started = Clock::now();
    const child_test::Outcome outcome = voltally({"--check"}, "C=" + half + ";D=" + point);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.out, "VOLTALLY UNKNOWN - D: " + point +
                               " not ready: no answer within 2 seconds | 'C:'=50%;90;95 'D:'=U;90;95\n");
    EXPECT_LT(seconds, 3.0);

    // The metrics of the same drives: D is there, not ready, without figures.
    const child_test::Outcome metrics = voltally({"--prometheus"}, "C=" + half + ";D=" + point);
    EXPECT_EQ(metrics.status, 0) << metrics.err;
    EXPECT_NE(metrics.out.find("voltally_drive_ready{letter=\"D\",mountpoint=\"" + point +
                               "\",device=\"voltally-test\",fstype=\"fuse.voltally\"} 0\n"),
              std::string::npos)
        << metrics.out;
    EXPECT_EQ(metrics.out.find("voltally_drive_size_bytes{letter=\"D\""), std::string::npos) << metrics.out;
}

// How often the trace of strace -e trace=statfs shows path asked.
int statfs_calls(const std::string& trace, const std::string& path) {
    int calls = 0;
    for (std::size_t at = 0; (at = trace.find("statfs(\"" + path + "\"", at)) != std::string::npos; ++at) ++calls;
    return calls;
}

TEST_F(Engines, UnattendedRunStoresAndWritesTheMetricsOfItsOneSurvey) {
    NEED_PROGRAM(strace, "strace", "strace");
    NEED_PROGRAM(promtool, "promtool", "prometheus");
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    const std::string data = tmpfs("data", "4m"), logs = tmpfs("logs", "1m");
    ASSERT_FALSE(data.empty() || logs.empty());
    ASSERT_TRUE(fill_pages(data + "/blob", 100));
    const std::string program = child_test::install_program(home);
    ASSERT_FALSE(program.empty());
    const std::string file = scratch.path + "/voltally.prom", trace = scratch.path + "/trace";
    // A history in which C grew by 10 pages a day up to now.
    const Statvfs before = statvfs_of(data);
    std::string seeded = "time\tletter\tmount_point\tsource\ttype\tsize\tused\tavail\tfiles\tfiles_free\treadonly\n";
    for (std::uint64_t day = 0; day < 5; ++day) {
        const std::uint64_t used = before.used - (5 - day) * 10 * 4096;
        seeded += "2026-12-1" + std::to_string(day) + "T06:00:00Z\tC\t" + data + "\tvoltally-test\ttmpfs\t" +
                  std::to_string(before.size) + "\t" + std::to_string(used) + "\t" +
                  std::to_string(before.size - used) + "\t100\t90\t0\n";
    }
    const std::string history = scratch.path + "/history.tsv";
    ASSERT_TRUE(child_test::write_file(history, seeded));

    child_test::Start cron;
    cron.program = strace;
    cron.args = {"-f", "-o", trace, "-e", "trace=statfs,fstatfs", program, "/A", "--prometheus=" + file};
    // The leak checker of a sanitizer build cannot run under ptrace.
    cron.env = {"PATH=/usr/bin:/bin", "HOME=" + home, "VOLTALLY_DRIVES=C=" + data + ";D=" + logs,
                "VOLTALLY_HISTORY=" + history, "ASAN_OPTIONS=detect_leaks=0"};
    cron.cwd = home;
    const child_test::Outcome outcome = child_test::run(cron);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(child_test::slurp(home + "/voltally.dat").size(), child_test::RECORD);
    // One survey: each drive was asked once, for the screen, the store and the metrics.
    const std::string calls = child_test::slurp(trace);
    EXPECT_EQ(statfs_calls(calls, data), 1) << calls;
    EXPECT_EQ(statfs_calls(calls, logs), 1) << calls;

    Samples samples;
    std::string bad;
    ASSERT_TRUE(parse_samples(child_test::slurp(file), "voltally_", samples, bad)) << bad;
    const struct { char letter; std::string point; } drives[] = {{'C', data}, {'D', logs}};
    for (const auto& d : drives) {
        const Statvfs sv = statvfs_of(d.point);
        EXPECT_EQ(samples[series("voltally_drive_used_bytes", d.letter, d.point)], static_cast<double>(sv.used));
        EXPECT_EQ(samples[series("voltally_drive_avail_bytes", d.letter, d.point)], static_cast<double>(sv.avail));
        EXPECT_EQ(samples[series("voltally_drive_ready", d.letter, d.point)], 1.0);
    }
    EXPECT_GT(samples["voltally_survey_duration_seconds"], 0.0);

    // The history got this survey's figures, and its fit, with them, gave the trend.
    const std::string lines = child_test::slurp(history);
    ASSERT_EQ(lines.compare(0, seeded.size(), seeded), 0) << lines;
    const std::string added = lines.substr(seeded.size());
    const Statvfs now = statvfs_of(data);
    EXPECT_NE(added.find("\tC\t" + data + "\tvoltally-test\ttmpfs\t" + std::to_string(now.size) + "\t" +
                         std::to_string(now.used) + "\t" + std::to_string(now.avail) + "\t"),
              std::string::npos)
        << added;
    EXPECT_GT(samples[series("voltally_drive_growth_bytes_per_day", 'C', data)], 0.0) << added;
    EXPECT_GT(samples[series("voltally_drive_days_to_full", 'C', data)], 0.0) << added;
    EXPECT_EQ(samples.count(series("voltally_drive_days_to_full", 'D', logs)), 0u);
    // With the trend's families too, the text is one promtool passes.
    expect_promtool_accepts(promtool, file);
}

TEST_F(Engines, UnattendedRunWritesAStalledDriveAsNotReady) {
    NEED_PROGRAM(promtool, "promtool", "prometheus");
    const std::string no_fuse = test_fuse::cannot_serve();
    if (!no_fuse.empty()) GTEST_SKIP() << no_fuse;
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string half, point;
    ASSERT_NO_FATAL_FAILURE(half_full_and_stalled(half, point));
    const std::string program = child_test::install_program(home);
    ASSERT_FALSE(program.empty());
    const std::string file = scratch.path + "/voltally.prom";

    const auto started = Clock::now();
    const child_test::Outcome outcome = voltally({"/A", "--prometheus=" + file}, "C=" + half + ";D=" + point, {}, program);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Everything is written, and the run says which drive did not answer.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "voltally: drive D: " + point + ": not ready: no answer within 2 seconds\n");
    EXPECT_EQ(child_test::slurp(home + "/voltally.dat").size(), child_test::RECORD);
    const std::string text = child_test::slurp(file);
    EXPECT_NE(text.find("voltally_drive_ready{letter=\"D\",mountpoint=\"" + point +
                        "\",device=\"voltally-test\",fstype=\"fuse.voltally\"} 0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("voltally_drive_avail_bytes{letter=\"D\""), std::string::npos) << text;
    EXPECT_NE(text.find("voltally_drive_avail_bytes{letter=\"C\",mountpoint=\"" + half + "\""), std::string::npos)
        << text;
    EXPECT_LT(seconds, 5.0);
    expect_promtool_accepts(promtool, file);
}

// The metrics file on a FUSE server that never answers, or reached through a link to
// it: the run stores its screen, ends within the time limit with status 1 and says why
// the file was not written.
TEST_F(Engines, UnattendedRunWithItsMetricsFileOnAStalledMountFailsInTime) {
    const std::string no_fuse = test_fuse::cannot_serve();
    if (!no_fuse.empty()) GTEST_SKIP() << no_fuse;
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    std::string half, point;
    ASSERT_NO_FATAL_FAILURE(half_full_and_stalled(half, point));
    const std::string program = child_test::install_program(home);
    ASSERT_FALSE(program.empty());
    const std::string link = scratch.path + "/to share";
    ASSERT_EQ(symlink(point.c_str(), link.c_str()), 0);
    const std::string files[] = {point + "/voltally.prom", link + "/voltally.prom"};
    int number = 0;
    for (const std::string& file : files) {
        // Each run records its stuck helper apart, so that each meets the dead server.
        const std::string runtime = scratch.path + "/runtime-" + std::to_string(++number);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        const auto started = Clock::now();
        const child_test::Outcome outcome =
            voltally({"/A", "--prometheus=" + file}, "C=" + half, {"XDG_RUNTIME_DIR=" + runtime}, program);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        EXPECT_EQ(outcome.status, 1) << file << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "voltally: '" + file + "': no answer within 2 seconds\n");
        EXPECT_EQ(child_test::slurp(home + "/voltally.dat").size(), number * child_test::RECORD) << file;
        EXPECT_LT(seconds, 3.0) << file;
        EXPECT_GE(seconds, 1.9) << file << ": the dead server was never asked";
    }
}

}  // namespace
