// The whole program on the simulated PC for a fuzz target.
#include "sim_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sim/sim.h"
#include "shell/main_loop.h"
#include "summary/store.h"

namespace fuzz {

// The simulated PC and the program both keep state between calls, so both are reset here before a
// run; the drives are set after sim::reset().
void fresh_pc() {
    sim::reset();
    sim::set_logical_drives(4);
    sim::set_drive('C', sim::disk(8, 512, 50000, 12345));
    sim::set_label('C', "SYSTEM");
    sim::set_drive('D', sim::disk(64, 512, 900000, 1));
    shell::reset_program();
}

int run_program(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.push_back(plat::program_path());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once words is complete, because a later insertion could move the
    // strings and leave argv dangling.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    try {
        return shell::program_entry(static_cast<int>(words.size()), argv.data());
    } catch (const sim::Exit& exit) {
        // The program's exit arrives as an exception, so the fuzzing process lives on and the code
        // becomes the result.
        return exit.code;
    } catch (const sim::Starved&) {
        check(false, "the unattended run waited for a key");
    }
    return -1;
}

void write_file(const char* name, const void* data, unsigned long size) {
    const std::string path = sim::temp_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "cannot write into the simulated PC's directory");
    // With size 0 the write is skipped, and "wb" alone leaves an empty file.
    if (size != 0) check(std::fwrite(data, 1, size, f) == size, "short write of a file");
    std::fclose(f);
}

void check_one_screen_stored() {
    // 24 rows of 79 characters, each with CR LF.
    constexpr long STORE_SIZE = 24 * (79 + 2);
    char path[4096 + 8];
    summary::store_file_path(path, sizeof path);
    struct stat st;
    const bool stored = stat(path, &st) == 0;
    // Removed before the check, so a later run that stores nothing cannot pass on this file; st
    // already holds the size, 24 * 81 = 1944 bytes when correct.
    unlink(path);
    check(stored && st.st_size == STORE_SIZE, "the store file does not hold one screen");
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
