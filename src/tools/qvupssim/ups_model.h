#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace qv::sim {

// Simulated time since the simulator started: real time multiplied by --speed, so every delay
// of the simulated UPS shrinks by that factor.
using ModelTime = std::chrono::milliseconds;

// One set of readings, as a status reply reports them.
struct UpsReadings {
    double inputVoltage = 0;
    double faultVoltage = 0;
    double outputVoltage = 0;
    int loadPercent = 0;
    double frequency = 0;
    double batteryVoltage = 0;
    double temperature = 0;
    std::string flags;
};

// Length of the battery test that "T" starts.
inline constexpr ModelTime kTestLength = std::chrono::seconds(10);
// Time on battery from full charge to battery low.
inline constexpr ModelTime kDrainToLow = std::chrono::minutes(5);
// Time on mains from empty to full charge.
inline constexpr ModelTime kFullRecharge = std::chrono::minutes(30);
// Charge (0 = empty, 1 = full) at or below which a discharging battery reads low.
inline constexpr double kLowCharge = 0.25;

// Whether `flags` is eight characters, each "0" or "1".
bool IsFlagsText(std::string_view flags);

// A line-interactive UPS: mains, battery charge, test, shutdown and output state, and the
// readings they give. No I/O: every call says what time it is, and time only moves forward.
class UpsModel {
  public:
    explicit UpsModel(std::uint32_t seed = 1);

    // Reacts to a command received from the computer, carriage return included: "T\r" starts
    // the battery test, "C\r" cancels a shutdown, "S" mm ["R" nnnn] "\r" switches the output off
    // after mm minutes and, with "R", on again nnnn minutes later. Anything else changes nothing.
    void Apply(std::string_view command, ModelTime now);

    void SetMains(bool on, ModelTime now);
    // Low: the battery reads low until told otherwise. Normal: a fresh, fully charged battery.
    void SetBatteryLow(bool low, ModelTime now);
    // Brings the state to what the eight status characters say: mains, battery low, test (held
    // until cleared) and shutdown active follow them, the other positions are kept as given.
    // False, and nothing changes, unless IsFlagsText(flags).
    bool SetFlags(std::string_view flags, ModelTime now);

    // The readings at `now`; voltages and frequency jitter a little from one call to the next.
    UpsReadings Read(ModelTime now);
    std::string Flags(ModelTime now);

    bool MainsOn() const { return m_mainsOn; }
    bool OutputOn() const { return m_outputOn; }
    double Charge() const { return m_charge; }

  private:
    void Advance(ModelTime now);
    void ChargeUntil(ModelTime time);
    void StartShutdown(ModelTime offDelay, std::optional<ModelTime> onDelay, ModelTime now);
    void CancelShutdown();
    bool BatteryLow() const;
    std::string CurrentFlags() const;
    double Jitter(double amplitude);

    ModelTime m_now{0};
    bool m_mainsOn = true;
    bool m_outputOn = true;
    bool m_shutdownActive = false;
    bool m_batteryLowHeld = false;
    double m_charge = 1.0;
    std::optional<ModelTime> m_testUntil;
    std::optional<ModelTime> m_outputOffAt;
    std::optional<ModelTime> m_outputOnAt;
    // Positions that no simulated state drives: AVR, UPS failed, UPS type (line-interactive)
    // and the unused last one, which this UPS always reports as "1".
    std::string m_fixedFlags = "00000001";
    std::mt19937 m_random;
};

}  // namespace qv::sim
