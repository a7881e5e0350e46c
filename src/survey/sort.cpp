// The six display orders: turns the drive table into the position list order.drive_order.
#include "survey/sort.h"

#include <cstdint>

#include "survey/drive_table.h"

namespace survey {

SortState order;

void reset_sort() { order = SortState{}; }

namespace {

// The share of the capacity in hundredths of a percent, truncated: 0..10000.
std::uint64_t share_key(std::uint64_t part, std::uint64_t capacity) {
    if (capacity == 0) return 0;
    return static_cast<std::uint64_t>(static_cast<double>(part) * 10000.0 /
                                      static_cast<double>(capacity));
}

std::uint64_t sort_key(int order, int d) {
    const std::uint64_t capacity = table.drive_capacity[d];
    const std::uint64_t free = table.drive_free[d];
    // The survey clamps free to the capacity, so this cannot wrap.
    const std::uint64_t used = capacity - free;
    std::uint64_t key = 0;
    switch (order) {
    case 2: return capacity;
    case 3: key = used; break;
    case 4: key = share_key(used, capacity); break;
    case 5: key = free; break;
    default: key = share_key(free, capacity); break;
    }
    // A present drive with nothing to rank by still comes before every absent drive.
    if (key == 0 && capacity != 0) key = 1;
    return key;
}

}  // namespace

void sort_drives() {
    // Only a configuration can set another value; it reads as the letter order, and is
    // stored back so that the indicator and Left/Right agree with what is shown.
    if (order.sort_order < 1 || order.sort_order > 6) order.sort_order = 1;

    for (int p = 0; p <= DRIVE_COUNT; ++p) order.drive_order[p] = 0;
    if (order.sort_order == 1) {
        for (int p = 1; p <= DRIVE_COUNT; ++p) order.drive_order[p] = p;
        return;
    }

    std::uint64_t keys[DRIVE_COUNT + 1] = {};
    for (int d = 1; d <= DRIVE_COUNT; ++d) keys[d] = sort_key(order.sort_order, d);

    for (int p = 1; p <= DRIVE_COUNT; ++p) {
        std::uint64_t best = 0;
        int chosen = 1;
        // ">=" so that among equal keys the later letter is listed first.
        for (int d = 1; d <= DRIVE_COUNT; ++d) {
            if (keys[d] >= best) {
                best = keys[d];
                chosen = d;
            }
        }
        keys[chosen] = 0;
        order.drive_order[p] = best == 0 ? -1 : chosen;
    }
}

}  // namespace survey
