#pragma once

#include "link/beat.h"
#include "link/ups_link.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// A periodic tick of a program, carried by the program's beat: a period of N beats runs the tick
// at every Nth beat. A tick disarms its timer for as long as it runs (also while the work it
// started goes on asynchronously) and arms it again for a whole period when it ends, so ticks
// never overlap and a slow tick delays the next. Holds keep it disarmed the same way while a
// send is under way. A period shorter than a beat (a tick wanted soon) runs off the beat, from a
// timer of its own.
class TickTimer final : public PollTimerHold {
  public:
    // The tick gets a function to call when its work is over.
    using Tick = std::function<void(std::function<void()> done)>;

    TickTimer(Beat& beat, Tick tick);
    ~TickTimer() override;
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    // The period as the system defines it (the scheduler shortens it by its time scale), in
    // whole beats unless shorter than one. A changed period re-arms a running timer.
    void SetPeriod(std::chrono::milliseconds period);
    std::chrono::milliseconds Period() const { return m_period; }
    void Enable();
    void Disable();
    bool Enabled() const { return m_enabled; }
    // A tick or a hold is under way.
    bool Busy() const { return m_inTick || m_holds > 0; }

    void Hold() override;
    void Release() override;

  private:
    friend class Beat;

    bool Armable() const { return m_enabled && !m_inTick && m_holds == 0; }
    void Arm();
    void Disarm();
    void Fire();
    // Beat number `beat` has come.
    void OnBeat(long long beat);

    Beat& m_beat;
    Tick m_tick;
    // Only for periods shorter than a beat; made when first needed.
    std::unique_ptr<LoopTimer> m_offBeat;
    std::chrono::milliseconds m_period{1000};
    // The beat at which an armed tick is due; none while it is armed off the beat.
    std::optional<long long> m_dueBeat;
    bool m_enabled = false;
    bool m_armed = false;
    bool m_inTick = false;
    int m_holds = 0;
};

}  // namespace qv
