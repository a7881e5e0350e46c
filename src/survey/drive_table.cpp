// The drive table: each drive's capacity and free bytes as DOS reports them, and the totals.
#include "survey/drive_table.h"

#include <cstdint>
#include <limits>


namespace survey {

DriveTable table;

void reset_drive_table() { table = DriveTable{}; }

namespace {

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

DriveQuery acquire_drive(int drive) {
    table.drive_mark[drive] = 0;
    const plat::DiskFree reply = plat::get_disk_free(drive);
    // The device parameters are asked for every drive, valid or not, before the
    // validity test: the extended window shows both replies.
    const plat::DeviceParams params = plat::get_device_params(drive);

    if (params.failed) {
        if (params.error == DOS_ERROR_NETWORK) table.drive_mark[drive] = '_';
        if (params.error == DOS_ERROR_RAM_DRIVE) table.drive_mark[drive] = '.';
    }
    if (reply.sectors_per_cluster == plat::INVALID_DRIVE) return {reply, params};

    table.drive_capacity[drive] =
        bytes_of(reply.sectors_per_cluster, reply.bytes_per_sector, reply.clusters_per_drive);
    table.drive_free[drive] =
        bytes_of(reply.sectors_per_cluster, reply.bytes_per_sector, reply.available_clusters);
    // A faulty report of more free than total space would make the utilised bytes
    // wrap; such a drive reads as completely free instead.
    if (table.drive_free[drive] > table.drive_capacity[drive]) table.drive_free[drive] = table.drive_capacity[drive];
    return {reply, params};
}

void read_drive_data(int first, int last, const DriveHooks& hooks) {
    table.largest_capacity = table.total_free = table.total_utilized = table.total_capacity = 0.0;
    for (int d = 1; d <= DRIVE_COUNT; ++d) {
        table.drive_free[d] = 0;
        table.drive_capacity[d] = 0;
        table.drive_mark[d] = 0;
    }
    // The sentinels end the Up/Down scans of the main loop.
    table.drive_capacity[DRIVE_COUNT + 1] = 1;
    table.drive_capacity[0] = 1;

    bool (*answered)(int, const DriveQuery&) = hooks.answered;
    for (int d = first; d <= last; ++d) {
        if (hooks.asking != nullptr) hooks.asking(d);
        const DriveQuery query = acquire_drive(d);
        if (table.drive_capacity[d] != 0) {
            const double capacity = static_cast<double>(table.drive_capacity[d]);
            table.total_capacity += capacity;
            table.total_utilized += static_cast<double>(table.drive_capacity[d] - table.drive_free[d]);
            table.total_free += static_cast<double>(table.drive_free[d]);
            if (capacity > table.largest_capacity) table.largest_capacity = capacity;
        }
        if (answered != nullptr && !answered(d, query)) answered = nullptr;
    }
}

}  // namespace survey
