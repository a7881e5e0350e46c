// The drive table: each drive's capacity and free bytes as DOS reports them, and the totals.
#include "survey/drive_table.h"

#include <cstdint>
#include <limits>

#include "shell/startup.h"
#include "survey/sort.h"
#include "windows/message.h"
#include "windows/screen.h"

namespace survey {

std::uint64_t drive_capacity[DRIVE_COUNT + 2];
std::uint64_t drive_free[DRIVE_COUNT + 1];
char drive_mark[DRIVE_COUNT + 1];
double total_capacity, total_utilized, total_free, largest_capacity;
bool show_extended_info;
DriveQuery last_query;

namespace {

// The notice's "." stands at this cell of the one-line message window.
constexpr int NOTICE_LETTER_COLUMN = 18;
constexpr int NOTICE_LETTER_ROW = 21;

constexpr int DOS_ERROR_NETWORK = 1;
constexpr int DOS_ERROR_RAM_DRIVE = 5;

// Three 32-bit figures multiplied in 64 bits; a product beyond 64 bits (only a
// nonsensical reply gives one) stays at the largest value instead of wrapping.
std::uint64_t bytes_of(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint64_t ab = static_cast<std::uint64_t>(a) * b;
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(ab, static_cast<std::uint64_t>(c), &result))
        return std::numeric_limits<std::uint64_t>::max();
    return result;
}

}  // namespace

void acquire_drive(int drive) {
    drive_mark[drive] = 0;
    const plat::DiskFree reply = plat::get_disk_free(drive);
    // The device parameters are asked for every drive, valid or not, before the
    // validity test: the extended window shows both replies.
    const plat::DeviceParams params = plat::get_device_params(drive);
    last_query.free = reply;
    last_query.params = params;

    if (params.failed) {
        if (params.error == DOS_ERROR_NETWORK) drive_mark[drive] = '_';
        if (params.error == DOS_ERROR_RAM_DRIVE) drive_mark[drive] = '.';
    }
    if (reply.sectors_per_cluster == plat::INVALID_DRIVE) return;

    drive_capacity[drive] =
        bytes_of(reply.sectors_per_cluster, reply.bytes_per_sector, reply.clusters_per_drive);
    drive_free[drive] =
        bytes_of(reply.sectors_per_cluster, reply.bytes_per_sector, reply.available_clusters);
    // A faulty report of more free than total space would make the utilised bytes
    // wrap; such a drive reads as completely free instead.
    if (drive_free[drive] > drive_capacity[drive]) drive_free[drive] = drive_capacity[drive];
}

void read_drive_data() {
    largest_capacity = total_free = total_utilized = total_capacity = 0.0;
    for (int d = 1; d <= DRIVE_COUNT; ++d) {
        drive_order[d] = d;
        drive_free[d] = 0;
        drive_capacity[d] = 0;
        drive_mark[d] = 0;
    }
    // The sentinels end the Up/Down scans of the main loop.
    drive_capacity[DRIVE_COUNT + 1] = 1;
    drive_capacity[0] = 1;

    win::message_open(" Reading Drive . Data ~");
    for (int d = shell::range_start; d <= shell::range_end; ++d) {
        win::put_char(NOTICE_LETTER_COLUMN, NOTICE_LETTER_ROW, static_cast<std::uint8_t>('A' + d - 1));
        acquire_drive(d);
        if (drive_capacity[d] != 0) {
            const double capacity = static_cast<double>(drive_capacity[d]);
            total_capacity += capacity;
            total_utilized += static_cast<double>(drive_capacity[d] - drive_free[d]);
            total_free += static_cast<double>(drive_free[d]);
            if (capacity > largest_capacity) largest_capacity = capacity;
        }
    }
    sort_drives();
    win::message_close();
}

}  // namespace survey
