// The test process's home and XDG directories: fresh empty ones under /tmp, set before
// any test runs, so that no program a test starts reads the user's own configuration,
// store or history. Every child (the program, tmux, shells) inherits them.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string made_home;

const bool home_is_private = [] {
    char pattern[] = "/tmp/voltally-home-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) std::abort();  // the tests must not fall back to the real home
    made_home = dir;
    const struct { const char* name; const char* below; } places[] = {
        {"XDG_CONFIG_HOME", "/.config"}, {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CACHE_HOME", "/.cache"}, {"XDG_RUNTIME_DIR", "/run"},
    };
    setenv("HOME", dir, 1);
    for (const auto& place : places) {
        const std::string path = made_home + place.below;
        std::filesystem::create_directories(path);
        chmod(path.c_str(), 0700);
        setenv(place.name, path.c_str(), 1);
    }
    unsetenv("XDG_CONFIG_DIRS");
    unsetenv("VOLTALLY_STORE");
    unsetenv("VOLTALLY_DRIVES");
    unsetenv("VOLTALLY_HIDE");
    unsetenv("NO_COLOR");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made_home, ignored);
    });
    return true;
}();

}  // namespace
