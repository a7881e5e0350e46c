// The drive table: each drive's capacity and free bytes as df counts them, and the totals.
#include "survey/drive_table.h"

#include <cstdint>

#include "platform/figures.h"

namespace survey {

DriveTable table;

void reset_drive_table() { table = DriveTable{}; }

DriveQuery acquire_drive(int drive, bool quiet, bool whole_reply) {
    table.drive_mark[drive] = 0;
    const plat::DiskSpace space = quiet ? plat::get_disk_space_quietly(drive) : plat::get_disk_space(drive);
    // Quietly, the device parameters are asked only of a drive that answered: its
    // reading is current, so the request raises nothing.
    if (quiet && !space.valid) return DriveQuery{};
    // The device parameters are asked for every drive, valid or not, before the
    // validity test: the extended window shows both replies.
    const plat::DeviceParams params = whole_reply ? plat::get_device_params(drive) : plat::DeviceParams{};
    const plat::DriveKind kind = whole_reply ? plat::kind_of(params) : plat::get_drive_kind(drive);
    const DriveQuery query{space.valid, plat::disk_free_of(space), params};

    switch (kind) {
    case plat::DriveKind::network: table.drive_mark[drive] = '_'; break;
    case plat::DriveKind::ram: table.drive_mark[drive] = '.'; break;
    case plat::DriveKind::local: break;
    }
    if (!space.valid) return query;

    // Capacity is used + avail, as df counts it: the blocks reserved for root are
    // neither utilised nor free for the user, so the percentages are df's Use%.
    table.drive_capacity[drive] = space.figures.capacity;
    table.drive_free[drive] = space.figures.avail;
    return query;
}

void read_drive_data(int first, int last, const DriveHooks& hooks) {
    const DriveTable before = table;
    char directory[16];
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
    // One survey is one question: the file systems are looked at once for all its drives.
    plat::hold_looks();
    for (int d = first; d <= last; ++d) {
        if (hooks.asking != nullptr) hooks.asking(d);
        // Only the extended window shows the whole device-parameter reply.
        const DriveQuery query = acquire_drive(d, hooks.quiet, hooks.answered != nullptr);
        // A drive that stopped answering keeps its figures until the user asks it
        // (F5, F10, Enter), where the critical error says so.
        if (hooks.quiet && !query.valid && before.drive_capacity[d] != 0 && plat::drive_directory(d, directory, sizeof directory)) {
            table.drive_capacity[d] = before.drive_capacity[d];
            table.drive_free[d] = before.drive_free[d];
            table.drive_mark[d] = before.drive_mark[d];
        }
        if (table.drive_capacity[d] != 0) {
            const double capacity = static_cast<double>(table.drive_capacity[d]);
            table.total_capacity += capacity;
            table.total_utilized += static_cast<double>(table.drive_capacity[d] - table.drive_free[d]);
            table.total_free += static_cast<double>(table.drive_free[d]);
            if (capacity > table.largest_capacity) table.largest_capacity = capacity;
        }
        if (answered != nullptr && !answered(d, query)) answered = nullptr;
    }
    plat::release_looks();
}

}  // namespace survey
