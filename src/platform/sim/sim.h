// The simulated PC: a complete platform backend for tests, and the controls a test
// uses to set it up and read it back. Program exit unwinds to the test as sim::Exit;
// the program's modules are linked as core_sim, built with exceptions, so that the
// frames it crosses are unwound properly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sim {

// Thrown by plat::exit_program.
struct Exit { int code; };
// Thrown when the program waits for input that the test never queued.
struct Starved {};

// A fresh PC: no drives, current drive C, 3 logical drives, a colour display with
// EGA/VGA, the clock at 2026-12-22 10:00:00.00 standing still, empty queues and
// records, no mouse, no critical-error handler, and a new empty temporary directory
// that is the current directory and holds the program path VOLTALLY.EXE.
void reset();

// ---- drives (letter 'A'..'Z') ----
plat::DiskFree disk(std::uint32_t sectors_per_cluster, std::uint32_t bytes_per_sector,
                    std::uint32_t clusters_per_drive, std::uint32_t available_clusters);
// Makes the drive valid with the cluster geometry of reply and, until set_figures
// says otherwise, the figures of a file system whose blocks are its clusters, every
// free one available (no reserve); the device parameters answer with a parameter
// block whose 32-bit total-sector field holds clusters x sectors per cluster.
void set_drive(char letter, plat::DiskFree reply);
void set_invalid(char letter);                          // no such drive (default)
// Device-parameter reply from a BIOS parameter block with these two total-sector fields.
void set_param_block(char letter, std::uint16_t sectors16, std::uint32_t sectors32);
void set_param_error(char letter, int dos_error);       // the request fails with that code
void set_label(char letter, const char* dos_label);     // "" = no label
// The next `times` queries of the drive raise a not-ready critical error (-1: always).
void set_not_ready(char letter, int times);
// What the drive list shows for the letter: its directory (also its mount point),
// file-system type and source. A valid drive without them lists as "X:/", "fat", "".
void set_mount(char letter, const char* directory, const char* fstype, const char* source);
// The drive's figures in bytes, as the free-space query and the drive list give them.
void set_figures(char letter, const plat::Figures& figures);
void set_current_drive(int drive);                       // 0 = A
void set_logical_drives(int count);
// The next mount_table_changed answers yes (the test has set the new drives itself).
void report_mount_change();
int  free_space_queries(char letter);                    // how often the drive was asked

// ---- display ----
void set_equipment_word(std::uint16_t word);            // 0x30 in bits 4-5 = monochrome
void set_ega(bool present);

// ---- clock ----
void set_clock(int year, int month, int day, int hour, int minute, int second);
void set_clock_step_ms(int milliseconds);                // added at every input poll
// An input poll that finds nothing then sleeps, as the host's does, until 1 ms past the
// next whole second (after the poll hook has seen the screen it sleeps on).
void set_idle_sleeps(bool sleeps);
// Called at every input poll, after the clock step: lets a test watch the screen
// while the program waits (nullptr removes it).
void set_poll_hook(void (*hook)());
void advance_clock_ms(long milliseconds);

// ---- console input ----
void push_key(int ascii);                                 // an ordinary key
void push_scan(int scan);                                 // 0 then the scan code
void push_text(const std::string& bytes);                 // bytes as they stand
std::size_t keys_left();

// ---- mouse ----
struct MouseStep { int x, y, buttons; bool ctrl; };
void set_mouse_installed(bool installed);
// One-shot driver readings, handed out one per driver read once the program's first
// input poll has happened; after them the last reading stays.
void push_mouse(MouseStep step);
int  mouse_ratio_horizontal();
int  mouse_ratio_vertical();
plat::MouseTracking mouse_tracking();                     // what the last reset asked for
struct Point { int x, y; };
std::vector<Point> mouse_positions_set();

// ---- environment and files ----
const std::string& temp_dir();
void set_program_path(const std::string& path);
void set_env(const char* name, const char* value);      // nullptr removes it
void set_current_dir(const std::string& path);
// A fault in the next file_append, on the shipped append code: its first write stops
// after first_bytes (0: fails at once) and the next write fails with error (0: it
// goes through); foreign, when given, is appended by another process right after the
// short write.
void fault_next_append(std::size_t first_bytes, int error, const std::string& foreign = "");

// ---- records ----
struct Beep { int hertz; int milliseconds; };
const std::vector<Beep>& beeps();
const std::vector<std::uint16_t>& cursor_types();         // every set_cursor_type value
bool blink_state();
const std::vector<bool>& blink_changes();
struct Command { std::string command_line; int drive; };  // drive 0 = A
const std::vector<Command>& commands();
void set_command_status(int status);
std::vector<int> delays();                                 // every delay_ms argument

// ---- screen ----
// Row r (1..25) as UTF-8, 80 characters; 0x00 and 0xFF read as blanks.
std::string row_text(int row);
// Columns first..last (1-based, inclusive) of row r as UTF-8.
std::string text(int row, int first, int last);
std::vector<std::uint8_t> row_attrs(int row);
std::uint8_t char_at(int column, int row);
std::uint8_t attr_at(int column, int row);
std::string screen_text();                                 // 25 rows joined with '\n'

}  // namespace sim
