// The configuration file: numbered settings read once at start.
#pragma once

#include "platform/platform.h"
#include "shell/launch.h"

namespace shell {

// Room for the configuration file's name: "VOLTALLY." and an extension of up to three.
constexpr std::size_t CONFIG_NAME_SIZE = 16;

// The configuration file's name: "VOLTALLY." + config_extension.
void config_file_name(char (&name)[CONFIG_NAME_SIZE]);

// Looks for the configuration file by its exact spellings (as /G gives the extension,
// upper case, lower case), under the trust rule: the current directory, PATH, the
// program's directory, then $XDG_CONFIG_HOME/voltally/ (~/.config/voltally/) and
// /etc/voltally/; where it is (path when found), with the first file passed over on
// the way and why.
Found find_config_file();

// Reads the file find_config_file finds into the settings; a missing file or a bad
// line changes nothing.
void read_config_file();

}  // namespace shell
