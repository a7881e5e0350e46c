// The simulated PC: every platform service answered from test-controlled state.
#include "platform/sim/sim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <string>

#include "platform/calendar.h"
#include "platform/cp437.h"
#include "platform/figures.h"
#include "platform/files.h"
#include "platform/posix_files.h"
#include "platform/replace_file.h"

namespace {

// Tests arrange a machine through the functions in sim, the program under test then calls those in
// plat, and both work on the one State that st() hands out. Drives, keys, mouse, sound and started
// programs exist in memory alone, while file calls reach the real file system, normally inside a
// temporary directory that reset makes and removes. No real clock is read: time moves when a test
// sets it, when the program polls for a key or when it asks for a delay. What would block a real
// PC for ever is thrown as sim::Starved, and leaving the program is thrown as sim::Exit, so
// control returns to the test. A reset discards the whole State, so it comes before any other
// arrangement.
struct SimDrive {
    bool valid = false;
    plat::DiskFree reply{};   // the drive in DOS terms, when valid
    // Zero-filled until set_param_block writes the sector counts; get_device_params reads the same
    // offsets back.
    std::uint8_t param_block[100] = {};
    bool param_failed = true;
    int param_error = 15;  // invalid drive
    std::string label;
    // 0 is ready, a positive number is how many questions to the critical error handler it takes,
    // and a negative one never runs out.
    int not_ready = 0;
    // Counts attempts, so calls that fail on an invalid or unready drive are included.
    int queries = 0;
    // An empty directory stands for the DOS root of the letter, such as "C:/" for drive 3.
    std::string directory, fstype = "fat", source;
    bool has_figures = false;  // set_figures given: else derived from the reply
    plat::Figures figures{};
};

// A fault armed for the next append: its first write stops after first_bytes, the
// next one fails with error.
struct WriteFault {
    bool armed = false;
    // 0 makes the very first write the failing one.
    std::size_t first_bytes = 0;
    // 0 means no failure: the write that would have failed goes through in full.
    int error = 0;
    std::string foreign;  // appended by "another process" right after the short write
    // Write calls seen since arming; the second one ends the fault.
    int writes = 0;
};

// The drive's space: its figures as set, else those of a file system whose blocks are
// the reply's clusters, all free blocks available to users.
plat::DiskSpace space_of(const SimDrive& d) {
    plat::DiskSpace space{};
    space.valid = true;
    space.sectors_per_cluster = d.reply.sectors_per_cluster;
    space.bytes_per_sector = d.reply.bytes_per_sector;
    // Widened before multiplying so that the product cannot wrap at 32 bits; 8 sectors of 512
    // bytes give blocks of 4096.
    const std::uint64_t cluster = std::uint64_t{d.reply.sectors_per_cluster} * d.reply.bytes_per_sector;
    // Figures set by hand replace the space figures alone; the sector and cluster sizes above
    // still come from the reply.
    space.figures = d.has_figures ? d.figures
                  : plat::figures_from_statvfs(cluster, d.reply.clusters_per_drive,
                                               d.reply.available_clusters, d.reply.available_clusters);
    return space;
}

// Consecutive empty input polls after which the program is taken to wait forever.
constexpr long STARVE_POLLS = 2'000'000;

// The initial values here are the machine that a test finds after reset, apart from the clock and
// the paths, which reset fills in.
struct State {
    bool mount_change = false;  // reported by the next mount_table_changed
    // Indexed by the DOS drive number, 1 for A to 26 for Z, so entry 0 stays unused.
    SimDrive drives[27];
    // Counted from 0, unlike the index into drives: 2 is C.
    int current_drive = 2;
    int logical_drives = 3;
    std::uint16_t equipment = 0x0020;
    bool ega = true;
    std::int64_t clock_ms = 0;  // milliseconds since the epoch, local time as UTC
    // Added at every key_waiting, so that a program looping on it sees time pass; 0 lets the clock
    // stand still while polling.
    int clock_step_ms = 0;
    bool idle_sleeps = false;   // an idle input poll sleeps to the next second, as a host's
    void (*poll_hook)() = nullptr;
    std::deque<int> keys;
    // Goes back to 0 as soon as a poll finds a key or a mouse step queued.
    long empty_polls = 0;
    // Set by the first key_waiting and kept until reset. Until then mouse_read leaves queued steps
    // alone, so reads made while the program starts up do not use them up.
    bool polled = false;
    bool mouse_installed = false;
    plat::MouseTracking tracking = plat::MouseTracking::none;  // as the last reset asked
    std::deque<sim::MouseStep> mouse_steps;
    sim::MouseStep mouse{320, 100, 0, false};
    // Reads of the same held button since the last step was taken.
    long held_reads = 0;
    int ratio_h = 0, ratio_v = 0;
    std::vector<sim::Point> mouse_positions;
    std::string temp_dir;
    std::string program_path;
    std::string current_dir;
    // The program's whole environment: get_env does not fall back on the variables of the test
    // process.
    std::map<std::string, std::string> env;
    std::vector<sim::Beep> beeps;
    int tone_hz = 0;
    bool tone = false;
    std::vector<std::uint16_t> cursor_types;
    bool blink = true;
    std::vector<bool> blink_changes;
    std::vector<sim::Command> commands;
    int command_status = 0;
    std::string exec_failure;
    std::vector<int> delays;
    plat::CriticalErrorHandler handler = nullptr;
    WriteFault write_fault;
};

// Owned here and replaced by reset, which ends the life of any reference or pointer handed out
// from the old State.
State* state = nullptr;

// Builds the State on first use. Reset assigns the pointer before it calls anything that comes
// back here, which keeps the two from calling each other endlessly.
State& st() {
    if (!state) sim::reset();
    return *state;
}

SimDrive& drive_at(char letter) {
    // Setting bit 0x20 folds upper case to lower: 'C' and 'c' both give 3. Anything that is not a
    // letter lands outside 1 to 26 and stops the test run.
    int index = (letter | 0x20) - 'a' + 1;
    if (index < 1 || index > 26) std::abort();
    return st().drives[index];
}


std::tm broken_down() {
    std::time_t seconds = static_cast<std::time_t>(st().clock_ms / 1000);
    std::tm tm{};
    // The UTC conversion keeps the time zone of the testing machine out of the result.
    gmtime_r(&seconds, &tm);
    return tm;
}

// A not-ready drive asks the handler; true when the operation may go on.
bool pass_not_ready(SimDrive& d) {
    // As DOS does: ax bit 15 clear for a disk, the drive (0 = A) in the low byte.
    const auto drive = static_cast<unsigned>(&d - st().drives - 1);
    while (d.not_ready != 0) {
        // With nobody to ask, the operation fails and the count stays as it was.
        if (!st().handler) return false;
        // Lowered before the question, so a refusal uses one up as well. With 2, two answers of 1
        // let the operation through; with a negative count the loop goes on until the handler
        // answers something else.
        if (d.not_ready > 0) --d.not_ready;
        const int answer = st().handler(drive & 0xFF);
        plat::forget_directory_reads();  // the user may have changed anything meanwhile
        if (answer != 1) return false;
    }
    return true;
}

// The store file's write as the shipped code makes it, unless a fault is armed.
long faulty_write(int fd, const void* data, std::size_t size) {
    WriteFault& f = st().write_fault;
    if (!f.armed) return plat::posix::system_write(fd, data, size);
    // With first_bytes 10 and a record of 64, the first call writes 10 bytes and returns 10, and
    // the second call fails with error.
    if (++f.writes == 2 || f.first_bytes == 0) {
        // Disarmed before returning, so later writes are ordinary ones. Calls of this function are
        // counted, not appends: a first write no longer than first_bytes goes out whole and leaves
        // the fault waiting for the next call.
        f.armed = false;
        if (f.error == 0) return plat::posix::system_write(fd, data, size);
        errno = f.error;
        return -1;
    }
    const long n = plat::posix::system_write(fd, data, size < f.first_bytes ? size : f.first_bytes);
    if (!f.foreign.empty()) {
        // Another process has the file open on its own: its record goes to the end.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        // Opening through /proc gives a separate open file with its own position and append flag,
        // which dup would share with fd. It needs no path, so it also works while the file has no
        // name.
        const int other = ::open(self.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (other < 0 || ::write(other, f.foreign.data(), f.foreign.size()) < 0) std::abort();
        ::close(other);
    }
    // Counts this process's bytes alone; the foreign record is left for the caller to discover in
    // the file.
    return n;
}

void make_temp_dir(State& s) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/voltally-sim-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    s.temp_dir = dir;
    // Just a name from which the store file's path is derived; no such file is created here.
    s.program_path = s.temp_dir + "/VOLTALLY.EXE";
    // The simulated directory only; the test process's own working directory does not change.
    s.current_dir = s.temp_dir;
}

void remove_temp_dir() {
    if (state && !state->temp_dir.empty()) {
        // The overload with an error code reports a failed removal without throwing, which matters
        // because this also runs at exit, where an escaping exception would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(state->temp_dir, ignored);
    }
}

}  // namespace

namespace sim {

void reset() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Registered once however often reset runs; the handler looks at state when it runs and so
        // removes the last directory.
        std::atexit(remove_temp_dir);
    }
    // Must come before the delete, since the directory's path is stored in the State.
    remove_temp_dir();
    delete state;
    state = new State;
    // The screen and the flags below are globals outside State, so a new State does not clear
    // them.
    std::memset(plat::video_buffer, 0, sizeof plat::video_buffer);
    plat::inter_application_flags = 0;
    plat::reset_directory_reads();
    make_temp_dir(*state);
    // A fixed start time keeps results independent of the day the tests run. It goes through st(),
    // so the new State has to be in place.
    set_clock(2026, 12, 22, 10, 0, 0);
}

plat::DiskFree disk(std::uint32_t sectors_per_cluster, std::uint32_t bytes_per_sector,
                    std::uint32_t clusters_per_drive, std::uint32_t available_clusters) {
    // The reply's fields are in another order than the parameters: available clusters come second.
    return {sectors_per_cluster, available_clusters, bytes_per_sector, clusters_per_drive, true};
}

void set_drive(char letter, plat::DiskFree reply) {
    SimDrive& d = drive_at(letter);
    d.valid = true;
    d.reply = reply;
    std::uint64_t sectors = std::uint64_t{reply.clusters_per_drive} * reply.sectors_per_cluster;
    // Replaces any parameter block or error set earlier, so set_param_block and set_param_error
    // belong after set_drive. The 16-bit count of 0 sends readers to the 32-bit one: 1000 clusters
    // of 8 sectors store 8000 there. Label, mount and readiness are kept.
    set_param_block(letter, 0, static_cast<std::uint32_t>(sectors));
}

void set_invalid(char letter) {
    SimDrive& d = drive_at(letter);
    // Drops everything about the letter, including its label and its count of queries, and brings
    // back parameter error 15.
    d = SimDrive{};
}

void set_param_block(char letter, std::uint16_t sectors16, std::uint32_t sectors32) {
    SimDrive& d = drive_at(letter);
    std::memset(d.param_block, 0, sizeof d.param_block);
    // Low byte first, as on a PC: 0x1234 is stored as 0x34, then 0x12.
    d.param_block[0x0F] = static_cast<std::uint8_t>(sectors16);
    d.param_block[0x10] = static_cast<std::uint8_t>(sectors16 >> 8);
    for (int i = 0; i < 4; ++i)
        d.param_block[0x1C + i] = static_cast<std::uint8_t>(sectors32 >> (8 * i));
    d.param_failed = false;
    d.param_error = 0;
}

void set_param_error(char letter, int dos_error) {
    SimDrive& d = drive_at(letter);
    // The block's bytes stay but go unread until set_param_block clears the failure.
    d.param_failed = true;
    d.param_error = dos_error;
}

void set_label(char letter, const char* dos_label) { drive_at(letter).label = dos_label; }
void set_mount(char letter, const char* directory, const char* fstype, const char* source) {
    SimDrive& d = drive_at(letter);
    d.directory = directory;
    d.fstype = fstype;
    d.source = source;
}
void set_figures(char letter, const plat::Figures& figures) {
    SimDrive& d = drive_at(letter);
    d.has_figures = true;
    d.figures = figures;
}
void set_not_ready(char letter, int times) { drive_at(letter).not_ready = times; }
void set_current_drive(int drive) { st().current_drive = drive; }
void set_logical_drives(int count) { st().logical_drives = count; }
void report_mount_change() { st().mount_change = true; }
int free_space_queries(char letter) { return drive_at(letter).queries; }

void set_equipment_word(std::uint16_t word) { st().equipment = word; }
void set_ega(bool present) { st().ega = present; }

void set_clock(int year, int month, int day, int hour, int minute, int second) {
    st().clock_ms = (plat::days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) * 1000;
}
void set_clock_step_ms(int milliseconds) { st().clock_step_ms = milliseconds; }
void set_idle_sleeps(bool sleeps) { st().idle_sleeps = sleeps; }
void set_poll_hook(void (*hook)()) { st().poll_hook = hook; }
void advance_clock_ms(long milliseconds) { st().clock_ms += milliseconds; }

// The mask turns a negative char back into its byte, -124 into 132. A 0 pushed here acts as the
// prefix of an extended key, so read_key takes the next byte as its scan code.
void push_key(int ascii) { st().keys.push_back(ascii & 0xFF); }
void push_scan(int scan) {
    // Extended keys arrive as two bytes, as from the DOS console: scan code 72 queues 0 and 72,
    // which read_key joins again.
    st().keys.push_back(0);
    st().keys.push_back(scan & 0xFF);
}
void push_text(const std::string& bytes) {
    // Unsigned, so that bytes from 0x80 up do not enter the queue as negative numbers.
    for (unsigned char c : bytes) st().keys.push_back(c);
}
std::size_t keys_left() { return st().keys.size(); }

void set_mouse_installed(bool installed) { st().mouse_installed = installed; }
void push_mouse(MouseStep step) { st().mouse_steps.push_back(step); }
int mouse_ratio_horizontal() { return st().ratio_h; }
int mouse_ratio_vertical() { return st().ratio_v; }
plat::MouseTracking mouse_tracking() { return st().tracking; }
std::vector<Point> mouse_positions_set() { return st().mouse_positions; }

const std::string& temp_dir() { return st().temp_dir; }
void set_program_path(const std::string& path) { st().program_path = path; }
void set_env(const char* name, const char* value) {
    // A null value removes the variable; an empty string keeps it, set to nothing.
    if (value) st().env[name] = value;
    else st().env.erase(name);
}
void set_current_dir(const std::string& path) { st().current_dir = path; }
void fault_next_append(std::size_t first_bytes, int error, const std::string& foreign) {
    // Replaces a fault still armed and starts its count of writes from 0.
    st().write_fault = {true, first_bytes, error, foreign, 0};
}

const std::vector<Beep>& beeps() { return st().beeps; }
const std::vector<std::uint16_t>& cursor_types() { return st().cursor_types; }
bool blink_state() { return st().blink; }
const std::vector<bool>& blink_changes() { return st().blink_changes; }
const std::vector<Command>& commands() { return st().commands; }
void set_command_status(int status) { st().command_status = status; }
void set_exec_failure(const std::string& reason) { st().exec_failure = reason; }
std::vector<int> delays() { return st().delays; }

// Columns run from 1 to 80 and rows from 1 to 25, with two bytes to a cell and 160 to a row:
// column 3 of row 2 has its character at 4 + 160 = 164 and its attribute at 165.
std::uint8_t char_at(int column, int row) { return plat::video_buffer[(column - 1) * 2 + (row - 1) * 160]; }
std::uint8_t attr_at(int column, int row) { return plat::video_buffer[(column - 1) * 2 + (row - 1) * 160 + 1]; }

std::string text(int row, int first, int last) {
    std::string out;
    // Both ends are included. The result is UTF-8, so its length in bytes can exceed the number of
    // columns.
    for (int c = first; c <= last; ++c) out += plat::cp437_to_utf8(char_at(c, row));
    return out;
}

std::string row_text(int row) { return text(row, 1, 80); }

std::vector<std::uint8_t> row_attrs(int row) {
    std::vector<std::uint8_t> out;
    for (int c = 1; c <= 80; ++c) out.push_back(attr_at(c, row));
    return out;
}

std::string screen_text() {
    std::string out;
    for (int r = 1; r <= 25; ++r) {
        // Line breaks go between rows, so none follows the last one.
        if (r > 1) out += '\n';
        out += row_text(r);
    }
    return out;
}

}  // namespace sim

namespace plat {

// Only makes sure that a State exists; what the test arranged beforehand is kept.
void start(int, char**) { st(); }

void start_without_screen(int, char**) { st(); }

bool keys_can_come() { return true; }

void exit_program(int code, const char* message) {
    if (message) std::fputs(message, stderr);
    // The exception unwinds the program's stack up to the test, so nothing after the call runs,
    // just as after a real exit.
    throw sim::Exit{code};
}

int current_drive() { return st().current_drive; }

int select_drive(int drive) {
    // A drive outside the range leaves the selection as it was; the caller still gets the number
    // of drives, as from DOS.
    if (drive >= 0 && drive < st().logical_drives) st().current_drive = drive;
    return st().logical_drives;
}

DiskSpace get_disk_space(int drive) {
    if (drive < 1 || drive > 26) return {};
    SimDrive& d = st().drives[drive];
    ++d.queries;
    // An invalid drive fails before the handler is asked; only a valid one that is not ready leads
    // to a question.
    if (!d.valid || !pass_not_ready(d)) return {};
    return space_of(d);
}

DiskSpace get_disk_space_quietly(int drive) {
    if (drive < 1 || drive > 26) return {};
    SimDrive& d = st().drives[drive];
    ++d.queries;
    // Never asks the handler and leaves the not-ready count untouched, unlike get_disk_space.
    if (!d.valid || d.not_ready != 0) return {};
    return space_of(d);
}

// The simulated PC's drives change only when a test sets them; its files are real.
void hold_looks() { hold_directory_reads(); }
void release_looks() { release_directory_reads(); }

bool mount_table_changed() {
    const bool changed = st().mount_change;
    // Reading clears the report, so one change is seen by one call.
    st().mount_change = false;
    return changed;
}

DeviceParams get_device_params(int drive) {
    if (drive < 1 || drive > 26) return {true, 15, 0};
    SimDrive& d = st().drives[drive];
    if (d.param_failed) return {true, d.param_error, 0};
    const std::uint8_t* b = d.param_block;
    // The 16-bit count wins when it is not 0; otherwise the four bytes from 0x1C on are put
    // together, lowest first.
    std::uint64_t sectors = b[0x0F] | (b[0x10] << 8);
    if (sectors == 0)
        sectors = std::uint64_t{b[0x1C]} | (std::uint64_t{b[0x1D]} << 8) |
                  (std::uint64_t{b[0x1E]} << 16) | (std::uint64_t{b[0x1F]} << 24);
    return {false, 0, sectors};
}

DriveKind get_drive_kind(int drive) { return kind_of(get_device_params(drive)); }

bool last_reading(int drive, DriveInfo& info) {
    const bool mapped = describe_drive(drive, info);
    info.label[0] = '\0';
    return mapped;
}

bool describe_drive(int drive, DriveInfo& info) {
    // Cleared first, so a caller that gets false does not keep an earlier drive's values.
    clear_drive_info(info);
    if (drive < 1 || drive > 26 || !st().drives[drive].valid) return false;
    const SimDrive& d = st().drives[drive];
    info.mapped = true;
    // An unready drive is still described, with a reason in place of figures; no handler is asked
    // and no query is counted.
    info.ready = d.not_ready == 0;
    info.kind = kind_of(get_device_params(drive));
    const std::string directory =
        d.directory.empty() ? std::string(1, static_cast<char>('A' + drive - 1)) + ":/" : d.directory;
    std::snprintf(info.directory, sizeof info.directory, "%s", directory.c_str());
    std::snprintf(info.mount_point, sizeof info.mount_point, "%s", directory.c_str());
    std::snprintf(info.fstype, sizeof info.fstype, "%s", d.fstype.c_str());
    std::snprintf(info.source, sizeof info.source, "%s", d.source.c_str());
    std::snprintf(info.label, sizeof info.label, "%s", d.label.c_str());
    if (info.ready) {
        info.figures = space_of(d).figures;
    } else std::snprintf(info.reason, sizeof info.reason, "%s", "the medium is missing");
    return true;
}

bool describe_drive_unlabelled(int drive, DriveInfo& info) {
    const bool mapped = describe_drive(drive, info);
    info.label[0] = '\0';
    return mapped;
}

// The simulated drives answer the same every time: the last survey found what a new
// description finds.
bool describe_surveyed_drive(int drive, DriveInfo& info) { return describe_drive(drive, info); }

bool drive_directory(int drive, char* out, std::size_t size) {
    if (size == 0 || drive < 1 || drive > 26 || !st().drives[drive].valid) return false;
    const SimDrive& d = st().drives[drive];
    // The temporary string lives until the end of this whole statement, so its c_str() stays valid
    // while snprintf copies it.
    std::snprintf(out, size, "%s", d.directory.empty()
                  ? (std::string(1, static_cast<char>('A' + drive - 1)) + ":/").c_str() : d.directory.c_str());
    return true;
}

bool find_first(const char* pattern, unsigned attributes, char name[13]) {
    if (attributes & ATTR_VOLUME) {
        // The first character is tested before the second, so an empty pattern is not read past
        // its end.
        if (!pattern[0] || pattern[1] != ':') return false;
        int drive = (pattern[0] | 0x20) - 'a' + 1;
        if (drive < 1 || drive > 26) return false;
        SimDrive& d = st().drives[drive];
        // The order matters: an invalid drive asks nobody, while a valid one without a label may
        // still put the not-ready question first.
        if (!d.valid || !pass_not_ready(d) || d.label.empty()) return false;
        std::strncpy(name, d.label.c_str(), 12);
        // strncpy adds no terminator when the label has 12 characters or more.
        name[12] = 0;
        return true;
    }
    return find_first_file(pattern, attributes, name);
}

FileCheck check_file(const char* path, bool trust_rule) { return posix::check_file(path, trust_rule); }

int file_open_read(const char* path) { return posix::open_for_reading(path); }

long file_read(int handle, void* buffer, std::size_t size) {
    return posix::read_some(handle, buffer, size);
}

bool file_seek(int handle, long position) { return posix::seek_to(handle, position); }

long file_tell(int handle) { return posix::position_of(handle); }

long file_size(int handle) { return posix::size_of(handle); }

void file_close(int handle) { posix::close_file(handle); }

bool file_append(const char* path, const void* data, std::size_t size, char* reason,
                 std::size_t reason_size) {
    // The write function is passed in so that an armed fault can strike; without a retry function
    // a failed open is not put to the user.
    return posix::append_record(path, data, size, faulty_write, nullptr, reason, reason_size);
}

bool file_append_headed(const char* path, const char* head, const void* data, std::size_t size,
                        char* reason, std::size_t reason_size) {
    return posix::append_record_headed(path, head, data, size, faulty_write, nullptr, reason, reason_size);
}

bool file_replace(const char* path, const void* data, std::size_t size, char* reason, std::size_t reason_size) {
    // Does not pass through faulty_write, so an armed fault stays waiting for the next append.
    return replace_file(path, data, size, reason, reason_size);
}

// The DOS rule alone: the program's path with its extension replaced by "dat".
bool store_path(char* path, std::size_t size, char* reason, std::size_t reason_size, bool) {
    if (store_file_beside(program_path(), path, size)) return true;
    // The size is tested before path[0] is read. Text left in path is reported as a name that is
    // too long, an empty path as an unknown program.
    std::snprintf(reason, reason_size, "%s",
                  size != 0 && path[0] != '\0' ? std::strerror(ENAMETOOLONG)
                                                 : "the program's path is unknown");
    return false;
}

bool get_current_dir(char* buffer, std::size_t size) {
    const std::string& dir = st().current_dir;
    // All or nothing: a directory of 20 characters needs a buffer of 21, the NUL included.
    if (dir.size() + 1 > size) return false;
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return true;
}

const char* program_path() { return st().program_path.c_str(); }

const char* get_env(const char* name) {
    auto it = st().env.find(name);
    // The pointer refers to the stored string and holds until that variable is changed or removed,
    // or until reset.
    return it == st().env.end() ? nullptr : it->second.c_str();
}

Date get_date() {
    std::tm tm = broken_down();
    // struct tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

Time get_time() {
    std::tm tm = broken_down();
    // Hundredths of a second: at 1234 ms the remainder 234 gives 23.
    return {tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(st().clock_ms % 1000 / 10)};
}

std::int64_t calendar_seconds() { return st().clock_ms / 1000; }

// The simulated clock is local time and UTC at once.
std::int64_t utc_seconds() { return st().clock_ms / 1000; }

Date local_date(std::int64_t utc) {
    const std::time_t seconds = static_cast<std::time_t>(utc);
    std::tm tm{};
    if (gmtime_r(&seconds, &tm) == nullptr) return {1970, 1, 1};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

bool key_waiting() {
    State& s = st();
    s.polled = true;
    s.clock_ms += s.clock_step_ms;
    // Called before the queues are looked at, so keys it pushes count in this same poll. It must
    // not call sim::reset, because s would then refer to a deleted State.
    if (s.poll_hook) s.poll_hook();
    if (!s.keys.empty() || (s.mouse_installed && !s.mouse_steps.empty())) {
        s.empty_polls = 0;
        // A queued mouse step ends the run of empty polls but is not a key, so the answer can
        // still be false.
        return !s.keys.empty();
    }
    if (++s.empty_polls > STARVE_POLLS) throw sim::Starved{};
    // The host's poll sleeps until 1 ms past the next whole second when nothing came.
    if (s.idle_sleeps) s.clock_ms = (s.clock_ms / 1000 + 1) * 1000 + 1;
    return false;
}

int read_console_byte() {
    State& s = st();
    // A real console would wait here; with nothing queued no key can ever come, so the wait ends
    // at once.
    if (s.keys.empty()) throw sim::Starved{};
    int b = s.keys.front();
    s.keys.pop_front();
    return b;
}

KeyPair read_key() {
    const int first = read_console_byte();
    if (first != 0) return {first, 0};
    // A prefix 0 with nothing behind it throws from this second read, after the 0 has been taken.
    return {0, read_console_byte()};
}

void set_critical_error_handler(CriticalErrorHandler handler) { st().handler = handler; }

ProgramRun run_program(const char* path, const char* name) {
    ProgramRun run{};
    // A failure set by the test returns with ran still false and leaves no entry in commands.
    if (!st().exec_failure.empty()) {
        std::snprintf(run.reason, sizeof run.reason, "%s", st().exec_failure.c_str());
        return run;
    }
    // Nothing is started; the call is recorded with the drive current at that moment, so a test
    // can check that the program switched drives first.
    st().commands.push_back({name, path, st().current_drive});
    run.ran = true;
    run.status = st().command_status;
    return run;
}

std::uint16_t equipment_word() { return st().equipment; }
bool ega_present() { return st().ega; }
void set_cursor_type(std::uint16_t cx) { st().cursor_types.push_back(cx); }
void set_blink(bool on) {
    st().blink = on;
    // Every call is recorded, even one that repeats the present state.
    st().blink_changes.push_back(on);
}
std::uint16_t shift_flags() { return st().mouse.ctrl ? 0x04 : 0; }
void set_cursor_position(int, int) {}
volatile std::uint8_t inter_application_flags = 0;
std::uint8_t video_buffer[VIDEO_BYTES] = {};

int mouse_reset(MouseTracking tracking) {
    // Recorded before the check, so a test sees the request even without a mouse.
    st().tracking = tracking;
    if (!st().mouse_installed || tracking == MouseTracking::none) return 0;
    // Recentres the pointer and releases the buttons; steps already queued are kept.
    st().mouse = {320, 100, 0, false};
    return 0xFFFF;
}
void mouse_set_ratio(int horizontal, int vertical) {
    st().ratio_h = horizontal;
    st().ratio_v = vertical;
}
MouseState mouse_read() {
    State& s = st();
    // Takes at most one step a read, so a press and its release pushed as two steps are seen one
    // after the other. With the queue empty the last step is reported again.
    if (s.polled && !s.mouse_steps.empty()) {
        s.mouse = s.mouse_steps.front();
        s.mouse_steps.pop_front();
        s.held_reads = 0;
    } else if (s.mouse.buttons != 0 && ++s.held_reads > STARVE_POLLS) {
        throw sim::Starved{};  // buttons held with no release queued: waits for ever
    }
    return {s.mouse.buttons, s.mouse.x, s.mouse.y};
}
void mouse_set_position(int x, int y) {
    st().mouse.x = x;
    st().mouse.y = y;
    // Moves made by the program are logged here; those from queued steps are not. The buttons stay
    // as they are.
    st().mouse_positions.push_back({x, y});
}

void tone_on(int hertz) {
    st().tone = true;
    st().tone_hz = hertz;
}
void tone_off() { st().tone = false; }
void delay_ms(int milliseconds) {
    State& s = st();
    s.delays.push_back(milliseconds);
    // A beep is recorded by the delay made while the tone is on: 100 ms at 440 Hz gives one entry,
    // two delays within one tone give two, and a tone without a delay gives none.
    if (s.tone) s.beeps.push_back({s.tone_hz, milliseconds});
    // Returns without waiting; the simulated clock alone moves on.
    s.clock_ms += milliseconds;
}

}  // namespace plat
