#pragma once

#include "platform/paths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class SettingsReader;

// The events history as the "History" tab edits it: "Save Events", "Max Size Events"
// (kilobytes, 0 = unlimited) and "Path File Events".
struct EventsHistorySettings {
    bool save = false;
    std::int32_t maxSizeKb = 0;
    std::string path;

    bool operator==(const EventsHistorySettings&) const = default;
};

// The three values as the settings hold them. A value they lack keeps the one of `shown`, except
// the path: that is then the "Programm Path" in force followed by "Events.txt". A value of
// another type keeps the shown one and adds its problem to `problems`.
EventsHistorySettings ReadEventsHistory(const SettingsReader& settings, const Paths& paths,
                                        const EventsHistorySettings& shown,
                                        std::vector<std::string>& problems);

// Writes the three values at once; "" or the error text.
std::string SaveEventsHistory(const Paths& paths, const EventsHistorySettings& values);

}  // namespace qv
