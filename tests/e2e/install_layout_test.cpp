// `cmake --install` of the build into a scratch root: every file in its FHS place and mode.
#include "support/file_status.h"
#include "support/process.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

namespace qv::test {
namespace {

// Absolute path; each test skips when it is not executable.
constexpr const char* kCmake = "/usr/bin/cmake";

// Every file under `root`, as a path from it.
std::set<std::string> FilesUnder(const std::string& root) {
    // Directories are left out, so only files are compared. Cutting root.size() characters keeps
    // the leading slash: under root "/tmp/r", "/tmp/r/usr/bin/qvctl" becomes "/usr/bin/qvctl".
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            files.insert(entry.path().string().substr(root.size()));
    }
    return files;
}

// The installation prefix the build was configured with, from its cache.
std::string ConfiguredPrefix(const std::string& buildDir) {
    std::string cache = ReadFile(buildDir + "/CMakeCache.txt");
    const std::string key = "CMAKE_INSTALL_PREFIX:PATH=";
    // The first occurrence of the key is used; a cache without it yields an empty prefix.
    auto at = cache.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    // The value runs to the end of the line, or to the end of the text when no newline follows.
    return cache.substr(at, cache.find('\n', at) - at);
}

ProcessResult InstallComponent(const std::string& buildDir, const std::string& component) {
    // The prefix is forced to /usr here; the caller's DESTDIR puts the result under its scratch
    // root.
    return RunProcess(
        {kCmake, "--install", buildDir, "--prefix", "/usr", "--component", component});
}

TEST(InstallLayout, EveryFileGoesToItsFhsPlaceWithItsMode) {
    if (access(kCmake, X_OK) != 0)
        GTEST_SKIP() << kCmake << " is missing: the install rules cannot be run";
    // An empty program path gives the build directory itself.
    const std::string buildDir = BuiltProgram("");
    // The desktop manager is optional: its component and expected files are added only when its
    // binary was built.
    const bool managerBuilt = access(BuiltProgram("src/manager/QV_Manager").c_str(), X_OK) == 0;
    TempDir root;
    // Everything goes under DESTDIR, the absolute unit directory too.
    ScopedEnvironment destdir("DESTDIR", root.Path());
    for (const char* component : {"service", "manager"}) {
        if (std::string(component) == "manager" && !managerBuilt)
            continue;
        auto install = InstallComponent(buildDir, component);
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    }

    struct Expected {
        std::string path;
        mode_t mode;
    };
    // Modes are compared after masking with 07777, so permission, setuid, setgid and sticky bits
    // must match exactly.
    std::vector<Expected> expected = {
        {"/usr/sbin/QVManager", 0755},
        {"/usr/bin/qvctl", 0755},
        {"/usr/bin/qvupssim", 0755},
        {"/usr/share/quorvane/German.lng", 0644},
        {"/usr/share/quorvane/Russian.lng", 0644},
        {"/lib/systemd/system/quorvane.service", 0644},
        {"/lib/udev/rules.d/70-quorvane-hid-ups.rules", 0644},
        {"/usr/share/polkit-1/rules.d/50-quorvane-power.rules", 0644},
        {"/usr/share/doc/quorvane/copyright", 0644},
        {"/usr/share/doc/quorvane/changelog.gz", 0644},
        {"/usr/share/man/man8/QVManager.8.gz", 0644},
        {"/usr/share/man/man1/qvctl.1.gz", 0644},
        {"/usr/share/man/man1/qvupssim.1.gz", 0644},
    };
    if (managerBuilt) {
        expected.insert(expected.end(),
                        {{"/usr/bin/QV_Manager", 0755},
                         {"/usr/share/applications/quorvane-manager.desktop", 0644},
                         {"/usr/share/icons/hicolor/scalable/apps/quorvane-manager.svg", 0644},
                         {"/usr/share/doc/quorvane-manager/copyright", 0644},
                         {"/usr/share/doc/quorvane-manager/changelog.gz", 0644},
                         {"/usr/share/man/man1/QV_Manager.1.gz", 0644},
                         {"/usr/share/polkit-1/actions/org.quorvane.service.policy", 0644},
                         {"/usr/share/polkit-1/rules.d/50-quorvane.rules", 0644}});
    }
    std::set<std::string> paths;
    for (const auto& file : expected) {
        paths.insert(file.path);
        EXPECT_EQ(ModeOf(root.Path() + file.path) & 07777, file.mode) << file.path;
    }
    // Set equality: the install must put no file beyond those listed.
    EXPECT_EQ(FilesUnder(root.Path()), paths);

    // Installed data files must be byte-for-byte copies of their sources.
    EXPECT_EQ(ReadFile(root.Path() + "/usr/share/quorvane/German.lng"),
              ReadFile(SourcePath("resources/languages/German.lng")));
    EXPECT_EQ(ReadFile(root.Path() + "/lib/udev/rules.d/70-quorvane-hid-ups.rules"),
              ReadFile(SourcePath("resources/udev/70-quorvane-hid-ups.rules")));
    std::string unit = ReadFile(root.Path() + "/lib/systemd/system/quorvane.service");
    // The unit's program path comes from the prefix set at configure time, not from the /usr given
    // to the install command.
    EXPECT_NE(unit.find("\nExecStart=" + ConfiguredPrefix(buildDir) + "/sbin/QVManager\n"),
              std::string::npos)
        << unit;
    // Any @NAME@ marker still in the unit means a substitution was not made.
    EXPECT_FALSE(std::regex_search(unit, std::regex("@[A-Z_]+@"))) << "a marker left: " << unit;
    EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos) << unit;
    if (managerBuilt) {
        // pkexec finds the action by the program it raises.
        std::string action =
            ReadFile(root.Path() + "/usr/share/polkit-1/actions/org.quorvane.service.policy");
        // The policy's exec path must name the same configured prefix as the unit.
        EXPECT_NE(action.find("\"org.freedesktop.policykit.exec.path\">" +
                              ConfiguredPrefix(buildDir) + "/sbin/QVManager<"),
                  std::string::npos)
            << action;
    }
}

// pkexec would run QVManager as root with whatever arguments it is given: the rule lets members
// of the group authenticate as themselves for the two command lines of the desktop manager only.
TEST(InstallLayout, ThePolkitRuleAdmitsMembersForTheManagersTwoCommandLinesOnly) {
    constexpr const char* kNode = "/usr/bin/node";
    if (access(kCmake, X_OK) != 0 || access(kNode, X_OK) != 0)
        GTEST_SKIP() << kCmake << " or " << kNode << " is missing";
    const std::string buildDir = BuiltProgram("");
    if (access(BuiltProgram("src/manager/QV_Manager").c_str(), X_OK) != 0)
        GTEST_SKIP() << "the desktop manager, which ships the rule, was not built";
    TempDir root;
    ScopedEnvironment destdir("DESTDIR", root.Path());
    auto install = InstallComponent(buildDir, "manager");
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string rules = root.Path() + "/usr/share/polkit-1/rules.d/50-quorvane.rules";
    const std::string program = ConfiguredPrefix(buildDir) + "/sbin/QVManager";
    // The polkit_rule.js helper evaluates the rules file for one action, group membership, user
    // and command line, and prints the result.
    struct Case {
        const char* action;
        bool member;
        std::string commandLine;
        const char* result;
    } cases[] = {
        {"org.quorvane.service.install", true, program + " /install /silent", "auth_self"},
        {"org.quorvane.service.install", true, program + " /uninstall /silent", "auth_self"},
        {"org.quorvane.service.install", true,
         program + " /install /silent --home x\nExecStartPre=/bin/sh", "not_handled"},
        {"org.quorvane.service.install", true, program + " /install", "not_handled"},
        {"org.quorvane.service.install", true, "/tmp/QVManager /install /silent", "not_handled"},
        {"org.quorvane.service.install", false, program + " /install /silent", "not_handled"},
        {"org.freedesktop.login1.power-off", true, program + " /install /silent", "not_handled"},
    };
    // Only the two exact command lines of the configured program pass. Extra text after a newline,
    // a missing /silent, another path, a non-member and another action all give not_handled.
    for (const auto& c : cases) {
        auto result = RunProcess({kNode, SourcePath("tests/e2e/peers/polkit_rule.js"), rules,
                                  c.action, c.member ? "1" : "0", "alice", c.commandLine});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, std::string(c.result) + "\n") << c.commandLine;
    }
}

// The service runs as the user quorvane: the service's rule lets that user, and nobody else,
// power off, suspend and hibernate through logind, also while others are logged in or a program
// inhibits it; nothing more.
TEST(InstallLayout, ThePowerRuleGrantsTheServicesUserItsThreePowerActionsOnly) {
    constexpr const char* kNode = "/usr/bin/node";
    if (access(kCmake, X_OK) != 0 || access(kNode, X_OK) != 0)
        GTEST_SKIP() << kCmake << " or " << kNode << " is missing";
    TempDir root;
    ScopedEnvironment destdir("DESTDIR", root.Path());
    auto install = InstallComponent(BuiltProgram(""), "service");
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string rules = root.Path() + "/usr/share/polkit-1/rules.d/50-quorvane-power.rules";
    // Nine actions in all, three verbs times three variants, for example
    // "org.freedesktop.login1.suspend-multiple-sessions".
    std::vector<std::string> granted;
    for (const char* verb : {"power-off", "suspend", "hibernate"}) {
        for (const char* variant : {"", "-multiple-sessions", "-ignore-inhibit"})
            granted.push_back(std::string("org.freedesktop.login1.") + verb + variant);
    }
    struct Case {
        std::string action;
        const char* user;
        bool member;
        const char* result;
    };
    std::vector<Case> cases;
    // Each granted action is checked three ways: quorvane as a member gets yes, a member alice and
    // a non-member root both get not_handled.
    for (const std::string& action : granted) {
        cases.push_back({action, "quorvane", true, "yes"});
        cases.push_back({action, "alice", true, "not_handled"});
        cases.push_back({action, "root", false, "not_handled"});
    }
    // Other actions are refused even to quorvane, such as reboot, halt, unit management and the
    // manager's own install action.
    for (const char* action :
         {"org.freedesktop.login1.reboot", "org.freedesktop.login1.reboot-multiple-sessions",
          "org.freedesktop.login1.halt", "org.freedesktop.login1.set-wall-message",
          "org.freedesktop.systemd1.manage-units", "org.quorvane.service.install"}) {
        cases.push_back({action, "quorvane", true, "not_handled"});
    }
    for (const auto& c : cases) {
        auto result = RunProcess({kNode, SourcePath("tests/e2e/peers/polkit_rule.js"), rules,
                                  c.action, c.member ? "1" : "0", c.user, ""});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, std::string(c.result) + "\n") << c.action << " by " << c.user;
    }
}

}  // namespace
}  // namespace qv::test
