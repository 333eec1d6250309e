/*
 * Checks the table of known settings that AllSettings and FindSetting expose: its size, that no
 * two names match without regard to case, each setting's kind and default, and that every integer
 * default fits its range. Defaults come from DefaultText, which builds paths from a Paths value
 * and a directory argument, and from DefaultNumber. An empty optional in the cases means the
 * setting has no default of that form.
 */
#include "shared/setting_names.h"

#include "shared/text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(SettingNames, EveryNameIsListedOnceWhateverItsCase) {
    // FindSetting must hand back a pointer into the same list that AllSettings returns, so the
    // address comparison below also checks that both use one table.
    auto all = AllSettings();
    EXPECT_EQ(all.size(), 60u);
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            // IEquals ignores case, so two names that differ only in case also fail here; the
            // streamed name shows which one clashed.
            EXPECT_FALSE(IEquals(all[i].name, all[j].name)) << all[i].name;
        }
        // Looking up the lowercased name must find the same entry, so FindSetting ignores case.
        EXPECT_EQ(FindSetting(ToLowerAscii(all[i].name)), &all[i]);
    }
    // "TimeOut" begins several names but is none of them, so only whole names match.
    EXPECT_EQ(FindSetting("TimeOut"), nullptr);
}

TEST(SettingNames, KindsAndDefaults) {
    // Each directory is distinct, so each path default shows which member it came from: "/p/"
    // comes from the second and "/l/QVM.log" from the third.
    Paths paths{"/c", "/p", "/l", "/b"};
    struct Case {
        std::string_view name;
        SettingKind kind;
        std::optional<std::string> text;
        std::optional<std::int32_t> number;
    } cases[] = {
        {setting::kProgrammPath, SettingKind::String, "/p/", {}},
        {setting::kLogFile, SettingKind::String, "/l/QVM.log", {}},
        {setting::kDebug, SettingKind::Flag, {}, 0},
        {setting::kLanguage, SettingKind::Integer, {}, 1033},
        {setting::kCommunicationPort, SettingKind::Integer, {}, 9706},
        {setting::kServerPassword, SettingKind::Encrypted, "", {}},
        {setting::kPort, SettingKind::String, "COM1", {}},
        {setting::kInterval, SettingKind::Integer, {}, 1},
        {setting::kTimeOutServerShutdown, SettingKind::Integer, {}, {}},
        {setting::kShutdownMode, SettingKind::Integer, {}, 0},
        {setting::kSmtpPassword, SettingKind::Encrypted, {}, {}},
        {setting::kSmtpAuth, SettingKind::Integer, {}, {}},
        {setting::kProxyAuth, SettingKind::Flag, {}, {}},
        {setting::kPathFileEvents, SettingKind::String, "/in-force/Events.txt", {}},
        {setting::kPathFileData, SettingKind::String, "/in-force/Data.txt", {}},
        {setting::kPowerControl, SettingKind::String, "logind", {}},
        {setting::kHibernateCommand, SettingKind::String, "", {}},
        {setting::kUdpPort, SettingKind::Integer, {}, 9705},
        {setting::kMaxConnections, SettingKind::Integer, {}, 100},
        {setting::kListenAddresses, SettingKind::String, "127.0.0.1 ::1", {}},
        {setting::kNutServer, SettingKind::Flag, {}, 0},
        {setting::kNutPort, SettingKind::Integer, {}, 3493},
        {setting::kNutListenAddresses, SettingKind::String, "127.0.0.1 ::1", {}},
        {setting::kNutUpsName, SettingKind::String, "ups", {}},
        {setting::kNutUser, SettingKind::String, "", {}},
        {setting::kNutPassword, SettingKind::Encrypted, "", {}},
        {setting::kNutLogoutWait, SettingKind::Integer, {}, 15},
        {setting::kUpdateServer, SettingKind::String, "https://quorvane.example/", {}},
        {setting::kHomePage, SettingKind::String, "https://quorvane.example/", {}},
        {setting::kSupportEmail, SettingKind::String, "support@quorvane.example", {}},
    };
    for (const auto& c : cases) {
        const SettingInfo* info = FindSetting(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->kind, c.kind) << c.name;
        // The third argument is the directory the event and data file defaults are built in, so
        // "/in-force/" gives "/in-force/Events.txt".
        EXPECT_EQ(DefaultText(*info, paths, "/in-force/"), c.text) << c.name;
        EXPECT_EQ(DefaultNumber(*info), c.number) << c.name;
    }
}

TEST(SettingNames, ExactSpellingsOfTheSharedNames) {
    EXPECT_EQ(setting::kTimeOutServerShutdown, "TimeOut Server Shutdown");
    EXPECT_EQ(setting::kTimeOutPowerOn, "TimeOut Power-On");
    EXPECT_EQ(setting::kTimeOutUpsShutdown, "TimeOut UPS Shutdown");
    EXPECT_EQ(setting::kProgrammPath, "Programm Path");
    EXPECT_EQ(setting::kSmtpEmailFrom, "SMTPEmailFrom");
    EXPECT_EQ(setting::kIcqUin, "ICQUIN");
    EXPECT_EQ(setting::kMaxSizeEvents, "Max Size Events");
    EXPECT_EQ(setting::kUpdateServer, "Update Server");
    EXPECT_EQ(setting::kHomePage, "Home Page");
    EXPECT_EQ(setting::kSupportEmail, "Support Email");
}

// A default outside its own range would be clamped into another value by every reader.
TEST(SettingNames, EveryNumbersDefaultLiesInItsRangeAndOnlyNumbersHaveOne) {
    for (const SettingInfo& info : AllSettings()) {
        SCOPED_TRACE(std::string(info.name));
        const SettingRange& range = info.range;
        if (info.kind != SettingKind::Integer) {
            // Kinds other than Integer keep the bounds of a default-constructed SettingRange.
            EXPECT_EQ(range.minimum, SettingRange{}.minimum);
            EXPECT_EQ(range.maximum, SettingRange{}.maximum);
            continue;
        }
        EXPECT_LE(range.minimum, range.maximum);
        if (auto number = DefaultNumber(info)) {
            EXPECT_TRUE(range.Holds(*number)) << *number;
        }
    }
    // Clamping 60 to 30 shows that Interval's maximum is 30, and clamping -1 to 0 shows that the
    // notification timeout's minimum is 0.
    EXPECT_EQ(RangeOf(setting::kInterval).Clamp(60), 30);
    EXPECT_EQ(RangeOf(setting::kTimeOutNotification).Clamp(-1), 0);
}

}  // namespace
}  // namespace qv
