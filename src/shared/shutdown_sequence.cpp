/*
 * Runs the countdown that ends in shutting down the UPS and the host. StatusChanged compares each
 * status flag with its remembered state and starts or stops countdowns on its edges, and
 * BatteryLow forces a one-minute countdown. Tick counts down the host and client countdowns; at
 * zero FireShutdown builds the UPS command, waits for clients through the gate when one is set,
 * then PowerDown and ShutdownWindows hand the host to the power request. m_forcedShutdown is the
 * mark these paths share, and ShutdownMark decides when it is set and cleared. Callbacks hold a
 * weak pointer to m_alive and do nothing once it has expired.
 */
#include "shared/shutdown_sequence.h"

namespace qv {

ShutdownSequence::ShutdownSequence(Outputs outputs, CountdownOptions options)
    : m_out(outputs), m_options(options) {}

void ShutdownSequence::StatusChanged(std::string_view statusField) {
    // Any other length is ignored and leaves every remembered flag as it was.
    if (statusField.size() != 8)
        return;
    for (const StatusFlag& flag : kStatusFlags) {
        bool& remembered = m_flags.set[static_cast<size_t>(flag.position)];
        bool now = FlagIsSet(statusField, flag);
        bool rising = now && !remembered;
        bool falling = !now && remembered;
        // Position 0 starts a countdown on its rising edge. Its falling edge stops one only while
        // a countdown runs; otherwise no falling event is sent.
        if (flag.position == 0) {
            if (rising) {
                if (!m_relay)
                    StartCountdown(m_settings.serverMinutes, m_settings.clientsMinutes);
                m_out.events.EventsRuner(flag.risingEvent);
            } else if (falling && m_countdownTicks > 0) {
                m_out.events.EventsRuner(flag.fallingEvent);
                StopCountdown();
            }
            remembered = now;
            continue;
        }
        if (rising)
            m_out.events.EventsRuner(flag.risingEvent);
        if (falling)
            m_out.events.EventsRuner(flag.fallingEvent);
        remembered = now;
        if (flag.position == 1)
            BatteryLow(now, rising, falling);
    }
}

// Battery low forces a one-minute shutdown while no shutdown is under way.
void ShutdownSequence::BatteryLow(bool low, bool rising, bool falling) {
    // Under EveryCountdown any started countdown sets the mark, so a low battery does not force a
    // new countdown over a running one.
    bool force = low && !m_forcedShutdown;
    if (m_options.mark == ShutdownMark::ForcedOnly) {
        // The mark is re-armed when the battery is normal again and no countdown runs, and
        // whenever a countdown ends or stops. A battery that is still low then forces the next
        // countdown as soon as the mains fail again, but not while they are back.
        if (falling && m_countdownTicks <= 0)
            m_forcedShutdown = false;
        // Under ForcedOnly a low battery forces only on its own rising edge, or while the
        // remembered utility-failure flag is set.
        force = low && !m_forcedShutdown && (rising || m_flags.UtilityFailure());
    }
    // Nothing is forced while the clients are awaited; with a relay, the mark and the event still
    // go out but no countdown starts.
    if (force && !m_awaitingClients) {
        m_forcedShutdown = true;
        if (!m_relay)
            StartCountdown(1, 1);
        m_out.events.EventsRuner(3);
    }
}

void ShutdownSequence::StartCountdown(int serverMinutes, int clientsMinutes) {
    // The countdown that ended has decided: nothing starts anew while its clients go down.
    if (m_awaitingClients) {
        m_out.log.Info("Start Countdown: the shutdown is under way already");
        return;
    }
    m_out.log.Info("Start Countdown: " + std::to_string(serverMinutes));
    // Both countdowns restart from their full length, so a start during a running countdown resets
    // it rather than keeping the shorter remainder.
    m_countdownTicks = serverMinutes * kTicksPerMinute;
    m_clientsTicks = clientsMinutes * kTicksPerMinute;
    // Clients become due only when Tick finds their countdown spent.
    m_clientsShutdownDue = false;
    if (m_options.mark == ShutdownMark::EveryCountdown)
        m_forcedShutdown = true;
    if (m_out.display)
        m_out.display->CountdownStarted();
    if (m_out.schedule.ScheduledShutdownActive())
        m_out.events.EventsRuner(20);
}

void ShutdownSequence::StopCountdown() {
    m_out.log.Info("Stop Countdown");
    if (m_options.stopWithdrawsUpsCommand)
        m_out.ups.SendCommand("C\r");
    if (m_out.display)
        m_out.display->CountdownStopped();
    // Only a running countdown sends the stop event and ends; the display and the optional UPS
    // command go out even when none runs.
    if (m_countdownTicks > 0) {
        m_out.events.EventsRuner(4);
        m_countdownTicks = 0;
        m_clientsTicks = 0;
        m_clientsShutdownDue = false;
        CountdownEnded();
    }
}

void ShutdownSequence::ManualShutdown() {
    if (m_awaitingClients)
        return;
    m_forcedShutdown = true;
    // Set in ticks directly, with the clients due at once; the log, display and schedule steps of
    // StartCountdown are skipped.
    m_countdownTicks = 20;
    m_clientsTicks = 20;
    m_out.events.EventsRuner(21);
    m_clientsShutdownDue = true;
}

void ShutdownSequence::BoardCancel() {
    m_out.schedule.ClearScheduledShutdownActive();
    StopCountdown();
}

void ShutdownSequence::UserShutdown(int minutes) {
    // Set before StartCountdown so that under ForcedOnly this countdown also counts as forced and
    // UpsDelayText gives "01".
    m_forcedShutdown = true;
    m_out.events.EventsRuner(21);
    StartCountdown(minutes, minutes);
}

void ShutdownSequence::UserCancel() {
    m_forcedShutdown = false;
    m_out.schedule.ClearScheduledShutdownActive();
    m_out.schedule.ClearScheduleMoment();
    StopCountdown();
    // Either way the UPS gets exactly one "C\r" from the cancel.
    if (!m_options.stopWithdrawsUpsCommand)
        m_out.ups.SendCommand("C\r");
}

void ShutdownSequence::ResetCountdown() {
    m_countdownTicks = 0;
    m_clientsTicks = 0;
    m_clientsShutdownDue = false;
}

void ShutdownSequence::Tick() {
    if (m_countdownTicks <= 0)
        return;
    --m_countdownTicks;
    // Once the client countdown is spent, clients stay due for the rest of it: with server 5 and
    // clients 3 minutes, they are due after 3 minutes of ticks, and the host goes at 5.
    if (m_clientsTicks <= 0) {
        m_clientsShutdownDue = true;
    } else {
        --m_clientsTicks;
    }
    if (m_out.display)
        m_out.display->CountdownTicked(m_countdownTicks);
    // Fires only on the step to zero, so once per countdown.
    if (m_countdownTicks == 0)
        FireShutdown();
}

std::string ShutdownSequence::UpsDelayText() const {
    std::string delay;
    // Forced gives "01". Otherwise the difference is capped at 10 and padded: ups 7 and server 2
    // give "05", and ups 15 and server 2 give "10".
    if (m_forcedShutdown) {
        delay = "01";
    } else {
        int difference = m_settings.upsMinutes - m_settings.serverMinutes;
        delay = difference > 10 ? "10" : std::to_string(difference);
    }
    return delay.size() == 1 ? "0" + delay : delay;
}

void ShutdownSequence::FireShutdown() {
    std::string command = "S" + UpsDelayText();
    if (m_out.schedule.ScheduledShutdownActive())
        command += m_out.schedule.PowerOnSuffix();
    command += "\r";
    // Comes after the power-on suffix was read, since CountdownEnded clears the scheduled-shutdown
    // flag that decides whether it is added.
    CountdownEnded();
    // With a relay only the UPS gets the command; the host is not shut down here.
    if (m_relay) {
        m_out.ups.SendCommand(command);
        return;
    }
    if (!m_out.clients) {
        PowerDown(command);
        return;
    }
    // Clients not yet told (their share equals the host's) are told now, and the UPS keeps
    // its power on until they are gone.
    m_clientsShutdownDue = true;
    m_awaitingClients = true;
    std::weak_ptr<bool> alive = m_alive;
    // The gate may call back later, so the lambda checks alive before it touches any member.
    m_out.clients->AwaitClients([this, alive, command] {
        if (alive.expired())
            return;
        m_awaitingClients = false;
        PowerDown(command);
    });
}

void ShutdownSequence::PowerDown(const std::string& command) {
    // A non-zero mode skips the UPS command and goes straight to the host; mode 0 shuts the host
    // down in SendCommand's callback, after the command.
    if (m_settings.shutdownMode != 0) {
        ShutdownWindows();
        return;
    }
    // The UPS gets its command before the host goes down.
    std::weak_ptr<bool> alive = m_alive;
    m_out.ups.SendCommand(command, [this, alive] {
        if (!alive.expired())
            ShutdownWindows();
    });
}

void ShutdownSequence::ShutdownWindows() {
    static constexpr struct {
        PowerAction action;
        const char* logLine;
    } kModes[] = {
        {PowerAction::PowerOff, "Shutdowning Windows..."},
        {PowerAction::Suspend, "Suspending Windows..."},
        {PowerAction::Hibernate, "Hibernating Windows..."},
    };
    std::weak_ptr<bool> alive = m_alive;
    auto failed = [this, alive](const std::string& reason) {
        if (alive.expired())
            return;
        m_clientsShutdownDue = false;  // the server stays up, and so may its clients
        m_out.log.Error("Error Shutdown Windows");
        if (!reason.empty())
            m_out.log.Info("Shutdown Windows: " + reason);
        m_out.ups.SendCommand("C\r");
    };
    int mode = m_settings.shutdownMode;
    // A mode outside the table would index past kModes, so it takes the failure path, which sends
    // "C\r" to the UPS.
    if (mode < 0 || mode > 2) {
        failed("unknown \"Shutdown Mode\" " + std::to_string(mode));
        return;
    }
    m_out.schedule.ClearScheduleMoment();
    m_out.log.Info(kModes[mode].logLine);
    // Only suspend and hibernate return to this process, so only they lead to WokeUp after a
    // successful request.
    bool sleeps = kModes[mode].action != PowerAction::PowerOff;
    m_out.power.Request(kModes[mode].action,
                        [this, alive, failed, sleeps](bool ok, const std::string& error) {
                            if (!ok) {
                                failed(error);
                            } else if (sleeps && !alive.expired()) {
                                WokeUp();
                            }
                        });
}

// The host comes back from a sleep with nothing due and no shutdown under way.
void ShutdownSequence::WokeUp() {
    m_clientsShutdownDue = false;
    // Under ForcedOnly the mark was cleared already by CountdownEnded, so only EveryCountdown
    // needs to reset it here.
    if (m_options.mark == ShutdownMark::EveryCountdown) {
        m_forcedShutdown = false;
        m_out.schedule.ClearScheduledShutdownActive();
        m_out.schedule.ClearScheduleMoment();
    }
    if (m_out.display)
        m_out.display->CountdownStopped();
}

void ShutdownSequence::CountdownEnded() {
    if (m_options.mark == ShutdownMark::ForcedOnly)
        m_forcedShutdown = false;
    // A scheduled shutdown lasts as long as its countdown; the moment it started stays used.
    m_out.schedule.ClearScheduledShutdownActive();
}

}  // namespace qv
