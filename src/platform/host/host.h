// What the Linux backend's parts tell each other: the drive layer and the terminal.
#pragma once
#include <string>

namespace host {

// Reads VOLTALLY_DRIVES or the mount table into the drive letters; a malformed
// setting ends the program before the screen opens (message on stderr, status 2).
void init_drives();

// The current directory of drive (0 = A) for launching a command; empty when unmapped.
std::string drive_directory(int drive);

// While the critical-error handler runs: the drive (1 = A) it is about, else 0.
// Console input at the end of input then ends the program with status 1.
extern int critical_drive;

// Opens the terminal when standard input and output are one; otherwise the program
// runs without drawing anything.
void terminal_start();
bool terminal_present();
// Sends the changed cells to the terminal.
void flush_screen();

}  // namespace host
