// The configuration file: numbered settings read once at start.
#pragma once

namespace shell {

// Reads "VOLTALLY." + config_extension from the first place of the search list that
// holds it into the settings; a missing file or a bad line changes nothing.
void read_config_file();

}  // namespace shell
