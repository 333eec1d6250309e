/*
 * Tests the desktop autostart entry: its path resolved from XDG_CONFIG_HOME or HOME, its text with
 * the program quoted for the Exec key, and SetAutostart writing, replacing and removing it.
 * SetAutostart returns an empty string on success and the error text otherwise.
 */
#include "manager/autostart_entry.h"

#include "platform/file_io.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class AutostartEntryTest : public ::testing::Test {
  protected:
    test::TempDir config;
    // Declared after config so the variable points at the temporary folder; the entry path below
    // depends on that order.
    test::ScopedEnvironment xdg{"XDG_CONFIG_HOME", config.Path()};
    // Built from config's path, so it equals what AutostartEntryPath should resolve while xdg is
    // set.
    std::string entry = config.File("autostart/quorvane-manager.desktop");
};

TEST_F(AutostartEntryTest, IsWrittenWithItsFolderAndRemoved) {
    EXPECT_EQ(AutostartEntryPath(), entry);
    ASSERT_EQ(SetAutostart(true, "/usr/bin/QV_Manager"), "");
    EXPECT_EQ(test::ReadFile(entry),
              "[Desktop Entry]\nType=Application\nName=Quorvane Manager\nComment=UPS monitor\n"
              "Exec=\"/usr/bin/QV_Manager\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // Writing it again replaces it.
    ASSERT_EQ(SetAutostart(true, "/opt/QV_Manager"), "");
    EXPECT_NE(test::ReadFile(entry).find("Exec=\"/opt/QV_Manager\"\n"), std::string::npos);
    ASSERT_EQ(SetAutostart(false, "/opt/QV_Manager"), "");
    EXPECT_FALSE(FileExists(entry));
    EXPECT_EQ(SetAutostart(false, "/opt/QV_Manager"), "");  // already gone
}

TEST_F(AutostartEntryTest, TheProgramIsQuotedForTheExecKey) {
    // Blanks pass unchanged and "%" is doubled. A quote, "$" or backtick gets two backslashes in
    // front, and a backslash becomes four, so the C++ literal shows twice as many again.
    EXPECT_NE(AutostartEntryText("/home/a b/100%/\"q\"/$x/`y`/c\\d")
                  .find("Exec=\"/home/a b/100%%/\\\\\"q\\\\\"/\\\\$x/\\\\`y\\\\`/c\\\\\\\\d\"\n"),
              std::string::npos);
}

TEST_F(AutostartEntryTest, WithoutAnAbsoluteConfigHomeTheHomesConfigFolderIsUsed) {
    test::TempDir home;
    test::ScopedEnvironment homeVariable("HOME", home.Path());
    // An empty or relative value is ignored in favour of HOME's .config folder.
    for (const char* unusableValue : {"", "relative/dir"}) {
        test::ScopedEnvironment unusable("XDG_CONFIG_HOME", unusableValue);
        EXPECT_EQ(AutostartEntryPath(), home.File(".config/autostart/quorvane-manager.desktop"));
    }
}

TEST_F(AutostartEntryTest, AnEntryThatCannotBeWrittenGivesTheReason) {
    // A plain file takes the folder's place, so the error names the path, the reason and the path
    // again.
    test::WriteFile(config.File("autostart"), "a file where the folder belongs");
    std::string error = SetAutostart(true, "/usr/bin/QV_Manager");
    EXPECT_EQ(error, config.File("autostart") + ": Not a directory: " + config.File("autostart"));
}

}  // namespace
}  // namespace qv
