#pragma once

#include "platform/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

class TickTimer;

// The program's beat: one timer of its loop, every 250 ms, that carries all its periodic ticks
// (board checks and countdown, poll, the one-second work), so that an idle second wakes the
// loop four times however many ticks fall in it. Each wake-up costs far more than the work it
// does. A beat runs the looks first, then every tick that is due, in the order their timers were
// made. It runs while one of its tick timers is enabled and is armed again when its work is
// done, so a beat never overlaps itself and a slow one delays the next.
class Beat {
  public:
    static constexpr std::chrono::milliseconds kPeriod{250};

    explicit Beat(Scheduler& scheduler);
    Beat(const Beat&) = delete;
    Beat& operator=(const Beat&) = delete;

    // Runs `look` at the start of every beat, before the ticks.
    void AddLook(std::function<void()> look);

  private:
    friend class TickTimer;

    void Join(TickTimer* timer);
    void Leave(TickTimer* timer);
    // The beat at which a tick armed now for `period` is due: the first that comes a whole
    // period later. Starts the beat when it was not running.
    long long DueBeat(std::chrono::milliseconds period);
    // A tick timer was disabled: with none enabled any more, the beat stops.
    void Settle();
    std::unique_ptr<LoopTimer> NewTimer() { return m_scheduler.NewTimer(); }
    bool Wanted() const;
    void OnBeat();

    Scheduler& m_scheduler;
    std::unique_ptr<LoopTimer> m_timer;
    std::vector<TickTimer*> m_timers;
    std::vector<std::function<void()>> m_looks;
    long long m_count = 0;
    // When the last beat came, or the beat started (the scheduler's time).
    std::chrono::steady_clock::time_point m_lastBeat;
    bool m_running = false;
    bool m_beating = false;
};

}  // namespace qv
