#pragma once

#include "platform/clock.h"
#include "platform/log_sink.h"
#include "shared/event_sink.h"
#include "shared/schedule_state.h"
#include "shared/scheduler_collection.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Where the service and the manager differ in running the schedule.
struct ScheduleRunnerOptions {
    // A task starts at the first check closer to its moment than this, before or after it.
    std::chrono::milliseconds startWindow = std::chrono::seconds(30);
    // A new date without a task clears the moment (service) or keeps the previous one (manager).
    bool keepMomentWithoutTask = false;
    // The countdown a task starts: by ServerOnly 1 server and 0 client minutes, otherwise 2 and 1
    // (service); or always 1 minute (manager, whose countdown has no clients).
    bool countdownByServerOnly = true;
    // Put before the error lines, naming the tick they happen in.
    std::string errorPrefix = "Error TimerReadTimer: ";

    static ScheduleRunnerOptions Service() { return {}; }
    static ScheduleRunnerOptions Manager() {
        return {std::chrono::seconds(60), true, false, "(2088): "};
    }
};

// The running side of the schedule: finds today's task when the date changes, starts the
// scheduled shutdown when its moment has come, and gives the UPS power-on delay when the
// countdown expires. Reads the program's schedule collection, which the program reloads in
// place (no item is held between calls); time comes from the ticks and the clock.
class ScheduleRunner final : public ScheduleState {
  public:
    struct Outputs {
        EventSink& events;
        // Starts the shutdown countdown with server and client minutes; the countdown's owner
        // raises event 20 while a scheduled shutdown is active.
        std::function<void(int serverMinutes, int clientsMinutes)> startCountdown;
        LogSink& log;
    };

    ScheduleRunner(const TSchedulerCollection& schedule, const Clock& clock, Outputs outputs,
                   ScheduleRunnerOptions options = ScheduleRunnerOptions::Service());

    // On the first tick of a new date: remembers it and takes ScheduleMoment from today's task.
    // An OffDateTime that cannot be read gives no moment and one error line.
    void Refresh(const LocalDateTime& now);
    // After every reload of the schedule, so that the next tick looks up today's task again.
    void ForgetDay();
    // Starts the scheduled shutdown when none is active, the moment is within the start window
    // of `now` and its day has a task: event 3, then the countdown. A moment starts at most one
    // shutdown, so a cancel inside the window is not undone by the next tick.
    void CheckStart(const LocalDateTime& now);

    const std::optional<LocalDateTime>& ScheduleMoment() const { return m_moment; }

    bool ScheduledShutdownActive() const override { return m_active; }
    void ClearScheduledShutdownActive() override { m_active = false; }
    void ClearScheduleMoment() override { m_moment.reset(); }
    // "R" and the minutes from the power-off moment to the power-on moment of the current
    // date's task (at least four digits, rounded down), or nothing: none for "Never", for
    // "Same Day" with a power-on time not after the moment, and without a task or a moment.
    std::string PowerOnSuffix() override;

  private:
    const TSchedulerCollection& m_schedule;
    const Clock& m_clock;
    Outputs m_out;
    ScheduleRunnerOptions m_options;
    std::optional<int> m_day;  // the date last looked at, as a day number
    std::optional<LocalDateTime> m_moment;
    std::optional<LocalDateTime> m_startedMoment;
    bool m_active = false;
};

}  // namespace qv
