/*
 * Tests ManagerSettingsStore, which loads a ManagerSettings from the settings file under a
 * temporary home and saves it back in registry-export form. The fixture writes raw values through
 * SettingsStore::Update. Each test then checks what Load puts into the fields, which errors reach
 * the recording log, and the exact text Save writes. On an empty file Load writes the program
 * path. A user who may not write the file gets a read-only message instead.
 */
#include "manager/manager_settings.h"

#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "support/file_status.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <functional>

namespace qv {
namespace {

class ManagerSettingsTest : public ::testing::Test {
  protected:
    // Writes values straight into the file, bypassing the store under test. An empty string from
    // Update means the write succeeded.
    void Store(const std::function<void(SettingsDocument&)>& change) {
        ASSERT_EQ(SettingsStore(paths).Update(change), "");
    }
    std::string File() const { return test::ReadFile(paths.SettingsFile()); }

    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    test::RecordingLog log;
    // The store logs into the fixture's recording log, whose errors the tests compare.
    ManagerSettingsStore store{paths, log};
};

TEST_F(ManagerSettingsTest, AnEmptyFileGivesTheDefaultsAndTheProgramPath) {
    ManagerSettings settings;
    store.Load(settings);
    ManagerSettings expected;
    expected.programPath = paths.ProgramPath();
    EXPECT_EQ(settings, expected);
    EXPECT_EQ(settings.port, "");  // a port search is asked for
    EXPECT_EQ(settings.timeline, (TimelineDelays{8, 9, 10, 1}));
    EXPECT_TRUE(log.errors.empty());
    // On an empty file, Load writes only the program path under the settings key.
    EXPECT_EQ(File(), "REGEDIT4\n\n[" + std::string(kSettingsKey) + "]\n\"Programm Path\"=\"" +
                          paths.ProgramPath() + "\"\n");
    // The home is writable here, so no read-only message is set.
    EXPECT_EQ(store.ReadOnlyMessage(), std::nullopt);
}

// Every value read into its field; the password decrypted.
TEST_F(ManagerSettingsTest, EveryStoredValueIsRead) {
    using namespace setting;
    // Each setting is stored with the type the load expects, and the password is stored encrypted.
    Store([](SettingsDocument& d) {
        d.SetString(kProgrammPath, "/opt/ups/");
        d.SetDword(kDebug, 1);
        d.SetDword(kLanguage, 1031);
        d.SetDword(kAutoRun, 1);
        d.SetDword(kRunMinimize, 1);
        d.SetDword(kAsService, 1);
        d.SetDword(kAsServer, 1);
        d.SetDword(kCommunicationPort, 4000);
        d.SetString(kServerPassword, EncryptPassword("secret"));
        d.SetString(kListenAddresses, "*");
        d.SetDword(kAdvancedInterface, 1);
        d.SetString(kPort, "/dev/ttyUSB1");
        d.SetDword(kInterval, 7);
        d.SetDword(kTimeOutShutdown, 5);
        d.SetDword(kTimeOutNotification, 2);
        d.SetDword(kTimeOutClientsShutdown, 20);
        d.SetDword(kTimeOutServerShutdown, 30);
        d.SetDword(kTimeOutUpsShutdown, 40);
        d.SetDword(kTimeOutPowerOn, 99);
        d.SetDword(kShutdownMode, 2);
    });
    ManagerSettings settings;
    store.Load(settings);
    // The expected fields follow the order of the stored values above. The password reads back as
    // secret, and the four timeline delays read as clients 20, server 30, UPS 40 and notification
    // 2.
    EXPECT_EQ(settings,
              (ManagerSettings{true, "/opt/ups/", 1031, true, true, true, true, 4000, "secret", "*",
                               true, "/dev/ttyUSB1", 7, 5, TimelineDelays{20, 30, 40, 2}, 99, 2}));
    EXPECT_TRUE(log.errors.empty());
}

// A reload finds no interval and no timeouts: the editors keep what they show; the flags and
// the server's values go back to their defaults.
TEST_F(ManagerSettingsTest, MissingTimeoutsKeepTheEditorsValuesOthersTakeTheirDefaults) {
    // The fields are preset to values other than the defaults, so the load's effect on each one is
    // visible.
    ManagerSettings settings;
    settings.interval = 4;
    settings.timeOutShutdown = 9;
    settings.timeline = {3, 4, 6, 2};
    settings.timeOutPowerOn = 12;
    settings.autoRun = true;
    settings.communicationPort = 1234;
    settings.serverPassword = "old";
    settings.port = "/dev/ttyS0";
    store.Load(settings);
    EXPECT_EQ(settings.interval, 4);
    EXPECT_EQ(settings.timeOutShutdown, 9);
    EXPECT_EQ(settings.timeline, (TimelineDelays{3, 4, 6, 2}));
    EXPECT_EQ(settings.timeOutPowerOn, 12);
    EXPECT_FALSE(settings.autoRun);
    // 9706 is the default communication port. Save writes it as dword 000025ea, since 0x25ea is
    // 8192 + 1280 + 224 + 10 = 9706.
    EXPECT_EQ(settings.communicationPort, 9706);
    EXPECT_EQ(settings.serverPassword, "");
    EXPECT_EQ(settings.port, "");
}

// The load stops at a value of the other type; what came before it is kept.
TEST_F(ManagerSettingsTest, AValueOfTheOtherTypeEndsTheLoadThere) {
    Store([](SettingsDocument& d) {
        d.SetDword(setting::kRunMinimize, 1);
        // As Server is stored as a string where the load expects a dword.
        d.SetString(setting::kAsServer, "yes");
        d.SetDword(setting::kCommunicationPort, 4000);
    });
    ManagerSettings settings;
    store.Load(settings);
    EXPECT_TRUE(settings.runMinimize);
    // Communication Port comes after As Server, so its stored 4000 is never read and the field
    // keeps its default.
    EXPECT_EQ(settings.communicationPort, 9706);
    EXPECT_EQ(log.errors,
              (std::vector<std::string>{"(1169): Invalid data type for \"As Server\""}));
}

TEST_F(ManagerSettingsTest, TheSaveWritesEveryValueInItsOrder) {
    ManagerSettings settings;
    settings.autoRun = true;
    settings.asServer = true;
    settings.serverPassword = "pw";
    settings.port = "USB";
    settings.timeline = {4, 5, 7, 2};
    settings.shutdownMode = 1;
    // Fields not set here keep their defaults, and the file shows them: Interval 1, TimeOut
    // Shutdown 2, Power-On 0, and Language 00000409, which is 1033.
    ASSERT_TRUE(store.Save(settings));
    EXPECT_EQ(File(), "REGEDIT4\n\n[" + std::string(kSettingsKey) +
                          "]\n"
                          "\"Auto Run\"=dword:00000001\n"
                          "\"As Service\"=dword:00000000\n"
                          "\"Run Minimize\"=dword:00000000\n"
                          "\"As Server\"=dword:00000001\n"
                          "\"Communication Port\"=dword:000025ea\n"
                          "\"ServerPassword\"=\"" +
                          EncryptPassword("pw") +
                          "\"\n"
                          "\"Listen Addresses\"=\"127.0.0.1 ::1\"\n"
                          "\"Advanced Interface\"=dword:00000000\n"
                          "\"Port\"=\"USB\"\n"
                          "\"Language\"=dword:00000409\n"
                          "\"Interval\"=dword:00000001\n"
                          "\"TimeOut Shutdown\"=dword:00000002\n"
                          "\"TimeOut Notification\"=dword:00000002\n"
                          "\"TimeOut Clients Shutdown\"=dword:00000004\n"
                          "\"TimeOut Server Shutdown\"=dword:00000005\n"
                          "\"TimeOut UPS Shutdown\"=dword:00000007\n"
                          "\"TimeOut Power-On\"=dword:00000000\n"
                          "\"Shutdown Mode\"=dword:00000001\n");
    ManagerSettings loaded;
    store.Load(loaded);
    // Load fills programPath from the paths, so the expected value gets it before the round-trip
    // comparison.
    settings.programPath = paths.ProgramPath();
    EXPECT_EQ(loaded, settings);
}

TEST_F(ManagerSettingsTest, ABlankServerPasswordIsDeleted) {
    ManagerSettings settings;
    settings.serverPassword = "pw";
    ASSERT_TRUE(store.Save(settings));
    // A string of spaces counts as blank, just like an empty one.
    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(std::string("\"") + blank + "\"");
        settings.serverPassword = blank;
        ASSERT_TRUE(store.Save(settings));
        EXPECT_EQ(File().find("ServerPassword"), std::string::npos);
        // The password is saved again after each case, so the next blank is checked against a file
        // that holds one.
        settings.serverPassword = "pw";
        ASSERT_TRUE(store.Save(settings));
    }
}

TEST_F(ManagerSettingsTest, AFailedSaveIsLogged) {
    // This home's directory does not exist, so the save cannot write its file.
    ManagerSettingsStore nowhere(PathsForHome(home.File("missing")), log);
    EXPECT_FALSE(nowhere.Save(ManagerSettings{}));
    ASSERT_EQ(log.errors.size(), 1u);
    // rfind from position 0 checks that the error begins with the code prefix.
    EXPECT_EQ(log.errors[0].rfind("(1311): ", 0), 0u) << log.errors[0];
}

// A user outside the group reads the settings but is told, naming the file and the group, that
// they cannot be changed; the load writes nothing for that user.
TEST_F(ManagerSettingsTest, AUserWhoMayNotWriteGetsTheReadOnlyMessage) {
    Store([](SettingsDocument& d) { d.SetDword(setting::kInterval, 3); });
    // The home and the file are made readable but not writable by others, so the nobody user can
    // load them but not save.
    ASSERT_EQ(::chmod(home.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(paths.SettingsFile().c_str(), 0644), 0);
    const std::string before = File();
    // The lambda runs as the nobody user. Its result comes back as an optional, which is empty
    // when that cannot be done, and an empty result leads to the skip below.
    auto seen = test::RunAsNobody([&] {
        test::RecordingLog childLog;
        ManagerSettingsStore childStore(paths, childLog);
        ManagerSettings settings;
        childStore.Load(settings);
        return settings.interval == 3 && childLog.errors.empty() &&
               childStore.ReadOnlyMessage() == ReadOnlySettingsMessage(paths.SettingsFile());
    });
    if (!seen)
        GTEST_SKIP() << test::kNeedsRootForNobody;
    EXPECT_TRUE(*seen);
    // The file is byte for byte the same as before, so the load as nobody wrote nothing.
    EXPECT_EQ(File(), before);
    // The message names whatever file it is given, along with the group quorvane.
    EXPECT_EQ(ReadOnlySettingsMessage("/etc/quorvane/settings.reg"),
              "Only root and members of the group \"quorvane\" may change the settings in "
              "/etc/quorvane/settings.reg. They are shown here but cannot be changed.");
}

}  // namespace
}  // namespace qv
