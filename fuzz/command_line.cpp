// Fuzz target: the command line. The input is a list of arguments separated by NUL
// bytes. Each is first given to parse_drive_range alone; then the whole list follows
// /A through the program's start-up, survey and store on the simulated PC.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "platform/usage_flags.h"
#include "shell/startup.h"
#include "sim_program.h"

namespace {

constexpr std::size_t MAX_ARGUMENTS = 32;

void check_range() {
    fuzz::check(base::run.range_start >= 1 && base::run.range_start <= 26, "range start outside A..Z");
    fuzz::check(base::run.range_end >= 1 && base::run.range_end <= 26, "range end outside A..Z");
    fuzz::check(base::run.range_start <= base::run.range_end, "range start after its end");
}

// The words of the input; long options ("--x") and the short usage flags (-h, -?, /?)
// are left out: they answer on the standard streams without a screen, and the unit
// tests cover each of them.
std::vector<std::string> arguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i <= size && words.size() < MAX_ARGUMENTS; ++i) {
        if (i < size && data[i] != 0) {
            word.push_back(static_cast<char>(data[i]));
            continue;
        }
        if (word.compare(0, 2, "--") != 0 && !plat::asks_for_usage(word.c_str())) words.push_back(word);
        word.clear();
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> words = arguments(data, size);
    fuzz::fresh_pc();

    // From every valid range, each argument leaves a valid range; a text without
    // "-" gives a one-drive range.
    for (const std::string& word : words) {
        base::run.range_start = 1 + static_cast<int>(word.size() % 26);
        base::run.range_end = 26;
        base::parse_drive_range(word.c_str());
        check_range();
        if (word.find('-') == std::string::npos && !word.empty())
            fuzz::check(base::run.range_start == base::run.range_end, "a single letter gave a range");
    }

    std::vector<std::string> args{"/A"};
    args.insert(args.end(), words.begin(), words.end());
    fuzz::check(fuzz::run_program(args) == 0, "the unattended run failed");
    check_range();
    fuzz::check(base::run.unattended_run, "/A was lost");
    fuzz::check(std::strlen(base::run.config_extension) <= 3, "a configuration extension beyond 3 characters");
    const int video = base::run.requested_video_class;
    fuzz::check(video == 0 || video == 3 || video == 7, "a video class no switch gives");

    fuzz::check_one_screen_stored();
    return 0;
}
