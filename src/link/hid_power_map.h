#pragma once

#include "link/hid_descriptor.h"

#include <array>
#include <string_view>
#include <vector>

namespace qv {

// What the system reads from, and writes to, a HID Power Device UPS.
enum class PowerQuantity : uint8_t {
    ACPresent,
    Discharging,
    BelowRemainingCapacityLimit,
    ShutdownImminent,
    Boost,
    Buck,
    NeedReplacement,
    Overload,
    InternalFailure,
    Test,
    AudibleAlarmControl,
    InputVoltage,
    OutputVoltage,
    InputFrequency,
    OutputFrequency,
    PercentLoad,
    BatteryVoltage,
    Temperature,
    RemainingCapacity,
    RunTimeToEmpty,
    RemainingCapacityLimit,
    FullChargeCapacity,
    CapacityMode,
    DelayBeforeShutdown,
    DelayBeforeStartup,
};
inline constexpr size_t kPowerQuantityCount = 25;

std::string_view QuantityName(PowerQuantity quantity);

// Which field carries each quantity, once as an input and once as a feature. Devices put the
// same usage in several collections (a status in PowerSummary and again in Battery, the battery
// voltage in PowerSummary or in Battery, the input voltage in Input or PowerSummary.Input); a
// table of path endings in order of preference picks one.
class PowerDeviceMap {
  public:
    explicit PowerDeviceMap(const HidDescriptor& descriptor);

    // Null when the descriptor has no such field of that kind.
    const HidField* Find(PowerQuantity quantity, HidReportKind kind) const;
    // The field of either kind, the feature first (it can also be written).
    const HidField* Find(PowerQuantity quantity) const;
    // The feature reports that hold a quantity, ascending: read on every poll.
    std::vector<uint8_t> FeatureReports() const;

  private:
    struct Pair {
        const HidField* input = nullptr;
        const HidField* feature = nullptr;
    };
    std::array<Pair, kPowerQuantityCount> m_fields{};
};

}  // namespace qv
