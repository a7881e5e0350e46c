// The PC services the program uses. Exactly one backend defines them: host/ on a
// Linux terminal, sim/ (the simulated PC) for tests. Chosen when linking.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/key_codes.h"

namespace plat {

// ---- start and end -------------------------------------------------------

// Prepares the backend: drive mapping, program path, terminal. Called first by main.
// May end the program: status 2 for a malformed drive setting, status 1 (with one line
// on standard error) for an interactive run that has no terminal to show its screen on.
// A run with a long option ("--...") gets no terminal.
void start(int argc, char** argv);

// Prepares the backend for output on the standard streams alone (the drive list):
// drive mapping and program path, no terminal. May end the program (status 2) for a
// malformed drive setting.
void start_without_screen(int argc, char** argv);

// Whether keys can come: a terminal was opened (host), the keyboard (sim). False for
// an unattended run without a terminal, which then needs nothing only the interactive
// screen uses.
bool keys_can_come();

// Ends the program with the given status; the terminal is left as it was found.
// message, when given, goes to standard error after the terminal is restored, so
// that a full-screen terminal does not wipe it.
[[noreturn]] void exit_program(int code, const char* message = nullptr);

// ---- DOS: drives ---------------------------------------------------------

// Function 19h: the current drive, 0 = A.
int current_drive();

// Function 0Eh: makes drive (0 = A) current when it exists; returns the number of
// logical drives.
int select_drive(int drive);

// A file system's figures in bytes as df counts them (statvfs): size = f_blocks x
// f_frsize, used = (f_blocks - f_bfree) x f_frsize, avail = f_bavail x f_frsize,
// reserved = (f_bfree - f_bavail) x f_frsize (blocks only root may take), and
// capacity = used + avail, so that used / capacity is df's Use%.
struct Figures {
    std::uint64_t size, used, avail, reserved, capacity;
    std::uint64_t files, files_free;   // f_files, f_ffree
    bool          readonly;            // ST_RDONLY
};

// Function 36h as this platform answers it: the drive's figures in bytes and its
// block described as DOS describes a cluster. The DOS reply in clusters is made of
// it by disk_free_of (platform/figures.h).
struct DiskSpace {
    bool          valid;                 // false: no such drive (DOS: 0xFFFF in AX)
    Figures       figures;               // when valid
    std::uint32_t sectors_per_cluster;   // 0 (or bytes_per_sector 0): the block size is
    std::uint32_t bytes_per_sector;      // unknown, and so are the cluster counts
};

// Space of drive (1 = A; 0 = the current drive). A drive that is not ready raises the
// critical error and repeats while the handler answers retry; with no handler it
// reads as invalid.
DiskSpace get_disk_space(int drive);

// As get_disk_space without the critical error, for a look the user did not ask for: a
// drive that does not answer reads as invalid at once, and a drive whose calls may
// hang (network, FUSE) that has answered before is not asked again: its last reading
// stands.
DiskSpace get_disk_space_quietly(int drive);

// Whether the mount table changed since the last call. On a change the automatic
// drive letters are mapped again first (a VOLTALLY_DRIVES mapping keeps its letters),
// so that select_drive tells the new number of logical drives. A wait for input ends
// when the table changes.
bool mount_table_changed();

// Many questions as one: a search of many file checks, a survey of many drives, a
// store into two files. After hold_looks the first question looks whether the file
// systems changed (the mount table), and every further one until release_looks takes
// that look as its own; so does a lookup of another spelling in a directory that an
// earlier lookup of the hold has read (with what this process made there since). A
// change made before the hold is seen by its first question; one made while it lasts,
// by the first question after it, after a critical-error prompt or after a question
// that waited for a helper process (which may take seconds). Holds nest.
void hold_looks();
void release_looks();

// The DOS free-space reply: the cluster geometry and the counts in clusters, full
// 32-bit values. The counts are of the capacity and of the available space.
struct DiskFree {
    std::uint32_t sectors_per_cluster;
    std::uint32_t available_clusters;
    std::uint32_t bytes_per_sector;
    std::uint32_t clusters_per_drive;
    bool          clusters_known;        // false: the platform cannot count them (DOS
                                         // answers 0xFFFF, "not available")
};

// Function 44h/0Dh, category 08h, minor 60h: device parameters of drive (1 = A).
struct DeviceParams {
    bool          failed;        // carry set
    int           error;         // DOS error code when failed
    std::uint64_t sectors;       // total sectors from the parameter block when not failed
};
DeviceParams get_device_params(int drive);

// The kind of file system behind a drive. It travels as the DOS error code of a
// refused device-parameter request, and is read from it here only.
enum class DriveKind { local, network, ram };
constexpr int DOS_ERROR_NETWORK = 1;    // the request refused: a network drive
constexpr int DOS_ERROR_RAM_DRIVE = 5;  // the request refused: a RAM drive
inline DriveKind kind_of(const DeviceParams& params) {
    if (!params.failed) return DriveKind::local;
    if (params.error == DOS_ERROR_NETWORK) return DriveKind::network;
    if (params.error == DOS_ERROR_RAM_DRIVE) return DriveKind::ram;
    return DriveKind::local;
}
// The kind of drive (1 = A) as the device-parameter request tells it, without asking
// the device for its size: all that a survey needs of that request.
DriveKind get_drive_kind(int drive);

// ---- the drive list ------------------------------------------------------

// What a drive letter stands for and how it answers now. Texts are the system's own
// (UTF-8 as the file system stores them), NUL-terminated, cut to fit.
struct DriveInfo {
    bool      mapped;              // false: no directory behind the letter
    bool      ready;               // the free-space query answered
    DriveKind kind;                // as the device-parameter request tells it
    char      directory[4096];     // the directory the letter is mapped to
    char      mount_point[4096];   // the mount point of the file system holding it
    char      fstype[64];
    char      source[1024];
    char      label[256];          // "" for none
    char      reason[256];         // why it is not ready
    Figures   figures;             // when ready
};

// Empties info: no letter, not ready, every text "". Only the first byte of each text
// is written, not the 10 KB of the whole record.
inline void clear_drive_info(DriveInfo& info) {
    info.mapped = false;
    info.ready = false;
    info.kind = DriveKind::local;
    info.figures = Figures{};
    info.directory[0] = info.mount_point[0] = info.fstype[0] = info.source[0] = 0;
    info.label[0] = info.reason[0] = 0;
}

// Describes drive (1 = A) without raising the critical error (a drive that does not
// answer is described as not ready); false when the letter is unmapped.
bool describe_drive(int drive, DriveInfo& info);

// describe_drive without the label, which stays "": the drive is asked for its figures
// only, for a description that does not show the label.
bool describe_drive_unlabelled(int drive, DriveInfo& info);

// What the survey last found on drive (1 = A), without asking the drive anything: the
// fields of describe_drive but the label, ready only when the drive's last free-space
// query answered. False when the letter is unmapped.
bool last_reading(int drive, DriveInfo& info);

// Describes drive (1 = A) as the last survey found it: the figures of its last free-space
// query (or its reason for not being ready) instead of a new one; a drive not asked yet
// is asked now, as by describe_drive.
bool describe_surveyed_drive(int drive, DriveInfo& info);

// The directory drive (1 = A) stands for, without asking the drive anything (cut to
// size); false when the letter is unmapped.
bool drive_directory(int drive, char* out, std::size_t size);

// ---- DOS: directories and files -------------------------------------------

constexpr unsigned ATTR_READ_ONLY = 0x01;
constexpr unsigned ATTR_HIDDEN    = 0x02;
constexpr unsigned ATTR_SYSTEM    = 0x04;
constexpr unsigned ATTR_VOLUME    = 0x08;
constexpr unsigned ATTR_DIRECTORY = 0x10;
constexpr unsigned ATTR_ARCHIVE   = 0x20;

// Function 4Eh: the first entry matching pattern (a path whose last element may hold
// DOS wildcards) with the attribute mask. With ATTR_VOLUME and a pattern "X:*.*" it
// gives the volume label of drive X in DOS form (a dot after the eighth character).
// name receives at most 12 characters and a NUL. False when nothing matches.
bool find_first(const char* pattern, unsigned attributes, char name[13]);

// The identity of the directory path names (its device and inode), so that a search
// looks through a directory only once whatever names lead to it; false when path is
// no directory.
struct DirectoryId { std::uint64_t device, inode; };
bool directory_id(const char* path, DirectoryId& id);

// How a file named by its exact path stands, found by stat of the file and of its
// directory without opening either. With the trust rule (as ssh and sudo apply it)
// a file, or its directory, that group or others may write to, or that belongs to a
// user other than the caller or root, is not to be used.
enum class FileCheck {
    usable,                 // a regular file (trusted, when the rule was asked for)
    absent,                 // nothing of that name, or its directory is missing
    not_regular,            // a directory, device, FIFO, ...
    others_can_write,       // the file: group or others may write to it
    other_owner,            // the file belongs to another user
    directory_others_can_write,
    directory_other_owner,
    no_answer,              // on a file system that did not answer in time
};
FileCheck check_file(const char* path, bool trust_rule);

// The current directory of the current drive, NUL-terminated; false when it does not
// fit into size bytes.
bool get_current_dir(char* buffer, std::size_t size);

// The program's path as it was started (argv[0], or its match on PATH).
const char* program_path();

// An environment variable, or nullptr.
const char* get_env(const char* name);

// File handles: -1 is no file. Names are resolved exactly, else case-insensitively.
int         file_open_read(const char* path);
// Reads up to size bytes; returns the count, 0 at the end, -1 on an error.
long        file_read(int handle, void* buffer, std::size_t size);
bool        file_seek(int handle, long position);
long        file_tell(int handle);
// The size of the handle's file in bytes, -1 on failure.
long        file_size(int handle);
void        file_close(int handle);

// Appends size bytes to the regular file path (created when missing) in one write, so
// stores from several processes never interleave; a write that cannot complete leaves
// the file as it was. A symbolic link as the last element and anything but a regular
// file are refused. On failure returns false and puts the reason into reason.
bool file_append(const char* path, const void* data, std::size_t size, char* reason,
                 std::size_t reason_size);

// As file_append, but a file that does not exist yet comes into being holding head
// (NUL-terminated) and then data at once, so that every reader finds head first.
bool file_append_headed(const char* path, const char* head, const void* data, std::size_t size,
                        char* reason, std::size_t reason_size);

// Replaces the file path whole with size bytes, as replace_file (replace_file.h) does:
// readers of its name see the old content or the new. On failure returns false and
// puts the reason into reason.
bool file_replace(const char* path, const void* data, std::size_t size, char* reason, std::size_t reason_size);

// Where the store file goes, into path (size bytes): beside the program, its path with
// the extension replaced by "dat", or where the platform keeps such files when the
// program's directory cannot take it; the directories that place needs are made.
// False, with path as far as it fits and the reason, when the path does not fit or
// its directories cannot be made. Without make_directories only the place is told
// (what `--help` lists) and nothing is made.
bool store_path(char* path, std::size_t size, char* reason, std::size_t reason_size,
                bool make_directories = true);

// ---- DOS: time -----------------------------------------------------------

struct Date { int year, month, day; };
struct Time { int hour, minute, second, hundredths; };
Date get_date();                       // function 2Ah
Time get_time();                       // function 2Ch
std::int64_t calendar_seconds();       // whole seconds, growing by one each second
std::int64_t utc_seconds();            // seconds since 1970-01-01 00:00:00 UTC
Date local_date(std::int64_t utc);     // the calendar date of a utc_seconds time where the clock is

// ---- DOS: console input --------------------------------------------------

// Function 0Bh: whether a console byte is waiting. This is the input poll: the host
// sends pending screen changes and may sleep until input or the next second.
bool key_waiting();

// Function 07h: one console byte, blocking; 0 then a scan code for an extended key.
// Only the critical-error prompt reads bytes; every other wait takes whole keys.
int read_console_byte();

// Function 07h, read twice for an extended key: the next key pair, blocking.
KeyPair read_key();

// ---- DOS: critical errors ------------------------------------------------

// Interrupt 24h: ax bit 15 set = not a disk error. Returns 1 to retry; Abort never
// returns (the handler ends the program).
using CriticalErrorHandler = int (*)(unsigned ax);
void set_critical_error_handler(CriticalErrorHandler handler);

// ---- DOS: command interpreter --------------------------------------------

// How a program run by run_program went.
struct ProgramRun {
    bool ran;            // started and ended
    int  status;         // when ran: its exit status, or 128 + n after signal n
    char reason[160];    // when not ran: why it could not be started ("" when the
                         // drive's directory did not answer and the user gave up)
};

// Runs the program file path by exec, with name as its only argument (argv[0]) and no
// shell, with the current drive's directory as working directory, and waits for it.
ProgramRun run_program(const char* path, const char* name);

// ---- BIOS and video ------------------------------------------------------

std::uint16_t equipment_word();        // interrupt 11h; bits 4-5 both set = monochrome
bool          ega_present();           // interrupt 10h, AH=12h BL=10h answered
void          set_cursor_type(std::uint16_t cx);  // interrupt 10h AH=01h; CH=20h hides
void          set_blink(bool on);      // interrupt 10h AX=1003h
std::uint16_t shift_flags();           // interrupt 16h AH=02h; bit 2 = Ctrl

// Places the text cursor (1-based column and row).
void set_cursor_position(int column, int row);

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS    = 25;
constexpr int VIDEO_BYTES    = SCREEN_COLUMNS * SCREEN_ROWS * 2;

// The byte at 0040:00F0, which every screen access waits on (bit 7 set: another
// resident program holds the screen), and the 4,000 bytes of text video memory, per cell
// the character, then the attribute. Each backend defines both; the screen layer reaches
// them inline, as a program on the PC reaches its memory.
extern volatile std::uint8_t inter_application_flags;
extern std::uint8_t video_buffer[VIDEO_BYTES];
inline bool screen_busy() { return (inter_application_flags & 0x80) != 0; }
inline std::uint8_t* video_memory() { return video_buffer; }

// ---- mouse driver (interrupt 33h) ----------------------------------------

// What a terminal reports of the mouse: nothing (the mouse is off), clicks and the wheel
// (the pointer stands still), or every move of the pointer as well.
enum class MouseTracking { none, clicks, moves };

// Function 0: nonzero (all bits) when installed; asks for tracking's reports, and
// answers 0 for none.
int  mouse_reset(MouseTracking tracking);
void mouse_set_ratio(int horizontal, int vertical);  // function 0Fh
struct MouseState { int buttons, x, y; };           // bit 0 left, 1 right, 2 middle
MouseState mouse_read();               // function 3: pixels on a 640 x 200 screen
void mouse_set_position(int x, int y); // function 4

// ---- speaker -------------------------------------------------------------

void tone_on(int hertz);
void tone_off();
void delay_ms(int milliseconds);

}  // namespace plat
