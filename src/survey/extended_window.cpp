// The extended drive information window: what the free-space query and the
// device-parameter request answered for one drive, one window per drive.
#include "survey/extended_window.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "base/settings.h"
#include "input/keyboard.h"
#include "platform/figures.h"
#include "platform/key_codes.h"
#include "screen/screen.h"
#include "survey/drive_table.h"
#include "windows/key_help.h"

namespace survey {

ExtendedWindowState extended_window;

namespace {

constexpr int LETTER_POSITION = 8;   // the "x" of the title
constexpr int VALUE_OFFSET = 19;     // the value area starts this far right of left
constexpr int VALUE_CELLS = 15;
constexpr int VALUE_ROWS = 8;
enum Row { SPC, AVAILABLE, BPS, CLUSTERS, CAPACITY, FREE, SECTORS, DEVICE_CAPACITY };

const char TITLE[] = "\xB5 Drive x Extended Information \xC6";
const char LABELS[] =
    " Sectors/cluster                  ~ Avail. clusters~    Bytes/sector~   Cluster/drive~"
    "\xff       Capacity~\xff           Free~\xff  Sectors/drive*~\xff       Capacity*~";
const char KEY_HELP[] =
    "F1-Help ESC-Cancel\xff" "extended\xff" "display Any\xff" "other\xff"
    "key-Read/Display\xff" "next\xff" "drive";

// Codes 1 and 5 carry the program's own labels; the others are the DOS
// critical-error texts.
const char* const STATUS_NAMES[16] = {
    "WriteProtViol", "Network Drive", "DriveNotReady", "Unknown Cmd",
    "CRC Error",     "RAM Drive",     "Seek Error",    "Unknown Media",
    "SectorNotFound", "Out of Paper", "Write Fault",   "Read Fault",
    "GeneralFailure", "???",          "???",           "InvalidDiskChg",
};

std::uint8_t low(int value) { return static_cast<std::uint8_t>(value); }

std::uint8_t value_attr(int row, std::uint8_t frame, const plat::DiskFree& reply,
                        const plat::DeviceParams& params) {
    std::uint8_t attr = frame;
    if (row == CAPACITY) attr = low((frame & 0xF0) | (base::settings.capacity_colour & 0x0F));
    if (row == FREE) attr = low((frame & 0xF0) | (base::settings.free_colour & 0x0F));
    // A failed request and a missing cluster count stand out: the foreground becomes
    // the background, on black.
    if ((row == SECTORS && params.failed) ||
        (row == CLUSTERS && !reply.clusters_known))
        attr = low(attr << 4);
    return attr;
}

// The value of a row, a count in thousands groups while it fits the 15 cells, in
// larger units when it does not; "" for a row without a value.
void value_text(int row, int drive, const plat::DiskFree& reply, const plat::DeviceParams& params,
                char* text) {
    constexpr char NONE[] = "";
    double value = 0;
    switch (row) {
    case SPC: value = reply.sectors_per_cluster; break;
    case AVAILABLE: value = reply.available_clusters; break;
    case BPS: value = reply.bytes_per_sector; break;
    case CLUSTERS:
        if (!reply.clusters_known) {
            std::strcpy(text, "Not Available");
            return;
        }
        value = reply.clusters_per_drive;
        break;
    case CAPACITY: value = static_cast<double>(table.drive_capacity[drive]); break;
    case FREE: value = static_cast<double>(table.drive_free[drive]); break;
    case SECTORS:
        if (params.failed) {
            std::strcpy(text, status_name(params.error));
            return;
        }
        if (params.sectors == 0) {
            std::strcpy(text, NONE);
            return;
        }
        value = static_cast<double>(params.sectors);
        break;
    case DEVICE_CAPACITY:
        if (params.failed || params.sectors == 0) {
            std::strcpy(text, NONE);
            return;
        }
        value = static_cast<double>(plat::bytes_of(params.sectors, reply.bytes_per_sector));
        break;
    default: std::strcpy(text, NONE); return;
    }
    base::format_byte_count(value, VALUE_CELLS, text);
}

}  // namespace

void reset_extended_window() {
    if (extended_window.window.save_buffer != nullptr) std::free(extended_window.window.save_buffer);
    extended_window = ExtendedWindowState{};
}

const char* status_name(int code) { return code >= 0 && code < 16 ? STATUS_NAMES[code] : "???"; }

bool show_extended_window(int drive, const DriveQuery& query) {
    if (drive < 1 || drive > DRIVE_COUNT) return true;
    const plat::DiskFree& reply = query.free;
    const plat::DeviceParams& params = query.params;
    win::window_record& w = extended_window.window;
    char title[sizeof TITLE];
    std::memcpy(title, TITLE, sizeof TITLE);
    title[LETTER_POSITION] = static_cast<char>('A' + drive - 1);
    if (win::window_op(win::WIN_OPEN, w, title, LABELS) != 0) return true;

    const int c = w.left + VALUE_OFFSET;
    const int r0 = w.top + 1;
    for (int row = 0; row < VALUE_ROWS; ++row) {
        const std::uint8_t attr = value_attr(row, low(w.frame_attr), reply, params);
        for (int i = 0; i < VALUE_CELLS; ++i) screen::put_attr(c + i, r0 + row, attr);
    }
    for (int row = 0; row < VALUE_ROWS; ++row) {
        char text[32];
        value_text(row, drive, reply, params, text);
        text[VALUE_CELLS] = '\0';  // the area ends after 15 cells, whatever the text
        screen::put_text(c, r0 + row, text);
    }

    win::show_key_help(KEY_HELP);
    const bool more = input::get_key().ascii != plat::ASCII_ESC;
    win::window_op(win::WIN_CLOSE, w, title, LABELS);
    return more;
}

}  // namespace survey
