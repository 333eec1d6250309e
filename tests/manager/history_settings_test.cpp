// The events history's three settings as the "History" tab reads and writes them.
#include "manager/history_settings.h"

#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class HistorySettingsTest : public ::testing::Test {
  protected:
    void Store(const std::function<void(SettingsDocument&)>& change) {
        ASSERT_EQ(SettingsStore(paths).Update(change), "");
    }
    // Clears `problems` first so each load reports only its own. `shown` supplies every value the
    // settings do not store.
    EventsHistorySettings Load() {
        problems.clear();
        SettingsReader settings = SettingsStore(paths).Read(problems);
        return ReadEventsHistory(settings, paths, shown, problems);
    }

    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    EventsHistorySettings shown{true, 77, "/shown/Events.txt"};
    std::vector<std::string> problems;
};

TEST_F(HistorySettingsTest, MissingValuesKeepTheShownOnesButThePathIsTheProgramDirectorys) {
    // The path does not fall back to the shown one; it is the program directory plus Events.txt.
    EXPECT_EQ(Load(), (EventsHistorySettings{true, 77, paths.ProgramPath() + "Events.txt"}));
    EXPECT_TRUE(problems.empty());
    // Storing kProgrammPath moves that default path.
    Store([](SettingsDocument& d) { d.SetString(setting::kProgrammPath, "/srv/quorvane/"); });
    EXPECT_EQ(Load().path, "/srv/quorvane/Events.txt");
}

TEST_F(HistorySettingsTest, SavedValuesAreReadBack) {
    for (const EventsHistorySettings& values :
         {EventsHistorySettings{false, 0, "/var/log/events.txt"},
          EventsHistorySettings{true, 9999999, "/srv/h.txt"}}) {
        ASSERT_EQ(SaveEventsHistory(paths, values), "");
        EXPECT_EQ(Load(), values);
    }
    std::vector<std::string> readProblems;
    SettingsReader reader = SettingsStore(paths).Read(readProblems);
    // The reader sees the last set saved.
    EXPECT_EQ(reader.Flag(setting::kSaveEvents), true);
    EXPECT_EQ(reader.Integer(setting::kMaxSizeEvents), 9999999);
    EXPECT_EQ(reader.String(setting::kPathFileEvents), "/srv/h.txt");
}

TEST_F(HistorySettingsTest, AValueOfAnotherTypeIsReportedAndTheOthersAreRead) {
    Store([](SettingsDocument& d) {
        // A string where a flag is expected is reported by name, and the shown value true is kept
        // in its place.
        d.SetString(setting::kSaveEvents, "yes");
        d.SetDword(setting::kMaxSizeEvents, 2048);
        d.SetString(setting::kPathFileEvents, "/srv/h.txt");
    });
    EXPECT_EQ(Load(), (EventsHistorySettings{true, 2048, "/srv/h.txt"}));
    EXPECT_EQ(problems, std::vector<std::string>{"Invalid data type for \"Save Events\""});
}

TEST_F(HistorySettingsTest, AFileThatCannotBeWrittenGivesTheError) {
    // With this malformed settings file in place, the save fails and the returned error names the
    // settings file.
    test::WriteFile(paths.SettingsFile(),
                    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\"
                    "Settings]\n\"Port\"=\"COM1\n");
    std::string error = SaveEventsHistory(paths, {true, 1, "/x"});
    EXPECT_NE(error.find(paths.SettingsFile()), std::string::npos) << error;
}

}  // namespace
}  // namespace qv
