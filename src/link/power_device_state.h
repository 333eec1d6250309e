#pragma once

#include "link/hid_descriptor.h"
#include "link/hid_power_map.h"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace qv {

// Test results and commands of the Test usage (Usage Tables for HID Power Devices, 4.1).
inline constexpr int kTestQuick = 1;
inline constexpr int kTestDeep = 2;
inline constexpr int kTestAbort = 3;
inline constexpr int kTestInProgress = 5;
// AudibleAlarmControl: 1 disabled, 2 enabled, 3 muted.
inline constexpr int kBeeperDisabled = 1;
inline constexpr int kBeeperEnabled = 2;

// What a HID Power Device UPS has said, value by value, and the status reply of the text
// protocol that it amounts to, so that everything after the link reads it like any UPS.
class PowerDeviceState {
  public:
    // The descriptor with its vendor's fixes already applied.
    explicit PowerDeviceState(HidDescriptor descriptor);
    PowerDeviceState(const PowerDeviceState&) = delete;
    PowerDeviceState& operator=(const PowerDeviceState&) = delete;

    const HidDescriptor& Descriptor() const { return m_descriptor; }
    const PowerDeviceMap& Map() const { return m_map; }

    // Takes the values of one report: its id byte (0 when the device numbers none), then its
    // data. Returns whether any value this state keeps changed.
    bool TakeReport(HidReportKind kind, std::span<const uint8_t> report);

    // A quantity in SI units (a status bit as 0 or 1); nothing until a report gave it.
    std::optional<double> Value(PowerQuantity quantity) const;

    // The eight status characters, position 0 first (utility failure, battery low, AVR, UPS
    // failed, "0" for line-interactive, test, shutdown active, beeper).
    std::string StatusBits() const;
    // The status reply with its "(" and without carriage return: input, input again (no
    // separate fault voltage), output voltage, load, frequency, battery voltage, temperature,
    // the status characters. A reading the UPS does not give is "--.-", a missing load "000".
    std::string StatusReply() const;

    // Battery charge in percent, runtime left in seconds: when the UPS gives them.
    std::optional<int> ChargePercent() const;
    std::optional<int> RuntimeSeconds() const;

  private:
    bool Set(PowerQuantity quantity) const;
    bool OnBattery() const;
    bool BatteryLow() const;

    HidDescriptor m_descriptor;
    PowerDeviceMap m_map;
    std::array<std::optional<double>, kPowerQuantityCount> m_values{};
};

}  // namespace qv
