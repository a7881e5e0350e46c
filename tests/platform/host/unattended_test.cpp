// `voltally /A` as cron starts it (no terminal, a bare environment) on tmpfs drives of
// chosen sizes in a private mount namespace: every stored screen is checked cell by
// cell against what the file systems' own statvfs figures must show, and a store that
// cannot be written ends with status 1 and the reason.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/mount_namespace.h"
#include "base/run_state.h"

namespace {

// Now in whole seconds on the clock the program reads: time() lags CLOCK_REALTIME by a
// few milliseconds and may still show the previous second.
std::time_t realtime_seconds() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}


constexpr int ROWS = 24;
constexpr int COLUMNS = 79;
constexpr std::size_t RECORD = ROWS * (COLUMNS + 2);  // 1,944 bytes per store
constexpr char ANY = '\0';                            // a cell the comparison leaves alone
constexpr std::uint64_t FILL = UINT64_MAX;            // write until the file system is full

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Writes count zero bytes to a new file (FILL: until the disk is full); false on a
// failure other than the full disk that FILL asks for.
bool write_zeros(const std::string& path, std::uint64_t count) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    static const char chunk[65536] = {};
    std::uint64_t left = count;
    while (left > 0) {
        const std::size_t size = left < sizeof chunk ? static_cast<std::size_t>(left) : sizeof chunk;
        const ssize_t n = write(fd, chunk, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const bool full = count == FILL && (n == 0 || errno == ENOSPC);
            close(fd);
            return full;
        }
        if (count != FILL) left -= static_cast<std::uint64_t>(n);
    }
    return close(fd) == 0;
}

// A temporary tree for mounts, the program and its working directory; unmounted and
// removed at the end (the namespace would drop the mounts, but not the directories).
class Scratch {
public:
    explicit Scratch(const char* tag) {
        const std::string made = mount_ns::make_temp_dir(tag);
        char buffer[PATH_MAX];
        // Canonical, since /tmp may be a link and the drive layer resolves its drives.
        base = !made.empty() && realpath(made.c_str(), buffer) ? buffer : made;
    }
    ~Scratch() {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        mount_ns::remove_tree(base);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // A new directory base/name; "" on failure.
    std::string dir(const std::string& name) {
        const std::string path = base + "/" + name;
        return mkdir(path.c_str(), 0755) == 0 ? path : std::string();
    }
    // An ext4 file system of size bytes that keeps reserve percent of its blocks for
    // root, on a loop device, at base/name; "" on failure.
    std::string ext4(const std::string& name, std::uint64_t size, int reserve) {
        const std::string image = base + "/" + name + ".img";
        std::ofstream(image, std::ios::binary).close();
        if (truncate(image.c_str(), static_cast<off_t>(size)) != 0) return {};
        // Everything initialised at once, so that no background work moves the figures.
        if (!mount_ns::shell("mkfs.ext4 -q -F -m " + std::to_string(reserve) +
                             " -E lazy_itable_init=0,lazy_journal_init=0 " + image + " >/dev/null 2>&1"))
            return {};
        const std::string path = dir(name);
        if (path.empty() || !mount_ns::shell("mount -o loop " + image + " " + path)) return {};
        mounts.push_back(path);
        return path;
    }
    // A tmpfs of the given size (mount's notation: 200m, 5t) at base/name; "" on failure.
    std::string tmpfs(const std::string& name, const std::string& size) {
        const std::string path = dir(name);
        if (path.empty()) return path;
        const std::string options = "size=" + size + ",mode=0755";
        if (mount("voltally-test", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return {};
        mounts.push_back(path);
        return path;
    }

    std::string base;

private:
    std::vector<std::string> mounts;
};

struct Figures {
    std::uint64_t capacity = 0, free = 0;
    bool operator==(const Figures&) const = default;
};

// What the file system itself says, counted as df counts it: the capacity is the used
// fragments and those an ordinary user may take, the free space the latter.
Figures figures_of(const std::string& dir) {
    struct statvfs sv {};
    if (statvfs(dir.c_str(), &sv) != 0) return {};
    const std::uint64_t fragment = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    return {static_cast<std::uint64_t>(sv.f_blocks - sv.f_bfree + sv.f_bavail) * fragment,
            static_cast<std::uint64_t>(sv.f_bavail) * fragment};
}

struct Drive {
    char letter;
    std::string dir;
    Figures figures;
    bool ram = true;  // a tmpfs, marked "." in the table
};

struct RunResult {
    int status = -1;  // the exit status, 128 + signal, or -1 when it never ended
    std::string out, err;
    std::time_t started = 0, ended = 0;
};

// Runs `program /A` as cron does: a new session without a terminal, standard input
// from /dev/null, output to files, and only cron's few environment variables.
RunResult run_unattended(const std::string& program, const std::string& drive_setting,
                         const std::string& work) {
    RunResult result;
    const std::string out_path = work + "/stdout.txt";
    const std::string err_path = work + "/stderr.txt";
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "SHELL=/bin/sh", "HOME=" + work,
                                    "LOGNAME=root", "VOLTALLY_DRIVES=" + drive_setting};
    // The stored clock is local time; the child must read the zone the test reads.
    if (const char* tz = std::getenv("TZ")) env.push_back(std::string("TZ=") + tz);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argv0 = program, switch_a = "/A";
    char* argv[] = {argv0.data(), switch_a.data(), nullptr};

    result.started = realtime_seconds();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(work.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // A run that waits for a key would never end under cron; give up on it instead of
    // hanging the suite.
    int status = 0;
    pid_t done = 0;
    for (int tick = 0; tick < 6000 && done == 0; ++tick) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) usleep(10000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << program << " /A did not end within a minute";
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = 128 + WTERMSIG(status);
    }
    result.ended = realtime_seconds();
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

std::string drive_setting(const std::vector<Drive>& drives) {
    std::string setting;
    for (const Drive& d : drives) {
        if (!setting.empty()) setting += ";";
        setting += std::string(1, d.letter) + "=" + d.dir;
    }
    return setting;
}

// A copy of the program alone in dir, so that its store file is dir/voltally.dat.
std::string install_program(const std::string& dir) {
    const std::string copy = dir + "/voltally";
    std::error_code error;
    std::filesystem::copy_file(VOLTALLY_BINARY, copy, error);
    if (error || chmod(copy.c_str(), 0755) != 0) return {};
    return copy;
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string format_int(const char* pattern, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A byte count as the screen writes it into room cells, worked out here and not by
// the program's formatter: the whole count with thousands separators while it fits,
// else the first of KB, MB, GB, TB (rounded to nearest) that does.
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value), text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string byte_count(std::uint64_t bytes, int room) {
    const std::string whole = grouped(bytes);
    if (static_cast<int>(whole.size()) <= room) return whole;
    const char* units[] = {" KB", " MB", " GB", " TB"};
    double scale = 1;
    std::string text;
    for (const char* unit : units) {
        scale *= 1000;
        text = grouped(static_cast<std::uint64_t>(static_cast<double>(bytes) / scale + 0.5)) + unit;
        if (static_cast<int>(text.size()) <= room) break;
    }
    return text;
}

// The drive table's four capacity cells: megabytes while they fit, then the next
// decimal unit with its letter.
std::string table_capacity(std::uint64_t bytes) {
    const double b = static_cast<double>(bytes);
    const long long mb = static_cast<long long>(b / 1e6 + 0.5);
    if (mb <= 9999) return format_int("%4lld", mb);
    const long long gb = static_cast<long long>(b / 1e9 + 0.5);
    if (gb <= 999) return format_int("%3lldG", gb);
    const long long tb = static_cast<long long>(b / 1e12 + 0.5);
    if (tb <= 999) return format_int("%3lldT", tb);
    return format_int("%3lldP", static_cast<long long>(b / 1e15 + 0.5));
}

// A drive table amount ("%6.1f" and its unit letter): k below a megabyte, m while six
// cells hold it, then g, then t.
std::string table_amount(std::uint64_t bytes) {
    const double mb = static_cast<double>(bytes) / 1e6;
    if (mb < 1) return format("%6.1f", mb * 1000) + "k";
    if (format("%6.1f", mb).size() <= 6) return format("%6.1f", mb) + "m";
    if (format("%6.1f", mb / 1e3).size() <= 6) return format("%6.1f", mb / 1e3) + "g";
    return format("%6.1f", mb / 1e6) + "t";
}

// The 22 cells of a drive's table row; a tmpfs is a RAM drive, so its blanks show ".".
std::string table_row(const Drive& d) {
    const Figures& f = d.figures;
    const double capacity_mb = static_cast<double>(f.capacity) / 1e6;
    const double free_mb = static_cast<double>(f.free) / 1e6;
    const int free_percent = static_cast<int>(free_mb / capacity_mb * 100 + 0.5);
    std::string row = std::string(1, d.letter) + table_capacity(f.capacity) +
                      table_amount(f.capacity - f.free) + format_int("%3lld", 100 - free_percent) +
                      table_amount(f.free);
    for (std::size_t i = 0; i < 20 && i < row.size() && d.ram; ++i)
        if (row[i] == ' ') row[i] = '.';
    return row;
}

using Screen = std::vector<std::string>;  // rows 1..24 at 0..23, 79 cells each

// Writes text from (column, row), 1-based, cut at the stored width.
void put(Screen& s, int column, int row, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= COLUMNS; ++i)
        s[row - 1][column - 1 + i] = text[i];
}

void put(Screen& s, int column, int row, char c) { s[row - 1][column - 1] = c; }

// The frame, the title with the range, the backdrop and the identification line.
void expect_frame(Screen& s, char first_letter, char last_letter) {
    for (std::string& row : s) row.assign(COLUMNS, '\xB0');
    std::string title =
        "\xB5 VOLume_TALLYlist Disk (x-y) Summary \xC6" + std::string(15, '\xCD') +
        "\xB5 mm/dd/yy hh:mm.ss \xC6";
    title[25] = first_letter;
    title[27] = last_letter;
    put(s, 1, 1, "\xD5\xCD" + title + "\xCD\xB8");
    put(s, 59, 1, std::string(17, ANY));  // the clock: checked against the run's time
    for (int row = 2; row <= 23; ++row) {
        put(s, 1, row, '\xB3');
        put(s, COLUMNS, row, '\xB3');
    }
    // The filler after the version is the program's own choice; the version is not.
    std::string identification(base::run.identification_line);
    identification.replace(0, 23, "\xB5 VOLTALLY Version 1.32");
    put(s, 1, 24, "\xD4" + identification + "\xBE");
}

void expect_drive_table(Screen& s, const std::vector<Drive>& drives) {
    const int c = 34, r = 2;
    put(s, c, r, "D Cap  Utilized   Free\xB3" "D Cap  Utilized   Free");
    put(s, c, r + 1, "R  Mb  Mb/Kb  %  Mb/Kb\xB3" "R  Mb  Mb/Kb  %  Mb/Kb");
    for (int row = r + 2; row <= r + 14; ++row)
        put(s, c, row, std::string(22, '\xB0') + "\xB3" + std::string(22, '\xB0'));
    // Sorted by letter, every letter has its own slot: A..M on the left, N..Z right.
    for (const Drive& d : drives) {
        const int position = d.letter - 'A' + 1;
        if (position <= 13)
            put(s, c, r + 1 + position, table_row(d));
        else
            put(s, c + 23, r + position - 12, table_row(d));
    }
}

void expect_totals(Screen& s, const std::vector<Drive>& drives) {
    const int x = 34, y = 17;
    std::uint64_t capacity = 0, used = 0, free = 0;
    for (const Drive& d : drives) {
        capacity += d.figures.capacity;
        used += d.figures.capacity - d.figures.free;
        free += d.figures.free;
    }
    put(s, x, y, "\xDA" "Total Bytes CAPACITY = " + std::string(20, '\xC4') + "\xBF");
    put(s, x, y + 1, "\xB3" "Total Bytes UTILIZED =" + std::string(21, ' ') + "\xB3");
    put(s, x, y + 2, "\xC0" + std::string(4, '\xC4') + "Total Bytes FREE = " +
                         std::string(20, '\xC4') + "\xD9");

    // The 20 cells up to the box's edge hold the count and its share.
    put(s, x + 24, y, byte_count(capacity, 20));
    const int free_percent =
        static_cast<int>(static_cast<double>(free) / static_cast<double>(capacity) * 100 + 0.5);
    const std::string used_share = format_int(" (%lld%%)", 100 - free_percent);
    put(s, x + 24, y + 1, byte_count(used, 20 - static_cast<int>(used_share.size())) + used_share);
    const std::string free_share = format_int(" (%lld%%)", free_percent);
    put(s, x + 24, y + 2, byte_count(free, 20 - static_cast<int>(free_share.size())) + free_share);
}

// Rows of a capacity bar reaching v scale units: the scale entries at or below v,
// except that reaching the 19th entry already fills all 20 rows.
int bar_rows(const long long scale[20], long long v) {
    int count = 0;
    for (int i = 0; i < 20; ++i)
        if (scale[i] <= v) ++count;
    return count <= 18 ? count : 20;
}

void expect_bar_chart(Screen& s, const std::vector<Drive>& drives) {
    const int x = 2, y = 2;
    for (int i = 0; i < 20; ++i) {
        const char shade = i == 10 ? '\xB2' : i % 2 == 0 ? '\xB1' : '\xB0';
        put(s, x + 4, y + i, std::string(26, shade));
    }
    double largest = 0;
    for (const Drive& d : drives)
        if (static_cast<double>(d.figures.capacity) > largest)
            largest = static_cast<double>(d.figures.capacity);
    double unit = 1e15;
    const char* label = "Pb";
    if (largest < 1e7) unit = 1e3, label = "Kb";
    else if (largest < 1e10) unit = 1e6, label = "Mb";
    else if (largest < 1e13) unit = 1e9, label = "Gb";
    else if (largest < 1e16) unit = 1e12, label = "Tb";

    long long scale[20];
    const long long top = static_cast<long long>(largest / unit);
    for (int i = 0; i < 20; ++i) {
        scale[i] = top * i / 19;
        put(s, x, y + 19 - i, format_int("%4lld", scale[i]));
    }
    put(s, x, y + 19, label);

    for (const Drive& d : drives) {
        const int column = x + 3 + (d.letter - 'A' + 1);
        const Figures& f = d.figures;
        const int total = bar_rows(scale, static_cast<long long>(static_cast<double>(f.capacity) / unit));
        const int used = f.free == f.capacity
                             ? 0
                             : bar_rows(scale, static_cast<long long>(
                                                   static_cast<double>(f.capacity - f.free) / unit));
        for (int j = 1; j < used; ++j) put(s, column, y + 19 - j, '\xBA');
        if (f.free > 0)
            for (int j = used; j < total; ++j) put(s, column, y + 19 - j, '\xB3');
        put(s, column, y + 20 - total, d.letter);
        put(s, column, y + 19, d.letter);
    }
}

void expect_usage_bar(Screen& s, const std::vector<Drive>& drives) {
    const int x = 34, y = 20;
    double capacity = 0, free = 0;
    for (const Drive& d : drives) {
        capacity += static_cast<double>(d.figures.capacity);
        free += static_cast<double>(d.figures.free);
    }
    put(s, x, y, "\xDA" "0%  10  20  30  40  50  60  70  80  90  100" "\xBF");
    // Any free share above 0.01 % counts as a whole percent; any use shows one cell.
    const int free_percent = static_cast<int>(free / capacity * 100 + 0.99);
    int cells = (100 - free_percent) * 43 / 100;
    if (cells == 0 && free < capacity) cells = 1;
    put(s, x, y + 1, "\xC0" + std::string(cells, '\xDC') + std::string(43 - cells, '\xDF') + "\xD9");
}

// The selected-drive frame with drive d's figures; a tmpfs has no volume label.
void expect_selected_line(Screen& s, const Drive& d) {
    const int x = 4, y = 22;
    std::string top = "\xD5\xB5 DRIVE x \xC6" + std::string(5, '\xCD') + "\xB5 CAPACITY \xC6" +
                      std::string(5, '\xCD') + "\xB5 UTILIZED (     %) \xC6\xB5 FREE (     %) \xC6\xB8";
    std::string bottom = "\xD4\xB5" + std::string(14, ' ') + "\xC6\xB5 1" + std::string(13, ' ') +
                         "\xC6\xB5 1" + std::string(13, ' ') + "\xC6" + std::string(4, '\xCD') +
                         "\xB5 1" + std::string(13, ' ') + "\xC6\xBE";
    put(s, x, y, top);
    put(s, x, y + 1, bottom);

    const Figures& f = d.figures;
    const double free_percent = static_cast<double>(f.free) * 100 / static_cast<double>(f.capacity);
    put(s, x + 9, y, d.letter);
    put(s, x + 3, y + 1, std::string(12, ' '));
    char field[32];
    std::snprintf(field, sizeof field, "%-13s", byte_count(f.capacity, 13).c_str());
    put(s, x + 19, y + 1, field);
    std::snprintf(field, sizeof field, "%-13s", byte_count(f.capacity - f.free, 13).c_str());
    put(s, x + 36, y + 1, field);
    put(s, x + 46, y, format("%5.1f", 100 - free_percent) + "%");
    std::snprintf(field, sizeof field, "%-13s", byte_count(f.free, 13).c_str());
    put(s, x + 57, y + 1, field);
    put(s, x + 63, y, format("%5.1f", free_percent) + "%");
}

std::string glyphs(const std::string& cells) {
    std::string text;
    for (char c : cells) text += plat::cp437_to_utf8(static_cast<std::uint8_t>(c));
    return text;
}

// Checks one stored record (1,944 bytes) against the screen the drives' figures give,
// with the title's clock at some second of the run.
void expect_record(const std::string& record, const std::vector<Drive>& drives,
                   const RunResult& run) {
    ASSERT_EQ(record.size(), RECORD);
    Screen stored(ROWS);
    for (int row = 0; row < ROWS; ++row) {
        stored[row] = record.substr(row * (COLUMNS + 2), COLUMNS);
        EXPECT_EQ(record.substr(row * (COLUMNS + 2) + COLUMNS, 2), "\r\n") << "end of line " << row + 1;
    }

    Screen expected(ROWS);
    expect_frame(expected, drives.front().letter, drives.back().letter);
    expect_bar_chart(expected, drives);
    expect_drive_table(expected, drives);
    expect_totals(expected, drives);
    expect_usage_bar(expected, drives);
    expect_selected_line(expected, drives.front());  // the first shown drive is selected

    for (int row = 0; row < ROWS; ++row) {
        std::string wanted = expected[row];
        for (int column = 0; column < COLUMNS; ++column)
            if (wanted[column] == ANY) wanted[column] = stored[row][column];
        EXPECT_TRUE(stored[row] == wanted) << "stored row " << row + 1 << "\n  stored:   "
                                           << glyphs(stored[row]) << "\n  expected: "
                                           << glyphs(wanted);
    }

    // The clock was last written while the program started, within the run.
    const std::string clock = stored[0].substr(58, 17);
    bool matched = false;
    for (std::time_t t = run.started; t <= run.ended && !matched; ++t) {
        struct tm local {};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%m-%d-%y %H:%M.%S", &local);
        matched = clock == text;
    }
    EXPECT_TRUE(matched) << "the title's clock \"" << clock << "\" is not a time of the run";
}

// Runs the program once while the drives keep still (statvfs before and after agree;
// otherwise the store file is cut back and the run repeated) and takes their figures.
RunResult run_measured(const std::string& program, std::vector<Drive>& drives,
                       const std::string& work, const std::string& store, std::size_t prior) {
    RunResult run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<Figures> before;
        for (const Drive& d : drives) before.push_back(figures_of(d.dir));
        run = run_unattended(program, drive_setting(drives), work);
        bool still = true;
        for (std::size_t i = 0; i < drives.size(); ++i) {
            drives[i].figures = figures_of(drives[i].dir);
            still = still && drives[i].figures == before[i];
        }
        if (still) return run;
        if (truncate(store.c_str(), static_cast<off_t>(prior)) != 0) unlink(store.c_str());
    }
    ADD_FAILURE() << "the drives' figures kept changing during the runs";
    return run;
}

struct DriveSpec {
    char letter;
    const char* size;     // tmpfs size option
    std::uint64_t data;   // bytes written before the run, or FILL
};

// Runs `voltally /A` twice on the drives and checks both stored screens; the drives
// hold their figures of the second run afterwards.
void run_twice_and_check(Scratch& scratch, std::vector<Drive>& drives) {
    const std::string bin = scratch.dir("prog");
    const std::string work = scratch.dir("work");
    ASSERT_FALSE(bin.empty() || work.empty());
    const std::string program = install_program(bin);
    ASSERT_FALSE(program.empty()) << "cannot copy " << VOLTALLY_BINARY;
    const std::string store = bin + "/voltally.dat";

    const RunResult first = run_measured(program, drives, work, store, 0);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(first.err, "");
    const std::string one = slurp(store);
    ASSERT_EQ(one.size(), RECORD);
    for (const Drive& d : drives)
        ASSERT_GT(d.figures.capacity, 0u) << "statvfs of " << d.dir;
    expect_record(one, drives, first);

    const RunResult second = run_measured(program, drives, work, store, RECORD);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
    const std::string two = slurp(store);
    ASSERT_EQ(two.size(), 2 * RECORD);
    EXPECT_TRUE(two.compare(0, RECORD, one) == 0) << "the second store changed the first";
    expect_record(two.substr(RECORD), drives, second);
}

// Mounts the drives, runs `voltally /A` twice and checks both stored screens.
void survey_and_check(const char* tag, const std::vector<DriveSpec>& specs) {
    Scratch scratch(tag);
    ASSERT_FALSE(scratch.base.empty());
    std::vector<Drive> drives;
    for (const DriveSpec& wanted : specs) {
        const std::string dir = scratch.tmpfs(std::string(1, wanted.letter), wanted.size);
        ASSERT_FALSE(dir.empty()) << "cannot mount a tmpfs of " << wanted.size << ": " << std::strerror(errno);
        ASSERT_TRUE(wanted.data == 0 || write_zeros(dir + "/data", wanted.data)) << dir;
        drives.push_back({wanted.letter, dir, {}});
    }
    run_twice_and_check(scratch, drives);
}

// df's own figures of a directory: used and available bytes and its Use%.
struct Df {
    bool ok = false;
    std::uint64_t used = 0, avail = 0;
    int percent = -1;
};

Df df_of(const std::string& dir) {
    Df df;
    FILE* p = popen(("df -B1 --output=used,avail,pcent -- '" + dir + "' 2>/dev/null").c_str(), "r");
    if (!p) return df;
    char header[256];
    unsigned long long used = 0, avail = 0;
    int percent = -1;
    if (std::fgets(header, sizeof header, p) && std::fscanf(p, "%llu %llu %d%%", &used, &avail, &percent) == 3)
        df = {true, used, avail, percent};
    return pclose(p) == 0 ? df : Df{};
}

}  // namespace

// Terabytes in the table and the chart's Gb scale, counts too wide for their fields
// in MB, megabyte and kilobyte amounts.
TEST(UnattendedRun, StoresTheSurveyOfATerabyteDriveByteForByte) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    survey_and_check("unat-large", {{'C', "5t", 2000000}, {'D', "64m", 40000000}, {'E', "1m", 300000}});
}

// The chart's Kb scale, full byte counts, a drive with nothing used and a full one.
TEST(UnattendedRun, StoresTheSurveyOfSmallAndFullDrivesByteForByte) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    survey_and_check("unat-small", {{'C', "9m", 6000000}, {'D', "4m", 0}, {'E', "2m", FILL}});
}

// An ext4 file system that keeps 5 % of its blocks for root (mkfs.ext4 -m 5), filled
// to a share whose fraction lies between .5 and 1, where df's rounding up and the
// table's rounding to the nearest agree: the table shows df's Use%, the selected line
// df's share to one decimal, and the whole stored screen counts capacity as used +
// avail.
TEST(UnattendedRun, Ext4WithBlocksKeptForRootShowsDfsUsePercent) {
    if (access("/usr/sbin/mkfs.ext4", X_OK) != 0 && access("/sbin/mkfs.ext4", X_OK) != 0)
        GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) is not installed";
    if (access("/dev/loop-control", F_OK) != 0)
        GTEST_SKIP() << "no loop devices on this machine (/dev/loop-control is missing)";
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    Scratch scratch("unat-ext4");
    ASSERT_FALSE(scratch.base.empty());
    const std::string disk = scratch.ext4("C", 64ull << 20, 5);
    ASSERT_FALSE(disk.empty()) << "cannot make and mount an ext4 image";
    struct statvfs sv {};
    ASSERT_EQ(statvfs(disk.c_str(), &sv), 0);
    ASSERT_GT(sv.f_bfree, sv.f_bavail) << "no blocks kept for root";

    Df before = df_of(disk);
    ASSERT_TRUE(before.ok);
    const double total = static_cast<double>(before.used + before.avail);
    const std::uint64_t target = static_cast<std::uint64_t>(total * 0.4075);
    ASSERT_TRUE(write_zeros(disk + "/data", target - before.used));
    sync();
    const Df df = df_of(disk);
    ASSERT_TRUE(df.ok);
    const double share = 100.0 * static_cast<double>(df.used) / static_cast<double>(df.used + df.avail);
    ASSERT_GT(share - static_cast<int>(share), 0.5) << share;
    // df's Use% is used / (used + avail), rounded up.
    ASSERT_EQ(df.percent, static_cast<int>(share) + 1) << share;

    std::vector<Drive> drives = {{'C', disk, {}, false}};
    run_twice_and_check(scratch, drives);
    EXPECT_EQ(drives[0].figures.capacity, df.used + df.avail);
    EXPECT_EQ(drives[0].figures.free, df.avail);
    const std::string store = slurp(scratch.base + "/prog/voltally.dat");
    ASSERT_EQ(store.size(), 2 * RECORD);
    const std::string last = store.substr(RECORD);
    // Row 6, columns 46-48: drive C's percentage in the table; row 22, columns 50-54:
    // the selected drive's utilised share.
    EXPECT_EQ(last.substr(5 * (COLUMNS + 2) + 45, 3), format_int("%3lld", df.percent));
    EXPECT_EQ(last.substr(21 * (COLUMNS + 2) + 49, 5), format("%5.1f", share));
}

// A program directory on a read-only medium and a home where the state directory
// cannot be made: status 1, the reason and the place tried on standard error, and no
// store file.
TEST(UnattendedRun, ReadOnlyProgramDirectoryAndHomeEndWithStatusOneAndTheReason) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    Scratch scratch("unat-ro");
    ASSERT_FALSE(scratch.base.empty());
    const std::string drive = scratch.tmpfs("C", "8m");
    const std::string bin = scratch.tmpfs("prog", "64m");
    const std::string work = scratch.dir("work");
    const std::string local = scratch.tmpfs("work/.local", "1m");
    ASSERT_FALSE(drive.empty() || bin.empty() || work.empty() || local.empty());
    const std::string program = install_program(bin);
    ASSERT_FALSE(program.empty());
    for (const std::string& dir : {bin, local})
        ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);

    const RunResult run = run_unattended(program, "C=" + drive, work);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "voltally: cannot append to " + local + "/state/voltally/voltally.dat: " +
                           std::strerror(EROFS) + "\n");
    EXPECT_FALSE(exists(bin + "/voltally.dat"));
}

// A disk that fills part way through a store: status 1 with the reason, and the store
// file keeps exactly the records it had.
TEST(UnattendedRun, FullDiskEndsWithStatusOneAndLeavesTheStoreFileAsItWas) {
    RUN_IN_PRIVATE_MOUNT_NAMESPACE();
    Scratch scratch("unat-full");
    ASSERT_FALSE(scratch.base.empty());
    const std::string drive = scratch.tmpfs("C", "8m");
    const std::string bin = scratch.tmpfs("prog", "64m");
    const std::string work = scratch.dir("work");
    ASSERT_FALSE(drive.empty() || bin.empty() || work.empty());
    const std::string program = install_program(bin);
    ASSERT_FALSE(program.empty());
    const std::string store = bin + "/voltally.dat";

    for (int i = 0; i < 2; ++i) ASSERT_EQ(run_unattended(program, "C=" + drive, work).status, 0);
    const std::string kept = slurp(store);
    ASSERT_EQ(kept.size(), 2 * RECORD);
    // Two records fill 3,888 bytes of the file's first 4 KiB page; the third needs a
    // second page, which the full disk refuses after part of the record is written.
    ASSERT_TRUE(write_zeros(bin + "/filler", FILL));
    ASSERT_EQ(figures_of(bin).free, 0u);

    const RunResult run = run_unattended(program, "C=" + drive, work);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "voltally: cannot append to " + store + ": " + std::strerror(ENOSPC) + "\n");
    EXPECT_TRUE(slurp(store) == kept) << "the failed store changed the file (now "
                                      << slurp(store).size() << " bytes)";
}
