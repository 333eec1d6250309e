#pragma once

#include "shared/events_collection.h"

#include <sstream>
#include <string>

namespace qv::test {

// One entry per item: EventID, Delay1, Enable1 and Subject, enough to tell what a load read.
inline std::string Summary(const TEventsCollection& events) {
    std::ostringstream text;
    for (const auto& item : events.Items()) {
        text << item.EventID << "/" << item.Delay1 << "/" << (item.Enable1 ? "T" : "F") << "/"
             << item.Subject << ";";
    }
    return text.str();
}

}  // namespace qv::test
