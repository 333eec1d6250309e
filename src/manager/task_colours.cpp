/*
 * Picks a calendar day's colour from whether its task has passed and whether it falls on a
 * weekend. It also tells whether a colour is one of the four task colours.
 */
#include "manager/task_colours.h"

#include "manager/year_planner.h"
#include "shared/date_time.h"
#include "shared/schedule_model.h"

#include <algorithm>

namespace qv {

namespace {

bool Passed(const TSchedulerCollectionItem& item, const LocalDateTime& now) {
    // With a readable power-off moment, the task counts as passed once DaysSinceEpoch of now
    // reaches that of the moment.
    if (auto moment = OffMomentOf(item))
        return DaysSinceEpoch(now) >= DaysSinceEpoch(*moment);
    // With no readable moment, the task counts as passed only on a day after its scheduled day.
    return DayNumber(now) > item.DateSchedule;
}

}  // namespace

QColor TaskColour(const TSchedulerCollectionItem& item, const LocalDateTime& now) {
    bool weekend = IsWeekend(item.DateSchedule);
    if (Passed(item, now))
        return weekend ? kWeekendTaskPassedColour : kTaskPassedColour;
    return weekend ? kWeekendTaskToComeColour : kTaskToComeColour;
}

bool IsTaskColour(const QColor& colour) {
    const QColor taskColours[] = {kTaskToComeColour, kWeekendTaskToComeColour, kTaskPassedColour,
                                  kWeekendTaskPassedColour};
    // Exact colour equality, so any other shade is not a task day.
    return std::find(std::begin(taskColours), std::end(taskColours), colour) !=
           std::end(taskColours);
}

}  // namespace qv
