// The drive table: each drive's capacity and free bytes as df counts them, and the totals.
#include "survey/drive_table.h"

#include <cstdint>

#include "platform/figures.h"

namespace survey {

DriveTable table;

void reset_drive_table() { table = DriveTable{}; }

DriveQuery acquire_drive(int drive) {
    table.drive_mark[drive] = 0;
    const plat::DiskSpace space = plat::get_disk_space(drive);
    // The device parameters are asked for every drive, valid or not, before the
    // validity test: the extended window shows both replies.
    const plat::DeviceParams params = plat::get_device_params(drive);
    const DriveQuery query{space.valid, plat::disk_free_of(space), params};

    switch (plat::kind_of(params)) {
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
