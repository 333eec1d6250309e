/*
 * Tests ReadServiceSettings, which reads a SettingsDocument built in memory through SettingsReader
 * into a Settings. Load records the debug and write hooks in order and catches SettingTypeError,
 * so tests can check both the values read and where a load stopped. The cases cover table
 * defaults, clamped ranges, values that have no default, decrypted passwords and a stop at a value
 * of the wrong type.
 */
#include "service/service_settings.h"

#include "shared/password_cipher.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace qv {
namespace {

// The program path is given so that the load calls no write hook; both hooks are ignored, and only
// the interval varies.
Settings ReadWithInterval(std::optional<std::int32_t> interval) {
    SettingsDocument document;
    document.SetString("Programm Path", "/p/");
    if (interval)
        document.SetDword("Interval", *interval);
    Settings settings;
    test::RecordingLog log;
    ReadServiceSettings(SettingsReader(document), Paths{"/c", "/p", "/l", "/b"}, "", settings, log,
                        {[](bool) {}, [](const std::string&) {}});
    return settings;
}

// The settings table's range: one to thirty seconds.
TEST(ServiceSettingsTest, TheIntervalIsKeptInItsRange) {
    // An absent, zero or negative interval gives 1000 ms; 2 gives 2000 ms; 30, 60 and the largest
    // dword all give 30000 ms.
    struct Case {
        std::optional<std::int32_t> interval;
        int periodMs;
    } cases[] = {
        {std::nullopt, 1000}, {0, 1000},   {-5, 1000},          {2, 2000},
        {30, 30000},          {60, 30000}, {0x7fffffff, 30000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadWithInterval(c.interval).IntervalMs, c.periodMs) << c.interval.value_or(-1);
}

// The default program path "/p/" seen below is the second of these with a slash added.
const Paths kPaths{"/c", "/p", "/l", "/b"};

struct Load {
    Settings settings;
    test::RecordingLog log;
    std::vector<std::string> calls;  // the hooks and the log, in the order they came
    std::string error;               // what() of a load that stopped

    // A SettingTypeError ends the load, and its message is kept in error; settings keep whatever
    // had been read by then.
    void From(const SettingsDocument& document, std::string_view passphrase = "") {
        SettingsLoadHooks hooks{
            [this](bool debug) { calls.push_back(debug ? "debug on" : "debug off"); },
            [this](const std::string& path) { calls.push_back("write " + path); }};
        try {
            ReadServiceSettings(SettingsReader(document), kPaths, passphrase, settings, log, hooks);
        } catch (const SettingTypeError& typeError) {
            error = typeError.what();
        }
    }
};

// With no program path stored, the load calls the write hook with the default "/p/" after setting
// debug off.
TEST(ServiceSettingsTest, AnEmptyFileGivesTheTableDefaults) {
    Load load;
    load.From(SettingsDocument{});
    const Settings& s = load.settings;
    EXPECT_EQ(load.error, "");
    EXPECT_EQ(s.Language, 1033);
    EXPECT_EQ(s.ProgrammPath, "/p/");
    EXPECT_EQ(s.Port, "COM1");
    EXPECT_EQ(s.IntervalMs, 1000);
    EXPECT_EQ(s.CommunicationPort, 9706);
    EXPECT_EQ(s.UdpPort, 9705);
    EXPECT_EQ(s.MaxConnections, 100);
    EXPECT_EQ(s.PowerControl, "logind");
    EXPECT_EQ(s.PathFileEvents, "/p/Events.txt");
    EXPECT_EQ(s.PathFileData, "/p/Data.txt");
    EXPECT_EQ(load.calls, (std::vector<std::string>{"debug off", "write /p/"}));

    // DefaultSettings is checked against the loaded values on three sampled fields.
    Settings defaults = DefaultSettings(kPaths);
    EXPECT_EQ(defaults.Port, s.Port);
    EXPECT_EQ(defaults.IntervalMs, s.IntervalMs);
    EXPECT_EQ(defaults.PathFileData, s.PathFileData);
}

// The history files follow the program path read from the file, and because that path was stored,
// no write hook is called.
TEST(ServiceSettingsTest, HistoryPathsFollowTheProgramPathInForce) {
    SettingsDocument document;
    document.SetString("Programm Path", "/elsewhere/");
    Load load;
    load.From(document);
    EXPECT_EQ(load.settings.PathFileEvents, "/elsewhere/Events.txt");
    EXPECT_EQ(load.settings.PathFileData, "/elsewhere/Data.txt");
    EXPECT_EQ(load.calls, (std::vector<std::string>{"debug off"}));  // nothing written
}

// Fields with no default in the table keep values set before the load, while Port, which has one,
// returns to "COM1".
TEST(ServiceSettingsTest, ValuesWithoutADefaultKeepWhatTheyHad) {
    Load load;
    load.settings.TimeOutServerShutdown = 7;
    load.settings.SMTPHost = "mail.example";
    load.settings.SaveEvents = true;
    load.settings.Port = "COM4";
    load.From(SettingsDocument{});
    EXPECT_EQ(load.settings.TimeOutServerShutdown, 7);
    EXPECT_EQ(load.settings.SMTPHost, "mail.example");
    EXPECT_TRUE(load.settings.SaveEvents);
    EXPECT_EQ(load.settings.Port, "COM1");  // a value with a default gets it back
}

// "As Server" stored as 5 reads as true. The password is stored encrypted and comes back in plain
// text with the same passphrase.
TEST(ServiceSettingsTest, StoredValuesAreReadWithTheirTypes) {
    const std::string passphrase = "0123456789abcdef0123456789abcdef012345";
    SettingsDocument document;
    document.SetDword("Debug", 1);
    document.SetDword("As Server", 5);
    document.SetString("ServerPassword", EncryptPassword("secret", passphrase));
    document.SetString("Port", "/dev/ttyUSB0");
    document.SetDword("TimeOut Server Shutdown", 4);
    document.SetString("Power Control", "command");
    Load load;
    load.From(document, passphrase);
    EXPECT_TRUE(load.settings.Debug);
    EXPECT_TRUE(load.settings.AsServer);
    EXPECT_EQ(load.settings.ServerPassword, "secret");
    EXPECT_EQ(load.settings.Port, "/dev/ttyUSB0");
    EXPECT_EQ(load.settings.TimeOutServerShutdown, 4);
    EXPECT_EQ(load.settings.PowerControl, "command");
    // "Debug" is taken before the load's first line, so that the line is written.
    ASSERT_FALSE(load.calls.empty());
    EXPECT_EQ(load.calls.front(), "debug on");
    // Exactly one info line is written by the load.
    EXPECT_EQ(load.log.infos, (std::vector<std::string>{"Loading Settings..."}));
}

// With an empty document the NUT listener is off, on port 3493 and loopback only, with no user or
// password. With the settings stored, the password is decrypted.
TEST(ServiceSettingsTest, TheNetworkUpsListenerIsOffOnLoopbackWithItsPasswordDecrypted) {
    Load defaults;
    defaults.From(SettingsDocument{});
    EXPECT_FALSE(defaults.settings.NutServer);
    EXPECT_EQ(defaults.settings.NutPort, 3493);
    EXPECT_EQ(defaults.settings.NutListenAddresses, "127.0.0.1 ::1");
    EXPECT_EQ(defaults.settings.NutUpsName, "ups");
    EXPECT_EQ(defaults.settings.NutUser, "");
    EXPECT_EQ(defaults.settings.NutPassword, "");
    EXPECT_EQ(defaults.settings.NutLogoutWaitSeconds, 15);

    const std::string passphrase = "0123456789abcdef0123456789abcdef012345";
    SettingsDocument document;
    document.SetDword("NUT Server", 1);
    document.SetString("NUT User", "monitor");
    document.SetString("NUT Password", EncryptPassword("s3cret", passphrase));
    Load load;
    load.From(document, passphrase);
    EXPECT_TRUE(load.settings.NutServer);
    EXPECT_EQ(load.settings.NutUser, "monitor");
    EXPECT_EQ(load.settings.NutPassword, "s3cret");
}

// Stored values are clamped to 0 to 600 seconds: -5 becomes 0, and 601 and INT32_MAX become 600.
TEST(ServiceSettingsTest, TheLogoutWaitIsKeptBetweenNoneAndTenMinutes) {
    struct Case {
        int32_t stored;
        int taken;
    } cases[] = {{-5, 0}, {0, 0}, {90, 90}, {600, 600}, {601, 600}, {INT32_MAX, 600}};
    for (const auto& c : cases) {
        SettingsDocument document;
        document.SetDword("NUT Logout Wait", c.stored);
        Load load;
        load.From(document);
        EXPECT_EQ(load.settings.NutLogoutWaitSeconds, c.taken) << c.stored;
    }
}

// A value stored with the other type stops the load there: what came before is read, what comes
// after keeps its old value.
TEST(ServiceSettingsTest, AValueOfTheWrongTypeStopsTheLoadAtThatValue) {
    // "Language" is read before each case's value and "UDP Port" after it. UdpPort is preset to 1
    // so that an untouched value can be told from one that was read.
    struct Case {
        const char* name;
        bool storeAsDword;
    } cases[] = {{"Port", true}, {"Interval", false}, {"SMTPHost", true}, {"As Server", false}};
    for (const auto& c : cases) {
        SettingsDocument document;
        document.SetDword("Language", 1049);
        document.SetDword("UDP Port", 7000);
        if (c.storeAsDword) {
            document.SetDword(c.name, 1);
        } else {
            document.SetString(c.name, "text");
        }
        Load load;
        load.settings.UdpPort = 1;
        load.From(document);
        EXPECT_EQ(load.error, std::string("Invalid data type for \"") + c.name + "\"") << c.name;
        EXPECT_EQ(load.settings.Language, 1049) << c.name;  // read before
        EXPECT_EQ(load.settings.UdpPort, 1) << c.name;      // read after: untouched
    }
}

}  // namespace
}  // namespace qv
