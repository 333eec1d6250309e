/*
 * Runs the schedule tick by tick. Refresh looks up the current day's item once per date and keeps
 * its power-off moment. CheckStart compares that moment with the tick's time and starts one
 * countdown per moment, and PowerOnSuffix turns the day's power-on setting into a delay in
 * minutes. Moments become seconds or milliseconds on one day-number scale, so they compare
 * correctly across midnight. ForgetDay makes the next Refresh look the day up again after a
 * reload.
 */
#include "shared/schedule_runner.h"

#include "shared/date_text.h"
#include "shared/date_time.h"
#include "shared/schedule_model.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

constexpr long long kSecondsPerDay = 86400;

long long SecondsOf(int day, int hour, int minute, int second) {
    // kSecondsPerDay is long long, so the day product is computed in 64 bits.
    return day * kSecondsPerDay + hour * 3600LL + minute * 60LL + second;
}

long long MillisecondsOf(const LocalDateTime& moment) {
    return SecondsOf(DayNumber(moment), moment.hour, moment.minute, moment.second) * 1000 +
           moment.millisecond;
}

}  // namespace

ScheduleRunner::ScheduleRunner(const TSchedulerCollection& schedule, const Clock& clock,
                               Outputs outputs, ScheduleRunnerOptions options)
    : m_schedule(schedule),
      m_clock(clock),
      m_out(std::move(outputs)),
      m_options(std::move(options)) {}

void ScheduleRunner::Refresh(const LocalDateTime& now) {
    int today = DayNumber(now);
    // Same date as before: the moment is kept, including one that has already started a shutdown.
    if (m_day == today)
        return;
    m_day = today;
    const TSchedulerCollectionItem* item = FindTaskForDay(m_schedule, today);
    if (!item) {
        if (!m_options.keepMomentWithoutTask)
            m_moment.reset();
        return;
    }
    m_moment = OffMomentOf(*item);
    if (!m_moment) {
        m_out.log.Error(m_options.errorPrefix + UnreadableItemText(*item, "OffDateTime",
                                                                   item->OffDateTime,
                                                                   "date and time"));
    }
}

void ScheduleRunner::ForgetDay() {
    m_day.reset();
}

void ScheduleRunner::CheckStart(const LocalDateTime& now) {
    // A moment equal to m_startedMoment has already started a shutdown; a reloaded moment with
    // another time can start again.
    if (m_active || !m_moment || m_startedMoment == m_moment)
        return;
    // Example: a moment of 22:00:00 and now 21:59:45 are 15000 ms apart, inside the service's
    // 30-second window.
    long long distance = std::llabs(MillisecondsOf(*m_moment) - MillisecondsOf(now));
    if (distance >= m_options.startWindow.count())
        return;
    // Looked up by the moment's day, which with the manager's kept moment can be an earlier day
    // than today.
    const TSchedulerCollectionItem* item = FindTaskForDay(m_schedule, DayNumber(*m_moment));
    if (!item)
        return;
    bool serverOnly = item->ServerOnly || !m_options.countdownByServerOnly;
    m_active = true;
    m_startedMoment = m_moment;
    m_out.events.EventsRuner(3);
    if (serverOnly) {
        m_out.startCountdown(1, 0);
    } else {
        m_out.startCountdown(2, 1);
    }
}

std::string ScheduleRunner::PowerOnSuffix() {
    // Uses the clock's current day, not the day Refresh last saw; each unreadable OnDateTime logs
    // again on every call.
    int today = DayNumber(m_clock.Now());
    const TSchedulerCollectionItem* item = FindTaskForDay(m_schedule, today);
    if (!item)
        return {};
    auto kind = PowerOnKindOf(item->PowerOn);
    if (!kind || *kind == PowerOnKind::Never)
        return {};
    auto on = ReadTime(item->OnDateTime);
    if (!on) {
        m_out.log.Error(m_options.errorPrefix +
                        UnreadableItemText(*item, "OnDateTime", item->OnDateTime, "time"));
        return {};
    }
    long long minutes = 0;
    // After: the time itself is the delay, so 01:30 gives R0090.
    if (*kind == PowerOnKind::After) {
        minutes = on->hour * 60 + on->minute;
    } else {
        if (!m_moment)
            return {};
        long long moment = MillisecondsOf(*m_moment) / 1000;
        long long powerOn = SecondsOf(today, on->hour, on->minute, on->second);
        // Example: with a 22:00 moment, On at 06:00 moves to the next day, giving R0480, while On
        // at 23:00 stays today, giving R0060.
        if (*kind == PowerOnKind::NextDay || (*kind == PowerOnKind::On && powerOn < moment))
            powerOn += kSecondsPerDay;
        if (*kind == PowerOnKind::SameDay && powerOn <= moment)
            return {};
        // A moment of a later day (the date turned between the refresh and this call) gives no
        // delay rather than a negative one.
        if (powerOn < moment)
            return {};
        // Leftover seconds are dropped, so 90 seconds gives R0001.
        minutes = (powerOn - moment) / 60;
    }
    char suffix[32];
    // Pads to at least four digits; 10000 minutes or more prints five.
    std::snprintf(suffix, sizeof suffix, "R%04lld", minutes);
    return suffix;
}

}  // namespace qv
