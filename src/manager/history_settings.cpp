/*
 * Reads the History tab's three event-history settings, keeping the caller's shown values where a
 * setting is missing or fails to read. It also writes the three back in one store update.
 */
#include "manager/history_settings.h"

#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <stdexcept>

namespace qv {

namespace {

// Reads one value; a value of the wrong type is reported, and its field keeps what it had.
template <typename Read>
void ReadOne(Read read, std::vector<std::string>& problems) {
    try {
        // A throw stops only this one value; the others are still read, since each goes through
        // its own ReadOne.
        read();
    } catch (const std::exception& error) {
        problems.push_back(error.what());
    }
}

}  // namespace

EventsHistorySettings ReadEventsHistory(const SettingsReader& settings, const Paths& paths,
                                        const EventsHistorySettings& shown,
                                        std::vector<std::string>& problems) {
    EventsHistorySettings values = shown;
    ReadOne([&] { values.save = settings.Flag(setting::kSaveEvents).value_or(values.save); },
            problems);
    ReadOne(
        [&] {
            values.maxSizeKb = settings.Integer(setting::kMaxSizeEvents).value_or(values.maxSizeKb);
        },
        problems);
    ReadOne(
        [&] {
            // The default path is built from the "Programm Path" setting when present, else the
            // program's own path; if either read throws, this whole step is skipped and the shown
            // path stays.
            std::string programPath =
                settings.String(setting::kProgrammPath).value_or(paths.ProgramPath());
            values.path = settings.String(setting::kPathFileEvents)
                              .value_or(*DefaultText(KnownSetting(setting::kPathFileEvents), paths,
                                                     programPath));
        },
        problems);
    return values;
}

std::string SaveEventsHistory(const Paths& paths, const EventsHistorySettings& values) {
    return SettingsStore(paths).Update([&](SettingsDocument& document) {
        document.SetDword(setting::kSaveEvents, values.save ? 1 : 0);
        document.SetDword(setting::kMaxSizeEvents, values.maxSizeKb);
        document.SetString(setting::kPathFileEvents, values.path);
    });
}

}  // namespace qv
