/*
 * A simulated UPS run on model time. Every public call first runs Advance, which moves m_now
 * forward, applies scheduled output switch-off and switch-on times in time order and moves the
 * charge between them: up on mains, down on battery while the output is on, frozen while low is
 * held. Text commands start a test, cancel a shutdown or schedule one with delays in minutes;
 * SetMains, SetBatteryLow and SetFlags let a controller force state. Read builds readings with
 * jitter from a seeded generator and slow sine swings, and the flags text is m_fixedFlags with the
 * mains, low, test and shutdown positions taken from live state.
 */
#include "tools/qvupssim/ups_model.h"

#include "link/ups_protocol.h"
#include "shared/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::sim {

namespace {

// Linear drain, set so that a full battery reaches kLowCharge after kDrainToLow.
constexpr double kDrainPerMs = (1.0 - kLowCharge) / static_cast<double>(kDrainToLow.count());
constexpr double kRechargePerMs = 1.0 / static_cast<double>(kFullRecharge.count());
// A test end that time never reaches, so a test set through flags lasts until cleared.
constexpr ModelTime kHeld = ModelTime::max();

// Flag positions in the status characters.
constexpr size_t kMainsFailed = 0;
constexpr size_t kBatteryLowFlag = 1;
constexpr size_t kTestFlag = 5;
constexpr size_t kShutdownFlag = 6;

// The digits of `text` as a number of minutes; nothing unless it is digits only.
std::optional<ModelTime> MinutesOf(std::string_view text) {
    // Signs, blanks and an empty text are refused before parsing; "05" gives five minutes.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    auto value = ParseInt(text);
    if (!value)
        return std::nullopt;
    return std::chrono::minutes(*value);
}

// A slow swing between -1 and 1 with the given period.
double Swing(ModelTime now, std::chrono::minutes period) {
    // With an 8 minute period, 2 minutes in gives phase 0.25 and a swing of 1.
    auto phase = static_cast<double>(now.count() % ModelTime(period).count()) /
                 static_cast<double>(ModelTime(period).count());
    return std::sin(2 * std::numbers::pi * phase);
}

}  // namespace

bool IsFlagsText(std::string_view flags) {
    return flags.size() == 8 &&
           std::all_of(flags.begin(), flags.end(), [](char c) { return c == '0' || c == '1'; });
}

UpsModel::UpsModel(std::uint32_t seed) : m_random(seed) {}

void UpsModel::Apply(std::string_view command, ModelTime now) {
    Advance(now);
    // A new test replaces any running one and ends kTestLength after now.
    if (command == kTestCommand) {
        m_testUntil = now + kTestLength;
    } else if (command == kCancelCommand) {
        CancelShutdown();
    } else if (command.size() > 2 && command.front() == 'S' && command.back() == '\r') {
        // "S" mm ["R" nnnn] "\r"
        auto body = command.substr(1, command.size() - 2);
        // For "S02R0003\r" the body is "02R0003", the off text "02" and the on text "0003".
        auto r = body.find('R');
        auto offDelay = MinutesOf(body.substr(0, r));
        std::optional<ModelTime> onDelay;
        if (r != std::string_view::npos) {
            onDelay = MinutesOf(body.substr(r + 1));
            // A malformed on delay rejects the whole command, even when the off delay is valid.
            if (!onDelay)
                return;
        }
        if (!offDelay)
            return;
        StartShutdown(*offDelay, onDelay, now);
    }
    // The second Advance applies a zero delay at once, so "S00\r" turns the output off within this
    // call.
    Advance(now);
}

void UpsModel::SetMains(bool on, ModelTime now) {
    Advance(now);
    m_mainsOn = on;
}

void UpsModel::SetBatteryLow(bool low, ModelTime now) {
    Advance(now);
    m_batteryLowHeld = low;
    // Clearing low refills the battery to full; setting it caps the charge at kLowCharge.
    m_charge = low ? std::min(m_charge, kLowCharge) : 1.0;
}

bool UpsModel::SetFlags(std::string_view flags, ModelTime now) {
    if (!IsFlagsText(flags))
        return false;
    Advance(now);
    m_fixedFlags = flags;
    bool low = flags[kBatteryLowFlag] == '1';
    // The battery is forced only when the text sets low or clears an existing low, so an unchanged
    // charge is kept.
    if (low || BatteryLow())
        SetBatteryLow(low, now);
    m_mainsOn = flags[kMainsFailed] == '0';
    if (flags[kTestFlag] == '1') {
        m_testUntil = kHeld;
    } else {
        m_testUntil.reset();
    }
    // The shutdown flag marks a shutdown as active without scheduling switch times; clearing it
    // cancels any schedule and turns the output on.
    if (flags[kShutdownFlag] == '1') {
        m_shutdownActive = true;
    } else {
        CancelShutdown();
    }
    return true;
}

UpsReadings UpsModel::Read(ModelTime now) {
    Advance(now);
    UpsReadings r;
    r.inputVoltage = m_mainsOn ? 230.0 + Jitter(1.5) : 0.0;
    r.faultVoltage = 140.0;
    r.frequency = m_mainsOn ? 50.0 + Jitter(0.1) : 50.0;
    // Charging voltage on mains; resting voltage falling with the charge on battery.
    r.batteryVoltage = m_mainsOn ? 13.0 + 0.7 * m_charge : 11.0 + 1.8 * m_charge;
    if (!m_outputOn) {
        r.outputVoltage = 0.0;
        r.loadPercent = 0;
    } else {
        // On battery the inverter's output sags with the battery voltage.
        r.outputVoltage = m_mainsOn ? 230.0 + Jitter(0.5) : 230.0 * r.batteryVoltage / 12.8;
        r.loadPercent =
            static_cast<int>(std::lround(5.0 + 2.0 * Swing(now, std::chrono::minutes(8))));
    }
    r.temperature = 35.0 + 0.5 * Swing(now, std::chrono::minutes(20));
    r.flags = CurrentFlags();
    return r;
}

std::string UpsModel::Flags(ModelTime now) {
    Advance(now);
    return CurrentFlags();
}

void UpsModel::Advance(ModelTime now) {
    // Output switches fall due in time order; the charge moves between them.
    for (;;) {
        std::optional<ModelTime> next;
        if (m_outputOffAt)
            next = m_outputOffAt;
        // The earlier of the two switch times comes first; on a tie, the check below applies the
        // switch-off.
        if (m_outputOnAt && (!next || *m_outputOnAt < *next))
            next = m_outputOnAt;
        if (!next || *next > now)
            break;
        ChargeUntil(*next);
        if (m_outputOffAt == next) {
            m_outputOn = false;
            m_outputOffAt.reset();
        } else {
            m_outputOn = true;
            // Switching back on ends the shutdown state.
            m_shutdownActive = false;
            m_outputOnAt.reset();
        }
    }
    ChargeUntil(now);
    // A test set through flags never expires here, since kHeld is never reached.
    if (m_testUntil && *m_testUntil <= m_now)
        m_testUntil.reset();
}

void UpsModel::ChargeUntil(ModelTime time) {
    // Times not after m_now change nothing, so m_now never moves backwards.
    if (time <= m_now)
        return;
    auto elapsed = static_cast<double>((time - m_now).count());
    m_now = time;
    // Time still passes while low is held, but the charge stays put.
    if (m_batteryLowHeld)
        return;
    if (m_mainsOn) {
        m_charge = std::min(1.0, m_charge + elapsed * kRechargePerMs);
    } else if (m_outputOn) {
        // On battery with the output off the charge holds.
        m_charge = std::max(0.0, m_charge - elapsed * kDrainPerMs);
    }
}

void UpsModel::StartShutdown(ModelTime offDelay, std::optional<ModelTime> onDelay, ModelTime now) {
    m_shutdownActive = true;
    m_outputOffAt = now + offDelay;
    m_outputOnAt.reset();
    // The on delay counts from switch-off: off 2 minutes and on 3 turn the output back on 5
    // minutes after the command.
    if (onDelay)
        m_outputOnAt = *m_outputOffAt + *onDelay;
}

void UpsModel::CancelShutdown() {
    m_shutdownActive = false;
    m_outputOffAt.reset();
    m_outputOnAt.reset();
    // Cancelling also turns a switched-off output back on at once.
    m_outputOn = true;
}

// On mains the charger holds the battery voltage up, so only a discharging battery reads low.
bool UpsModel::BatteryLow() const {
    return m_batteryLowHeld || (!m_mainsOn && m_charge <= kLowCharge);
}

std::string UpsModel::CurrentFlags() const {
    std::string flags = m_fixedFlags;
    flags[kMainsFailed] = m_mainsOn ? '0' : '1';
    flags[kBatteryLowFlag] = BatteryLow() ? '1' : '0';
    flags[kTestFlag] = m_testUntil ? '1' : '0';
    flags[kShutdownFlag] = m_shutdownActive ? '1' : '0';
    return flags;
}

double UpsModel::Jitter(double amplitude) {
    // A uniform value between minus and plus the amplitude, drawn from the seeded generator.
    return std::uniform_real_distribution<double>(-amplitude, amplitude)(m_random);
}

}  // namespace qv::sim
