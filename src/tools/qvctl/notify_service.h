#pragma once

#include "platform/paths.h"

namespace qv::ctl {

// Tells a running service that "Events.xml" in the program directory has changed, so that it
// loads it again ("LoadEvents" on the board).
void NotifyServiceEventsChanged(const Paths& paths);
// The same for "Schedule.xml" ("LoadScheduler" on the board).
void NotifyServiceScheduleChanged(const Paths& paths);

}  // namespace qv::ctl
