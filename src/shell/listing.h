// The drive list of --list and --json: every mapped letter of the drive range, what
// it stands for and its figures, for a user or a script, without a terminal.
#pragma once

namespace shell {

// Prints the mapped drives of the range on standard output, one line each (letter,
// directory, file-system type, source, capacity and free space in the drive table's
// units, the size beside them when some drive's differs from its capacity, the mark
// "network" or "ram"), or with json one JSON document (schema version 1) with their
// figures in bytes. Returns 1 when a listed drive is not ready, else 0.
int print_drive_list(bool json);

}  // namespace shell
