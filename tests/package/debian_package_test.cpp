// The Debian packages built from this tree (by the DebianPackagesBuild test before these): their
// files and modes, their control fields, what their maintainer scripts do in a scratch root,
// and lintian's verdict.
#include "support/file_status.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServicePackage = "quorvane";
constexpr const char* kManagerPackage = "quorvane-manager";

// The package file of `name` built by the fixture test, or "" when there is none.
std::string PackageFile(const std::string& name) {
    const fs::path folder = BuiltProgram("test-packages");
    if (!fs::is_directory(folder))
        return {};
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with(name + "_") && file.ends_with(".deb"))
            return entry.path().string();
    }
    return {};
}

bool ManagerBuilt() {
    return access(BuiltProgram("src/manager/QV_Manager").c_str(), X_OK) == 0;
}

// The regular files of a package with their modes, as `dpkg-deb --contents` lists them.
std::map<std::string, std::string> FilesOf(const std::string& deb) {
    ProcessResult listing = RunProcess({"/usr/bin/dpkg-deb", "--contents", deb});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    std::map<std::string, std::string> files;
    std::istringstream lines(listing.out);
    std::string mode, owner, size, date, time, path;
    while (lines >> mode >> owner >> size >> date >> time >> path) {
        std::string rest;
        std::getline(lines, rest);
        if (mode.starts_with('-'))
            files[path.substr(1)] = mode + " " + owner;
    }
    return files;
}

std::string Field(const std::string& deb, const std::string& name) {
    ProcessResult field = RunProcess({"/usr/bin/dpkg-deb", "--field", deb, name});
    EXPECT_EQ(field.exitCode, 0) << field.err;
    return field.out;
}

// Each file of the source folder `folder` with `pattern`'s extension, installed under `to`.
void AddSourceFiles(std::map<std::string, std::string>& files, const std::string& folder,
                    const std::string& extension, const std::string& to) {
    const fs::path source = SourcePath(folder);
    if (!fs::is_directory(source))
        return;
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().extension() == extension)
            files[to + entry.path().filename().string()] = "-rw-r--r-- root/root";
    }
}

class DebianPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        m_service = PackageFile(kServicePackage);
        if (m_service.empty())
            GTEST_SKIP() << "no packages were built (dpkg-deb is missing)";
        if (ManagerBuilt()) {
            m_manager = PackageFile(kManagerPackage);
            ASSERT_FALSE(m_manager.empty()) << "the manager was built but not packaged";
        }
    }

    std::string m_service;
    std::string m_manager;
};

TEST_F(DebianPackage, EachPackageHoldsItsFilesWithTheirModes) {
    const std::string program = "-rwxr-xr-x root/root";
    const std::string data = "-rw-r--r-- root/root";
    std::map<std::string, std::string> service = {
        {"/usr/sbin/QVManager", program},
        {"/usr/bin/qvctl", program},
        {"/usr/bin/qvupssim", program},
        {"/lib/systemd/system/quorvane.service", data},
        {"/lib/udev/rules.d/70-quorvane-hid-ups.rules", data},
        {"/usr/share/polkit-1/rules.d/50-quorvane-power.rules", data},
        {"/usr/share/doc/quorvane/copyright", data},
        {"/usr/share/doc/quorvane/changelog.gz", data},
        {"/usr/share/man/man8/QVManager.8.gz", data},
        {"/usr/share/man/man1/qvctl.1.gz", data},
        {"/usr/share/man/man1/qvupssim.1.gz", data},
    };
    AddSourceFiles(service, "resources/languages", ".lng", "/usr/share/quorvane/");
    EXPECT_EQ(FilesOf(m_service), service);

    if (m_manager.empty())
        return;
    std::map<std::string, std::string> manager = {
        {"/usr/bin/QV_Manager", program},
        {"/usr/share/applications/quorvane-manager.desktop", data},
        {"/usr/share/icons/hicolor/scalable/apps/quorvane-manager.svg", data},
        {"/usr/share/doc/quorvane-manager/copyright", data},
        {"/usr/share/doc/quorvane-manager/changelog.gz", data},
        {"/usr/share/man/man1/QV_Manager.1.gz", data},
        {"/usr/share/polkit-1/actions/org.quorvane.service.policy", data},
        {"/usr/share/polkit-1/rules.d/50-quorvane.rules", data},
    };
    EXPECT_EQ(FilesOf(m_manager), manager);
}

TEST_F(DebianPackage, TheServicePullsInNoQtAndTheManagerNeedsTheService) {
    const std::string serviceDepends = Field(m_service, "Depends");
    EXPECT_NE(serviceDepends.find("libc6"), std::string::npos) << serviceDepends;
    EXPECT_EQ(serviceDepends.find("qt6"), std::string::npos) << serviceDepends;
    EXPECT_EQ(serviceDepends.find("libQt"), std::string::npos) << serviceDepends;
    const std::string version = Field(m_service, "Version");
    EXPECT_NE(Field(m_service, "Maintainer").find("Quorvane"), std::string::npos);
    // Whoever adds users to the group learns what that gives them.
    EXPECT_NE(Field(m_service, "Description").find("they can act as root"), std::string::npos);

    if (m_manager.empty())
        return;
    const std::string managerDepends = Field(m_manager, "Depends");
    EXPECT_NE(managerDepends.find("quorvane (= " + version.substr(0, version.size() - 1) + ")"),
              std::string::npos)
        << managerDepends;
    EXPECT_NE(managerDepends.find("libqt6widgets6"), std::string::npos) << managerDepends;
}

// The files of a package, unpacked without running its maintainer scripts.
class Unpacked {
  public:
    explicit Unpacked(const std::string& deb)
        : m_result(RunProcess({"/usr/bin/dpkg-deb", "--extract", deb, m_dir.Path()})) {}

    const ProcessResult& Result() const { return m_result; }
    std::string Path(const std::string& path) const { return m_dir.Path() + path; }

  private:
    TempDir m_dir;
    ProcessResult m_result;
};

constexpr const char* kUnit = "/lib/systemd/system/quorvane.service";

// The service runs as its own user with the groups of its devices, without privileges, and sees
// the system through the unit's limits.
TEST_F(DebianPackage, TheUnitRunsTheServiceAsItsUserWithoutPrivilegesAndConfined) {
    Unpacked files(m_service);
    ASSERT_EQ(files.Result().exitCode, 0) << files.Result().err;
    const std::string unit = ReadFile(files.Path(kUnit));
    for (const char* line : {
             "User=quorvane",
             "Group=quorvane",
             "SupplementaryGroups=dialout tty",
             "CapabilityBoundingSet=",
             "AmbientCapabilities=",
             "NoNewPrivileges=yes",
             "ProtectSystem=strict",
             "ReadWritePaths=-/etc/quorvane -/var/lib/quorvane -/var/log/quorvane",
             "PrivateTmp=yes",
             "ProtectHome=yes",
             "ProtectKernelTunables=yes",
             "ProtectKernelModules=yes",
             "ProtectKernelLogs=yes",
             "ProtectClock=yes",
             "ProtectControlGroups=yes",
             "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK",
             "SystemCallFilter=@system-service",
             "SystemCallArchitectures=native",
             "RestrictRealtime=yes",
             "RestrictNamespaces=yes",
             "LockPersonality=yes",
             "MemoryDenyWriteExecute=yes",
             "DevicePolicy=closed",
             "DeviceAllow=char-ttyS rw",
             "DeviceAllow=char-ttyUSB rw",
             "DeviceAllow=char-ttyACM rw",
             "DeviceAllow=char-hidraw rw",
             "DeviceAllow=char-pts rw",
         }) {
        EXPECT_NE(unit.find("\n" + std::string(line) + "\n"), std::string::npos) << line;
    }
    // The rules that give the user its HID UPSes and its power actions come with it.
    for (const auto& [installed, source] :
         std::map<std::string, std::string>{{"/lib/udev/rules.d/70-quorvane-hid-ups.rules",
                                             "resources/udev/70-quorvane-hid-ups.rules"},
                                            {"/usr/share/polkit-1/rules.d/50-quorvane-power.rules",
                                             "resources/polkit/50-quorvane-power.rules"}}) {
        EXPECT_EQ(ReadFile(files.Path(installed)), ReadFile(SourcePath(source))) << installed;
    }
}

// systemd's own rating of the unit: 0 is the safest, 10 the least safe; Debian's time-sync
// daemon rates 2.3.
TEST_F(DebianPackage, SystemdRatesTheUnitAtMostTwo) {
    constexpr const char* kAnalyze = "/usr/bin/systemd-analyze";
    if (access(kAnalyze, X_OK) != 0)
        GTEST_SKIP() << kAnalyze << " is missing: the unit cannot be rated";
    Unpacked files(m_service);
    ASSERT_EQ(files.Result().exitCode, 0) << files.Result().err;
    ProcessResult rating = RunProcess({kAnalyze, "security", "--offline=true", files.Path(kUnit)});
    ASSERT_EQ(rating.exitCode, 0) << rating.out << rating.err;
    const std::string label = "Overall exposure level for quorvane.service: ";
    const size_t at = rating.out.find(label);
    ASSERT_NE(at, std::string::npos) << rating.out;
    std::istringstream level(rating.out.substr(at + label.size()));
    double exposure = 10;
    ASSERT_TRUE(level >> exposure) << rating.out;
    EXPECT_LE(exposure, 2.0) << rating.out;
}

// A root of its own for dpkg: an empty package database and the base system's accounts.
class ScratchRoot {
  public:
    ScratchRoot() {
        for (const char* folder : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates", "/etc"})
            fs::create_directories(m_dir.Path() + folder);
        WriteFile(Path("/var/lib/dpkg/status"), "");
        WriteFile(Path("/etc/passwd"), "root:x:0:0:root:/root:/bin/sh\n");
        WriteFile(Path("/etc/shadow"), "root:*:20000:0:99999:7:::\n");
        WriteFile(Path("/etc/group"), "root:x:0:\n");
        WriteFile(Path("/etc/gshadow"), "root:*::\n");
    }

    std::string Path(const std::string& path) const { return m_dir.Path() + path; }

    // dpkg in this root, its maintainer scripts run outside a chroot with DPKG_ROOT set.
    ProcessResult Dpkg(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"/usr/bin/dpkg", "--root=" + m_dir.Path(),
                                         "--force-script-chrootless", "--force-depends",
                                         "--log=/dev/null"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv);
    }

    // The fields of the line of `name` in one of this root's account files ("/etc/group",
    // "/etc/passwd"); none when it has no such line.
    std::vector<std::string> Account(const std::string& file, const std::string& name) const {
        std::istringstream lines(ReadFile(Path(file)));
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.starts_with(name + ":"))
                continue;
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, ':');)
                fields.push_back(field);
            return fields;
        }
        return {};
    }

    // The number of the group in this root's accounts, or -1.
    long GroupId(const std::string& name) const {
        auto fields = Account("/etc/group", name);
        return fields.size() > 2 ? std::stol(fields[2]) : -1;
    }
    long UserId(const std::string& name) const {
        auto fields = Account("/etc/passwd", name);
        return fields.size() > 2 ? std::stol(fields[2]) : -1;
    }

  private:
    TempDir m_dir;
};

TEST_F(DebianPackage, InstallMakesTheGroupDirectoriesAndKeyAndRemovalKeepsTheData) {
    if (geteuid() != 0)
        GTEST_SKIP() << "dpkg sets the owners of the installed files, which only root can do";
    ScratchRoot root;
    ProcessResult install = root.Dpkg({"--install", m_service});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    const long group = root.GroupId("quorvane");
    ASSERT_GT(group, 0) << ReadFile(root.Path("/etc/group"));
    EXPECT_LT(group, 1000) << "a system group";
    for (const char* folder : {"/etc/quorvane", "/var/lib/quorvane", "/var/log/quorvane"}) {
        auto status = StatusOf(root.Path(folder));
        ASSERT_TRUE(status) << folder;
        EXPECT_TRUE(S_ISDIR(status->st_mode)) << folder;
        EXPECT_EQ(status->st_mode & 07777, 02770u) << folder;
        EXPECT_EQ(status->st_uid, 0u) << folder;
        EXPECT_EQ(status->st_gid, static_cast<gid_t>(group)) << folder;
    }
    const std::string keyFile = root.Path("/etc/quorvane/passphrase.key");
    auto key = StatusOf(keyFile);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->st_mode & 07777, 0640u);
    EXPECT_EQ(key->st_gid, static_cast<gid_t>(group));
    const std::string phrase = ReadFile(keyFile);
    EXPECT_EQ(phrase.size(), 33u) << "24 random bytes in base64 and a line end";
    EXPECT_TRUE(
        fs::is_symlink(root.Path("/etc/systemd/system/multi-user.target.wants/quorvane.service")))
        << "the unit is enabled";

    // The administrator's files survive a reinstallation and a removal; a purge takes them.
    const std::vector<std::string> kept = {
        "/etc/quorvane/passphrase.key", "/etc/quorvane/settings.reg",
        "/var/lib/quorvane/Events.xml", "/var/lib/quorvane/Schedule.xml"};
    for (const std::string& file : kept)
        WriteFile(root.Path(file), "the administrator's " + file + "\n");
    ProcessResult again = root.Dpkg({"--install", m_service});
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    for (const std::string& file : kept)
        EXPECT_EQ(ReadFile(root.Path(file)), "the administrator's " + file + "\n");

    ProcessResult remove = root.Dpkg({"--remove", kServicePackage});
    ASSERT_EQ(remove.exitCode, 0) << remove.out << remove.err;
    EXPECT_FALSE(fs::exists(root.Path("/usr/sbin/QVManager")));
    for (const std::string& file : kept)
        EXPECT_EQ(ReadFile(root.Path(file)), "the administrator's " + file + "\n");

    ProcessResult purge = root.Dpkg({"--purge", kServicePackage});
    ASSERT_EQ(purge.exitCode, 0) << purge.out << purge.err;
    for (const char* folder : {"/etc/quorvane", "/var/lib/quorvane", "/var/log/quorvane"})
        EXPECT_FALSE(fs::exists(root.Path(folder))) << folder;
    EXPECT_FALSE(
        fs::exists(root.Path("/etc/systemd/system/multi-user.target.wants/quorvane.service")));
}

TEST_F(DebianPackage, InstallMakesTheServicesSystemUserInItsGroupWithoutALogin) {
    if (geteuid() != 0)
        GTEST_SKIP() << "dpkg sets the owners of the installed files, which only root can do";
    ScratchRoot root;
    ProcessResult install = root.Dpkg({"--install", m_service});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::vector<std::string> user = root.Account("/etc/passwd", "quorvane");
    ASSERT_EQ(user.size(), 7u) << ReadFile(root.Path("/etc/passwd"));
    const long uid = std::stol(user[2]);
    EXPECT_GT(uid, 0);
    EXPECT_LT(uid, 1000) << "a system user";
    EXPECT_EQ(std::stol(user[3]), root.GroupId("quorvane")) << "its primary group";
    EXPECT_EQ(user[5], "/var/lib/quorvane");
    EXPECT_EQ(user[6], "/usr/sbin/nologin");
    // Its other groups are the unit's: the package lists it as a member of no group.
    std::istringstream groups(ReadFile(root.Path("/etc/group")));
    for (std::string line; std::getline(groups, line);) {
        const std::string members = line.substr(line.rfind(':') + 1);
        EXPECT_EQ(("," + members + ",").find(",quorvane,"), std::string::npos) << line;
    }

    ProcessResult again = root.Dpkg({"--install", m_service});
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(root.Account("/etc/passwd", "quorvane"), user) << "made once";
}

// An upgrade from a package whose service ran as root: what root made stays usable by the
// service's user, and nothing a member of the group put there leads the package elsewhere.
TEST_F(DebianPackage, AnUpgradeGivesTheServiceWhatRootMadeThroughNoLink) {
    if (geteuid() != 0)
        GTEST_SKIP() << "dpkg sets the owners of the installed files, which only root can do";
    ScratchRoot root;
    ASSERT_EQ(root.Dpkg({"--install", m_service}).exitCode, 0);
    const auto group = static_cast<gid_t>(root.GroupId("quorvane"));
    const auto service = static_cast<uid_t>(root.UserId("quorvane"));
    // Root's files elsewhere, which members link to from the installation's directories.
    const std::string rootOnly = root.Path("/etc/root-only");
    const std::string linked = root.Path("/etc/root-linked");
    struct Case {
        const char* path;
        mode_t mode;
        gid_t group;  // what root's service gave it
        uid_t owner;  // after the upgrade
        gid_t groupAfter;
    } cases[] = {
        // Only the service wrote it: the service's own now.
        {"/var/lib/quorvane/Data.txt", 0640, group, service, group},
        {"/var/log/quorvane/QVM.log", 0640, group, service, group},
        // The group writes it too: root's still, the service writes it as a member.
        {"/etc/quorvane/settings.reg", 0660, group, 0, group},
        {"/var/lib/quorvane/Events.xml", 0660, group, 0, group},
        // Made where the group did not come by itself: the group's now.
        {"/var/lib/quorvane/Schedule.xml", 0660, 0, 0, group},
        // The key is only ever read by the group.
        {"/etc/quorvane/passphrase.key", 0640, group, 0, group},
        {"/etc/root-only", 0600, 0, 0, 0},
        {"/etc/root-linked", 0640, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = root.Path(c.path);
        if (!fs::exists(path))
            WriteFile(path, "made by root\n");
        ASSERT_EQ(::chown(path.c_str(), 0, c.group), 0) << c.path;
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0) << c.path;
    }
    fs::create_symlink(rootOnly, root.Path("/var/log/quorvane/QVM.bak"));
    fs::create_hard_link(linked, root.Path("/var/lib/quorvane/Data.bak"));

    ProcessResult upgrade = root.Dpkg({"--install", m_service});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.out << upgrade.err;
    for (const auto& c : cases) {
        auto status = StatusOf(root.Path(c.path));
        ASSERT_TRUE(status) << c.path;
        EXPECT_EQ(status->st_uid, c.owner) << c.path;
        EXPECT_EQ(status->st_gid, c.groupAfter) << c.path;
        EXPECT_EQ(status->st_mode & 07777, c.mode) << c.path;
    }
    EXPECT_TRUE(fs::is_symlink(root.Path("/var/log/quorvane/QVM.bak")));
}

// A member of the group may create files in /etc/quorvane before an upgrade. The package never
// acts through a link put there: a root-only file it names keeps its content, owner and mode.
TEST_F(DebianPackage, TheKeyIsNeverMadeThroughALinkThatAMemberPutThere) {
    if (geteuid() != 0)
        GTEST_SKIP() << "dpkg sets the owners of the installed files, which only root can do";
    struct Case {
        const char* name;
        const char* link;    // what the member made in /etc/quorvane, pointing to the root file
        bool keyMadeAnyway;  // a key of its own still comes to be
    } cases[] = {
        {"a link where the old scripts wrote the new key", "passphrase.key.new", true},
        {"a link in the key's place", "passphrase.key", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchRoot root;
        ASSERT_EQ(root.Dpkg({"--install", m_service}).exitCode, 0);
        const std::string target = root.Path("/etc/root-only");
        WriteFile(target, "root's own\n");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        const std::string key = root.Path("/etc/quorvane/passphrase.key");
        fs::remove(key);
        fs::create_symlink(target, root.Path(std::string("/etc/quorvane/") + c.link));

        ProcessResult again = root.Dpkg({"--install", m_service});
        ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_EQ(ReadFile(target), "root's own\n");
        auto status = StatusOf(target);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->st_mode & 07777, 0600u);
        EXPECT_EQ(status->st_gid, 0u);
        EXPECT_EQ(!fs::is_symlink(key) && fs::is_regular_file(key), c.keyMadeAnyway);
        if (c.keyMadeAnyway) {
            EXPECT_EQ(StatusOf(key)->st_mode & 07777, 0640u);
            EXPECT_EQ(ReadFile(key).size(), 33u);
        }
    }
}

TEST_F(DebianPackage, LintianFindsNoError) {
    if (access("/usr/bin/lintian", X_OK) != 0)
        GTEST_SKIP() << "lintian is missing";
    std::vector<std::string> argv = {"/usr/bin/lintian", "--fail-on", "error", m_service};
    if (!m_manager.empty())
        argv.push_back(m_manager);
    ProcessResult lintian = RunProcess(argv);
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.err;
}

}  // namespace
}  // namespace qv::test
