// `voltally --help` ends with the files the run would use: the configuration read (or
// none, or the one passed over and why), the store file and the help file, for an
// installed copy (bin/ and share/voltally/) run by the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/child_process.h"
#include "platform/host/mount_namespace.h"

namespace {

using child_test::Outcome;
using child_test::TempDir;

// The installed layout of `cmake --install --prefix inst`, a home and a working directory.
class FilesListed : public testing::Test {
protected:
    // The directories come first because the program and the help file are put into them. A fatal
    // failure here ends the set-up, and gtest then leaves out the test body.
    void SetUp() override {
        // Checked before the shell runs: with an empty dir.path the other paths would start at the
        // root, bin being "/inst/bin".
        ASSERT_FALSE(dir.path.empty());
        ASSERT_TRUE(mount_ns::shell("mkdir -p '" + bin + "' '" + share + "' '" + home + "' '" + work + "'"));
        ASSERT_FALSE(child_test::install_program(bin).empty());
        ASSERT_TRUE(child_test::write_file(share + "/VOLTALLY.HLP",
                                           child_test::slurp(VOLTALLY_SOURCE_DIR "/data/VOLTALLY.HLP")));
    }
    // The "Files" part of --help run in work with the variables given.
    std::string files(const std::vector<std::string>& args = {"--help"}) {
        // Both --help and the working directory matter here: the current directory is the first
        // place the listing names for the configuration, and HOME leads to the user's
        // configuration and to the store.
        child_test::Start start;
        start.program = bin + "/voltally";
        start.args = args;
        start.env = {"PATH=/usr/bin:/bin", "HOME=" + home};
        start.cwd = work;
        const Outcome run = child_test::run(start);
        // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The newline in front makes the heading start a line of its own; at + 1 then drops it.
        // All output from the heading to the end is returned, so text printed after the help line
        // would fail the callers' comparison.
        const std::size_t at = run.out.find("\nFiles of this run:\n");
        EXPECT_NE(at, std::string::npos) << run.out;
        // Without this test npos + 1 would wrap to 0 and return the whole output.
        return at == std::string::npos ? "" : run.out.substr(at + 1);
    }
    // The two lines that stay the same whatever configuration is found. The help path is expected
    // as built from the program's directory, with "/../" left unresolved.
    std::string rest() const {
        return "  store          " + home + "/.local/state/voltally/voltally.dat\n"
               "  help           " + bin + "/../share/voltally/VOLTALLY.HLP\n";
    }
    // Must stay the first member: the paths below are initialised from dir.path, and members are
    // initialised in the order they are declared.
    TempDir dir{"files-listed"};
    std::string bin = dir.path + "/inst/bin", share = dir.path + "/inst/share/voltally";
    std::string home = dir.path + "/home", work = dir.path + "/work";
};

// Home and work hold no configuration here, but /usr/bin, /bin and /etc/voltally are the machine's
// own, so the test needs them to be without one as well.
TEST_F(FilesListed, NoConfigurationTheStateStoreAndTheInstalledHelp) {
    EXPECT_EQ(files(), "Files of this run:\n"
                       "  configuration  none: VOLTALLY.CFG is looked for in the current directory,\n"
                       "                 along PATH, beside the program, in ~/.config/voltally/\n"
                       "                 and in /etc/voltally/\n" + rest());
    // The store's path starts below .local, so its absence shows that no part of that path was
    // made for the listing.
    EXPECT_FALSE(child_test::exists(home + "/.local")) << "--help makes no directory";
}

TEST_F(FilesListed, ConfigurationFoundOrPassedOverWithTheReason) {
    const std::string user = home + "/.config/voltally";
    ASSERT_TRUE(mount_ns::shell("mkdir -p '" + user + "'"));
    struct Case {
        const char* label;
        std::vector<std::string> files;  // relative to the test directory, mode 0644
        std::string chmod;               // a shell command run in the test directory
        std::vector<std::string> args;
        // Compared between the heading and rest(), so it includes the "skipped" lines that follow
        // the path or the "none" text.
        std::string configuration;       // the lines expected for it
    };
    const std::string d = dir.path;
    // The last two cases show both outcomes of a file passed over: with another one in the user's
    // directory the search goes on and takes that, and with no other it ends in "none". Mode 1777
    // shows that the sticky bit does not make a directory acceptable.
    const Case cases[] = {
        {"in the current directory", {"work/VOLTALLY.CFG"}, "", {"--help"},
         "  configuration  " + work + "/VOLTALLY.CFG\n"},
        {"lower case, the user's", {"home/.config/voltally/voltally.cfg"}, "", {"--help"},
         "  configuration  " + user + "/voltally.cfg\n"},
        {"other spellings are not looked for", {"work/Voltally.cfg"}, "", {"--help"},
         "  configuration  none: VOLTALLY.CFG is looked for in the current directory,\n"
         "                 along PATH, beside the program, in ~/.config/voltally/\n"
         "                 and in /etc/voltally/\n"},
        {"the /G extension", {"work/voltally.ini", "work/VOLTALLY.CFG"}, "", {"/Gini", "--help"},
         "  configuration  " + work + "/voltally.ini\n"},
        {"a directory anyone can write to", {"work/VOLTALLY.CFG", "home/.config/voltally/VOLTALLY.CFG"},
         "chmod 1777 work", {"--help"},
         "  configuration  " + user + "/VOLTALLY.CFG\n"
         "                 skipped " + work + "/VOLTALLY.CFG: it lies in a directory others can write to\n"},
        {"a file anyone can write to", {"work/VOLTALLY.CFG"}, "chmod 666 work/VOLTALLY.CFG", {"--help"},
         "  configuration  none: VOLTALLY.CFG is looked for in the current directory,\n"
         "                 along PATH, beside the program, in ~/.config/voltally/\n"
         "                 and in /etc/voltally/\n"
         "                 skipped " + work + "/VOLTALLY.CFG: it can be written to by others\n"},
    };
    for (const Case& c : cases) {
        for (const std::string& file : c.files) {
            ASSERT_TRUE(child_test::write_file(d + "/" + file, "3001=2\r\n"));
        }
        // Runs after the files are written, because a command may change the mode of one of them.
        if (!c.chmod.empty()) {
            ASSERT_TRUE(mount_ns::shell("cd '" + d + "' && " + c.chmod));
        }
        EXPECT_EQ(files(c.args), "Files of this run:\n" + c.configuration + rest()) << c.label;
        // The cases share one fixture. A work/VOLTALLY.CFG left from the first case would be found
        // before the user's lower case file in the second.
        for (const std::string& file : c.files) unlink((d + "/" + file).c_str());
        // Undoes the 1777 case. Otherwise the next case's file would be skipped because of its
        // directory and not because of its own mode 666.
        chmod(work.c_str(), 0755);
    }
}

}  // namespace
