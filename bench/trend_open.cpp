// Benchmark: how long F6 takes to open the trend window on a year of hourly surveys of
// 26 drives (about 230,000 history lines): reading and parsing the history file, the
// fit of the selected drive, and the window drawn, on the simulated PC's screen with
// the program's own code. Prints the median, the fastest and the slowest of the runs.
// Usage: bench_trend [RUNS] [DAYS]  (default 21 runs of 365 days)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "platform/key_codes.h"
#include "platform/sim/sim.h"
#include "shell/main_loop.h"
#include "summary/trend_window.h"
#include "survey/drive_table.h"
#include "survey/history.h"

namespace {

constexpr std::uint64_t GB = 1000000000ull;
constexpr std::int64_t HOUR = 3600;
constexpr int DRIVES = 26;

std::string mount_point_of(int d) { return d == 0 ? "/" : "/srv/volume" + std::to_string(d); }

// A year of hourly lines for 26 drives of 1 TB each, every drive growing at its own
// rate with an uneven daily swing; the newest survey an hour before the clock.
std::string history_text(int days, std::int64_t now, std::size_t& lines) {
    std::string text = survey::HISTORY_HEADER;
    const int hours = days * 24;
    plat::DriveInfo info{};
    lines = 1;
    for (int h = 0; h < hours; ++h) {
        const std::int64_t t = now - HOUR * (hours - h);
        for (int d = 0; d < DRIVES; ++d) {
            std::snprintf(info.mount_point, sizeof info.mount_point, "%s", mount_point_of(d).c_str());
            std::snprintf(info.source, sizeof info.source, "/dev/disk%d", d);
            std::snprintf(info.fstype, sizeof info.fstype, "ext4");
            const std::uint64_t size = 1000 * GB;
            const std::uint64_t swing = static_cast<std::uint64_t>((h * 7919 + d * 104729) % 1000) * 10000000ull;
            const std::uint64_t used = 100 * GB + static_cast<std::uint64_t>(h) * (d + 1) * 20000000ull + swing;
            info.figures = plat::Figures{size, used, size - used, 0, size, 65536, 60000, false};
            survey::append_history_line(text, t, static_cast<char>('A' + d), info);
            ++lines;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const int days = argc > 2 ? std::max(1, std::atoi(argv[2])) : 365;
    sim::reset();
    shell::reset_program();
    sim::set_clock(2026, 12, 25, 12, 0, 0);
    const std::int64_t now = plat::utc_seconds();
    std::size_t lines = 0;
    const std::string text = history_text(days, now, lines);
    const std::string path = sim::temp_dir() + "/history.tsv";
    std::ofstream(path, std::ios::binary) << text;
    sim::set_env("VOLTALLY_HISTORY", path.c_str());
    // The drives as the survey finds them now: the series of the history continue.
    sim::set_logical_drives(DRIVES);
    for (int d = 0; d < DRIVES; ++d) {
        const char letter = static_cast<char>('A' + d);
        sim::set_drive(letter, sim::disk(8, 512, 244140625, 100000000));
        sim::set_mount(letter, mount_point_of(d).c_str(), "ext4", ("/dev/disk" + std::to_string(d)).c_str());
        const std::uint64_t size = 1000 * GB, used = 100 * GB + static_cast<std::uint64_t>(days) * 24 * (d + 1) * 20000000ull;
        sim::set_figures(letter, plat::Figures{size, used, size - used, 0, size, 65536, 60000, false});
    }
    survey::read_drive_data(1, DRIVES);

    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        sim::push_key(plat::ASCII_ESC);  // closes the window once it is drawn
        const auto start = std::chrono::steady_clock::now();
        summary::show_trend_window(3, 1, DRIVES);
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // What the window showed, so that the figure is of a window that found its history.
    summary::TrendHistory history = summary::read_trend_history(1, DRIVES);
    const summary::TrendView view = summary::gather_trend(history, 3);
    char fill[80], surveys[80];
    summary::fill_text(view, fill, sizeof fill);
    summary::surveys_text(view, surveys, sizeof surveys);
    std::printf("drive C: %s; %s\n", fill, surveys);
    std::printf("history: %zu lines, %zu bytes, %d days of hourly surveys of %d drives\n", lines, text.size(),
                days, DRIVES);
    std::printf("F6 to the drawn window: median %.1f ms, fastest %.1f ms, slowest %.1f ms (%d runs; goal < 50 ms)\n",
                ms[ms.size() / 2], ms.front(), ms.back(), runs);
    return 0;
}
