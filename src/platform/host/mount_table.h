// The mount table as the kernel gives it in /proc/self/mountinfo (proc(5)), read by a
// parser of the program's own into one compact block, and the mount points /etc/fstab
// names (fstab(5)).
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One mount as a value of its own.
struct Mount {
    int         id = 0;
    dev_t       devno = 0;      // the file system's device number
    std::string root;           // the directory of the file system that is mounted
    std::string target;         // where it is mounted
    std::string fstype;
    std::string source;
};

// Every mount of a mountinfo file in mount order. The file's text is kept in one block
// with each field it needs unescaped in place and ended by a NUL; per mount there are
// only its numbers and where its fields start (40 bytes), and per mount an index slot
// that finds the visible mount at a point without a search (8 bytes).
struct MountTable {
    struct Line {
        int           id = 0;
        dev_t         devno = 0;
        std::uint32_t root = 0, target = 0, fstype = 0, source = 0;  // offsets into text
    };
    struct FreeText {
        void operator()(char* p) const;
    };
    std::unique_ptr<char[], FreeText> text;
    std::size_t                       text_size = 0;
    std::vector<Line>                 lines;
    // Open addressing by mount point: 1 + the line of the last mount at that point
    // (the one that hides the others), 0 for an empty slot; a power of two in size.
    std::vector<std::uint32_t>        visible;
    bool                              any_guarded = false;  // a network or FUSE mount

    std::size_t size() const { return lines.size(); }
    bool empty() const { return lines.empty(); }
    const char* field(std::uint32_t offset) const { return text.get() + offset; }
    std::string_view target(std::size_t i) const { return field(lines[i].target); }
    std::string_view root(std::size_t i) const { return field(lines[i].root); }
    std::string_view fstype(std::size_t i) const { return field(lines[i].fstype); }
    std::string_view source(std::size_t i) const { return field(lines[i].source); }
    // The mount on line i as a value.
    Mount operator[](std::size_t i) const;
};

// Reads a mountinfo file; false when it cannot be read. Lines that are not in the
// kernel's format (a NUL byte included), and mounts whose point is no absolute path,
// are left out.
bool read_mount_table(const char* path, MountTable& table);
// The same from an open file, read from where it stands to its end (it stays open).
bool read_mount_table(int fd, MountTable& table);

// The same on text already in memory (a copy is parsed).
void parse_mount_table(std::string_view text, MountTable& table);

// Adds a mount after the others (its texts as they stand, without escapes); false
// when there is no memory for it.
bool add_mount(MountTable& table, const Mount& m);

// Turns the escapes of a mountinfo or fstab field ("\040" for a blank, "\011" tab,
// "\012" newline, "\134" backslash: a backslash and three octal digits) into their
// bytes in place; the new length. A backslash without three octal digits, and one that
// would give a NUL byte, stays as written.
std::size_t unescape_field(char* field, std::size_t length);

// The line of the visible mount at exactly target (the last mounted there), or -1.
long visible_line(const MountTable& table, std::string_view target);

// The line of the visible mount whose point is the longest prefix of path (an
// absolute, canonical path), found by walking up its elements; -1 for none.
long holding_line(const MountTable& table, std::string_view path);

// Whether the mount on line i is out of sight: a later mount stands at its point or
// at a directory above it.
bool covered(const MountTable& table, std::size_t i);

// The visible mount at exactly target, and the one holding path, as values.
std::optional<Mount> mount_at(const MountTable& table, std::string_view target);
std::optional<Mount> mount_holding(const MountTable& table, std::string_view path);

// The mount points that the fstab-format file names (swap areas left out, trailing
// "/" removed), sorted; false when it cannot be read.
bool read_fstab_targets(const char* fstab, std::vector<std::string>& targets);

}  // namespace host
