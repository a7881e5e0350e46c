// The configuration file: numbered settings read once at start.
#pragma once

#include "platform/platform.h"
#include "shell/launch.h"

namespace shell {

// Where the configuration file was found, and the first one passed over on the way.
struct ConfigPlace {
    char name[16] = "";                    // "VOLTALLY." + config_extension
    bool found = false;
    char path[FOUND_PATH_SIZE] = "";       // when found
    char skipped[FOUND_PATH_SIZE] = "";    // a file passed over, "" for none
    plat::FileCheck skipped_check = plat::FileCheck::usable;  // why
};

// Looks for the configuration file by its exact spellings (as /G gives the extension,
// upper case, lower case), under the trust rule: the current directory, PATH, the
// program's directory, then $XDG_CONFIG_HOME/voltally/ (~/.config/voltally/) and
// /etc/voltally/.
ConfigPlace find_config_file();

// Reads the file find_config_file finds into the settings; a missing file or a bad
// line changes nothing.
void read_config_file();

}  // namespace shell
