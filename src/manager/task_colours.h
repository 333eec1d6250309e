#pragma once

#include "platform/clock.h"
#include "shared/scheduler_collection.h"

#include <QColor>

namespace qv {

// The colours of the calendar's task days. A task has passed once its power-off moment has come;
// weekends (Saturday, Sunday) have darker colours than weekdays.
inline const QColor kTaskToComeColour{0, 255, 0};           // lime
inline const QColor kWeekendTaskToComeColour{0, 128, 0};    // green
inline const QColor kTaskPassedColour{192, 220, 192};       // money green
inline const QColor kWeekendTaskPassedColour{0, 128, 128};  // teal

// The colour of the day of `item` at `now`. A power-off time that cannot be read leaves the day
// alone to decide: the task has passed once its day is over.
QColor TaskColour(const TSchedulerCollectionItem& item, const LocalDateTime& now);

// Whether a cell of this colour holds a task: the page knows its task days by their colours.
bool IsTaskColour(const QColor& colour);

}  // namespace qv
