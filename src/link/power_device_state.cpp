/*
 * Keeps the latest SI value of each mapped power quantity and derives the text-protocol status
 * reply from them. TakeReport decodes every quantity whose field lies in the given report and
 * stores it. A quantity stays empty until some report has carried it and keeps its last value
 * afterward. The status reply, status bits, charge and runtime are all computed from these stored
 * values alone.
 */
#include "link/power_device_state.h"

#include "link/hid_field_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr double kZeroCelsius = 273.15;
// CapacityMode 2: RemainingCapacity counts percent; other modes count mAh or mWh.
constexpr int kCapacityInPercent = 2;

// Missing, not finite, or of magnitude 1e6 or more gives "--.-"; 230.04 with "%.1f" gives "230.0".
// The bound also keeps the text within its 32 bytes.
std::string Decimal(std::optional<double> value, const char* format) {
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 1e6)
        return "--.-";
    char text[32];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

}  // namespace

PowerDeviceState::PowerDeviceState(HidDescriptor descriptor)
    : m_descriptor(std::move(descriptor)), m_map(m_descriptor) {}

bool PowerDeviceState::TakeReport(HidReportKind kind, std::span<const uint8_t> report) {
    if (report.empty())
        return false;
    uint8_t reportId = report[0];
    auto data = report.subspan(1);
    bool changed = false;
    for (size_t i = 0; i < kPowerQuantityCount; ++i) {
        const HidField* field = m_map.Find(static_cast<PowerQuantity>(i), kind);
        if (!field || field->reportId != reportId)
            continue;
        auto logical = ReadLogical(*field, data);
        // A field that does not fit the data is skipped and keeps its old value.
        if (!logical)
            continue;
        double value = FieldValue(*field, *logical);
        // Kelvin is kept as Celsius: 298.15 K is stored as 25.0.
        if (UnitSymbol(field->unit) == "K")
            value -= kZeroCelsius;
        // The first value a quantity gets also counts as a change.
        changed = changed || m_values[i] != value;
        m_values[i] = value;
    }
    return changed;
}

std::optional<double> PowerDeviceState::Value(PowerQuantity quantity) const {
    return m_values[static_cast<size_t>(quantity)];
}

bool PowerDeviceState::Set(PowerQuantity quantity) const {
    auto value = Value(quantity);
    return value && *value != 0;
}

bool PowerDeviceState::OnBattery() const {
    // ACPresent decides when the UPS gives it; Discharging is the fallback.
    if (auto present = Value(PowerQuantity::ACPresent))
        return *present == 0;
    return Set(PowerQuantity::Discharging);
}

bool PowerDeviceState::BatteryLow() const {
    // When either bit is mapped, those bits alone decide.
    if (m_map.Find(PowerQuantity::BelowRemainingCapacityLimit) ||
        m_map.Find(PowerQuantity::ShutdownImminent)) {
        return Set(PowerQuantity::BelowRemainingCapacityLimit) ||
               Set(PowerQuantity::ShutdownImminent);
    }
    // A UPS without either bit: the charge against its own limit, while on battery.
    auto charge = ChargePercent();
    auto limit = Value(PowerQuantity::RemainingCapacityLimit);
    // A charge of 18 against a limit of 20 while on battery is low.
    return OnBattery() && charge && limit && *charge <= *limit;
}

std::string PowerDeviceState::StatusBits() const {
    std::string bits(8, '0');
    auto set = [&](size_t position, bool on) { bits[position] = on ? '1' : '0'; };
    set(0, OnBattery());
    set(1, BatteryLow());
    set(2, Set(PowerQuantity::Boost) || Set(PowerQuantity::Buck));
    set(3, Set(PowerQuantity::NeedReplacement) || Set(PowerQuantity::Overload) ||
               Set(PowerQuantity::InternalFailure));
    // Position 4 stays "0": nothing in the class tells a line-interactive UPS from an on-line.
    set(5, Value(PowerQuantity::Test) == kTestInProgress);
    // The shutdown delay counts down while a shutdown is pending; -1 (or all ones) is none.
    auto delay = Value(PowerQuantity::DelayBeforeShutdown);
    const HidField* delayField = m_map.Find(PowerQuantity::DelayBeforeShutdown);
    // For a 16-bit delay, a raw 65535 means no shutdown. The bitSize check keeps the shift below
    // 64.
    bool allOnes = delayField && delayField->bitSize < 64 &&
                   delay == FieldValue(*delayField, (int64_t{1} << delayField->bitSize) - 1);
    set(6, delay && *delay > 0 && !allOnes);
    set(7, Value(PowerQuantity::AudibleAlarmControl) == kBeeperEnabled);
    return bits;
}

std::string PowerDeviceState::StatusReply() const {
    auto input = Decimal(Value(PowerQuantity::InputVoltage), "%.1f");
    auto frequency = Value(PowerQuantity::InputFrequency);
    if (!frequency)
        frequency = Value(PowerQuantity::OutputFrequency);
    auto battery = Value(PowerQuantity::BatteryVoltage);
    std::string load = "000";
    if (auto percent = Value(PowerQuantity::PercentLoad)) {
        char text[8];
        std::snprintf(text, sizeof text, "%03d",
                      static_cast<int>(std::clamp(std::round(*percent), 0.0, 999.0)));
        load = text;
    }
    // A battery under 10 V keeps two decimals: 2.27 stays "2.27", while 13.6 gives "13.6".
    return "(" + input + " " + input + " " + Decimal(Value(PowerQuantity::OutputVoltage), "%.1f") +
           " " + load + " " + Decimal(frequency, "%.1f") + " " +
           Decimal(battery, battery && *battery < 10 ? "%.2f" : "%.1f") + " " +
           Decimal(Value(PowerQuantity::Temperature), "%.1f") + " " + StatusBits();
}

std::optional<int> PowerDeviceState::ChargePercent() const {
    auto remaining = Value(PowerQuantity::RemainingCapacity);
    if (!remaining)
        return std::nullopt;
    double percent = *remaining;
    auto mode = Value(PowerQuantity::CapacityMode);
    auto full = Value(PowerQuantity::FullChargeCapacity);
    // In mAh or mWh, 1800 of 7200 gives 25. Without a known mode or full capacity, `remaining` is
    // taken as percent.
    if (mode && *mode != kCapacityInPercent && full && *full > 0)
        percent = 100 * *remaining / *full;
    return static_cast<int>(std::clamp(std::round(percent), 0.0, 100.0));
}

std::optional<int> PowerDeviceState::RuntimeSeconds() const {
    auto runtime = Value(PowerQuantity::RunTimeToEmpty);
    // Negative or above 1e9 counts as not given, which also keeps the int conversion in range.
    if (!runtime || *runtime < 0 || *runtime > 1e9)
        return std::nullopt;
    return static_cast<int>(std::round(*runtime));
}

}  // namespace qv
