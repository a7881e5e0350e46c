// The mountinfo parser: the kernel's text read in a few large reads, each line split at
// its single blanks and its fields unescaped in place, so that the table costs little
// more memory than the text itself and no allocation per mount.
#include "platform/host/mount_table.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/host/fs_types.h"

namespace host {

namespace {

// Offsets are 32-bit: a table beyond this is cut at its last whole line (a real one
// holds about 100 bytes a mount).
constexpr std::size_t TEXT_LIMIT = std::size_t(1) << 30;

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// A decimal number of at most max, digits only.
bool parse_decimal(const char* s, std::size_t length, unsigned long long max, unsigned long long& value) {
    if (length == 0) return false;
    unsigned long long v = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + static_cast<unsigned long long>(s[i] - '0');
        if (v > max) return false;
    }
    value = v;
    return true;
}

// The fields of one line, split at single blanks: an empty field (a mount without a
// source shows as two blanks) stays a field.
struct Fields {
    static constexpr int MAX = 64;
    char* start[MAX];
    std::size_t length[MAX];
    int count = 0;
};

void split(char* line, std::size_t length, Fields& f) {
    f.count = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= length && f.count < Fields::MAX; ++i) {
        if (i == length || line[i] == ' ') {
            f.start[f.count] = line + begin;
            f.length[f.count] = i - begin;
            ++f.count;
            begin = i + 1;
        }
    }
}

// Ends field k with a NUL after unescaping it; its offset in the text.
std::uint32_t finish(Fields& f, int k, const char* text) {
    char* s = f.start[k];
    const std::size_t n = unescape_field(s, f.length[k]);
    s[n] = '\0';  // over the blank after it, or the line's end
    return static_cast<std::uint32_t>(s - text);
}

// Parses one line in place: id, parent, major:minor, root, mount point, options, the
// optional fields up to "-", type, source, super options.
bool parse_line(char* line, std::size_t length, const char* text, MountTable::Line& out) {
    // The kernel never writes a NUL byte; a line with one is damaged.
    if (std::memchr(line, '\0', length) != nullptr) return false;
    Fields f;
    split(line, length, f);
    if (f.count < 8) return false;
    unsigned long long id = 0, parent = 0, major_number = 0, minor_number = 0;
    if (!parse_decimal(f.start[0], f.length[0], INT_MAX, id)) return false;
    if (!parse_decimal(f.start[1], f.length[1], INT_MAX, parent)) return false;
    const char* colon = static_cast<const char*>(std::memchr(f.start[2], ':', f.length[2]));
    if (!colon) return false;
    const std::size_t major_length = static_cast<std::size_t>(colon - f.start[2]);
    if (!parse_decimal(f.start[2], major_length, UINT_MAX, major_number) ||
        !parse_decimal(colon + 1, f.length[2] - major_length - 1, UINT_MAX, minor_number))
        return false;
    int separator = -1;
    for (int k = 6; k < f.count; ++k) {
        if (f.length[k] == 1 && f.start[k][0] == '-') {
            separator = k;
            break;
        }
    }
    // The type follows the separator, then the source and the super options; a line
    // cut short after the type has no source.
    if (separator < 0 || separator + 1 >= f.count || f.length[separator + 1] == 0) return false;
    if (f.length[4] == 0 || f.start[4][0] != '/') return false;
    out.id = static_cast<int>(id);
    out.devno = makedev(static_cast<unsigned>(major_number), static_cast<unsigned>(minor_number));
    out.root = finish(f, 3, text);
    out.target = finish(f, 4, text);
    out.fstype = finish(f, separator + 1, text);
    if (separator + 2 < f.count) {
        out.source = finish(f, separator + 2, text);
    } else {
        // "fstype" as the last field: no source; its NUL is the type's own.
        out.source = out.fstype + static_cast<std::uint32_t>(std::strlen(text + out.fstype));
    }
    return true;
}

std::size_t next_power_of_two(std::size_t n) {
    std::size_t p = 16;
    while (p < n) p *= 2;
    return p;
}

std::size_t slot_of(std::string_view target, std::size_t mask) {
    return std::hash<std::string_view>{}(target) & mask;
}

// Puts line i into the index: the later of two mounts at one point takes the slot.
void index_line(MountTable& table, std::size_t i) {
    const std::size_t mask = table.visible.size() - 1;
    const std::string_view t = table.target(i);
    for (std::size_t s = slot_of(t, mask);; s = (s + 1) & mask) {
        std::uint32_t& slot = table.visible[s];
        if (slot == 0 || table.target(slot - 1) == t) {
            slot = static_cast<std::uint32_t>(i + 1);
            return;
        }
    }
}

// The index at most half full.
void build_index(MountTable& table) {
    table.visible.assign(next_power_of_two(table.lines.size() * 2), 0);
    for (std::size_t i = 0; i < table.lines.size(); ++i) index_line(table, i);
}

// Parses the text in table.text (text_size bytes and a NUL after them).
void parse_text(MountTable& table) {
    table.lines.clear();
    table.any_guarded = false;
    char* text = table.text.get();
    std::size_t pos = 0;
    while (pos < table.text_size) {
        char* nl = static_cast<char*>(std::memchr(text + pos, '\n', table.text_size - pos));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - text) : table.text_size;
        MountTable::Line line;
        if (parse_line(text + pos, end - pos, text, line)) {
            table.lines.push_back(line);
            if (!table.any_guarded &&
                is_guarded(table.field(line.fstype), table.field(line.source)))
                table.any_guarded = true;
        }
        pos = end + 1;
    }
    table.lines.shrink_to_fit();
    build_index(table);
}

}  // namespace

void MountTable::FreeText::operator()(char* p) const { std::free(p); }

Mount MountTable::operator[](std::size_t i) const {
    Mount m;
    m.id = lines[i].id;
    m.devno = lines[i].devno;
    m.root = root(i);
    m.target = target(i);
    m.fstype = fstype(i);
    m.source = source(i);
    return m;
}

std::size_t unescape_field(char* field, std::size_t length) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (field[i] == '\\' && i + 3 < length && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value != 0) {
                field[out++] = static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        field[out++] = field[i];
    }
    return out;
}

void parse_mount_table(std::string_view text, MountTable& table) {
    const std::size_t size = std::min(text.size(), TEXT_LIMIT);
    char* copy = static_cast<char*>(std::malloc(size + 1));
    table = MountTable{};
    if (!copy) return;
    std::memcpy(copy, text.data(), size);
    copy[size] = '\0';
    table.text.reset(copy);
    table.text_size = size;
    parse_text(table);
}

bool read_mount_table(const char* path, MountTable& table) {
    table = MountTable{};
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = read_mount_table(fd, table);
    close(fd);
    return read;
}

bool read_mount_table(int fd, MountTable& table) {
    table = MountTable{};
    // The kernel makes the text as it is read: large reads keep the calls few. The
    // buffer grows by realloc, which moves a large block by remapping its pages.
    std::size_t capacity = 16 * 1024, size = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity + 1));
    bool ok = buffer != nullptr;
    while (ok) {
        if (size == capacity) {
            if (capacity >= TEXT_LIMIT) break;
            char* grown = static_cast<char*>(std::realloc(buffer, capacity * 2 + 1));
            if (!grown) {
                ok = false;
                break;
            }
            buffer = grown;
            capacity *= 2;
        }
        const ssize_t n = read(fd, buffer + size, capacity - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (!ok) {
        std::free(buffer);
        return false;
    }
    if (size == capacity) {
        // Cut at the limit: the last line may be partial.
        while (size > 0 && buffer[size - 1] != '\n') --size;
    }
    // The block kept is the text's size: what the read left unused goes back in place
    // (no copy), and the allocations after it use those pages instead of new ones.
    if (size + 1 < capacity / 2)
        if (char* kept = static_cast<char*>(std::realloc(buffer, size + 1))) buffer = kept;
    buffer[size] = '\0';
    table.text.reset(buffer);
    table.text_size = size;
    parse_text(table);
    return true;
}

bool add_mount(MountTable& table, const Mount& m) {
    const std::size_t need = m.root.size() + m.target.size() + m.fstype.size() + m.source.size() + 4;
    if (table.text_size + need + 1 > TEXT_LIMIT) return false;
    char* grown = static_cast<char*>(std::realloc(table.text.get(), table.text_size + need + 1));
    if (!grown) return false;
    static_cast<void>(table.text.release());  // realloc took the old block
    table.text.reset(grown);
    MountTable::Line line;
    line.id = m.id;
    line.devno = m.devno;
    std::uint32_t* offsets[] = {&line.root, &line.target, &line.fstype, &line.source};
    const std::string* texts[] = {&m.root, &m.target, &m.fstype, &m.source};
    for (int k = 0; k < 4; ++k) {
        // A NUL inside a text would end it early; the kernel gives none.
        *offsets[k] = static_cast<std::uint32_t>(table.text_size);
        std::memcpy(grown + table.text_size, texts[k]->c_str(), texts[k]->size() + 1);
        table.text_size += texts[k]->size() + 1;
    }
    grown[table.text_size] = '\0';
    table.lines.push_back(line);
    if (is_guarded(m.fstype, m.source)) table.any_guarded = true;
    if (table.visible.size() < table.lines.size() * 2)
        build_index(table);
    else
        index_line(table, table.lines.size() - 1);
    return true;
}

long visible_line(const MountTable& table, std::string_view target) {
    if (table.visible.empty()) return -1;
    const std::size_t mask = table.visible.size() - 1;
    for (std::size_t s = slot_of(target, mask);; s = (s + 1) & mask) {
        const std::uint32_t slot = table.visible[s];
        if (slot == 0) return -1;
        if (table.target(slot - 1) == target) return static_cast<long>(slot - 1);
    }
}

long holding_line(const MountTable& table, std::string_view path) {
    if (path.empty() || path[0] != '/') return -1;
    std::string_view p = path;
    for (;;) {
        const long found = visible_line(table, p);
        if (found >= 0 || p == "/") return found;
        const std::size_t slash = p.rfind('/');
        p = p.substr(0, slash == 0 ? 1 : slash);
    }
}

bool covered(const MountTable& table, std::size_t i) {
    std::string_view p = table.target(i);
    // Few mounts after it (a drive's mount is most often among the last): each of them
    // is asked whether it stands at the point or above it, without hashing every
    // directory of the point.
    if (table.size() - i <= 32) {
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            const std::string_view above = table.target(j);
            if (p.size() >= above.size() && p.compare(0, above.size(), above) == 0 &&
                (p.size() == above.size() || above == "/" || p[above.size()] == '/'))
                return true;
        }
        return false;
    }
    for (;;) {
        if (visible_line(table, p) > static_cast<long>(i)) return true;
        if (p == "/") return false;
        const std::size_t slash = p.rfind('/');
        p = p.substr(0, slash == 0 ? 1 : slash);
    }
}

std::optional<Mount> mount_at(const MountTable& table, std::string_view target) {
    const long line = visible_line(table, target);
    if (line < 0) return std::nullopt;
    return table[static_cast<std::size_t>(line)];
}

std::optional<Mount> mount_holding(const MountTable& table, std::string_view path) {
    const long line = holding_line(table, path);
    if (line < 0) return std::nullopt;
    return table[static_cast<std::size_t>(line)];
}

bool read_fstab_targets(const char* fstab, std::vector<std::string>& targets) {
    targets.clear();
    FILE* f = std::fopen(fstab, "re");
    if (!f) return false;
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, f)) >= 0) {
        // Fields separated by blanks and tabs; "#" starts a comment line.
        char* field[3] = {};
        std::size_t field_length[3] = {};
        int count = 0;
        for (ssize_t i = 0; i < length && count < 3;) {
            while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
            if (i >= length) break;
            if (count == 0 && line[i] == '#') break;
            const ssize_t begin = i;
            while (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') ++i;
            field[count] = line + begin;
            field_length[count] = static_cast<std::size_t>(i - begin);
            ++count;
        }
        if (count < 2) continue;
        if (count == 3 && std::string_view(field[2], field_length[2]) == "swap") continue;
        std::string t(field[1], unescape_field(field[1], field_length[1]));
        if (t.empty() || t[0] != '/') continue;
        while (t.size() > 1 && t.back() == '/') t.pop_back();
        targets.push_back(std::move(t));
    }
    std::free(line);
    std::fclose(f);
    std::sort(targets.begin(), targets.end());
    return true;
}

}  // namespace host
