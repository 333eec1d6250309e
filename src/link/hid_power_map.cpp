/*
 * Finds the descriptor field that carries each power quantity. kRows gives each quantity a name
 * and usage-path endings in priority order. The PowerDeviceMap constructor resolves each row once
 * into an input field and a feature field, and the Find methods then read that table without
 * searching again. The map holds pointers into descriptor.fields, so the descriptor must outlive
 * the map and its field vector must not change.
 */
#include "link/hid_power_map.h"

#include "link/hid_usage_names.h"

#include <algorithm>
#include <initializer_list>

namespace qv {

namespace {

constexpr HidUsage Pd(uint16_t id) {
    return MakeUsage(kPowerDevicePage, id);
}
constexpr HidUsage Bs(uint16_t id) {
    return MakeUsage(kBatterySystemPage, id);
}

constexpr HidUsage kPresentStatus = Pd(0x02);
constexpr HidUsage kBattery = Pd(0x12);
constexpr HidUsage kInput = Pd(0x1A);
constexpr HidUsage kOutput = Pd(0x1C);
constexpr HidUsage kPowerSummary = Pd(0x24);
constexpr HidUsage kVoltage = Pd(0x30);
constexpr HidUsage kFrequency = Pd(0x32);

// A path ending: the last usages of a field's path, outermost first.
using Ending = std::initializer_list<HidUsage>;

// Endings are tried in order, so an earlier, more specific ending wins over a looser one even when
// its field comes later in the descriptor.
struct Row {
    PowerQuantity quantity;
    const char* name;
    std::initializer_list<Ending> endings;
};

// A status bit is taken from the summary's PresentStatus first.
const Row kRows[] = {
    {PowerQuantity::ACPresent,
     "ACPresent",
     {{kPowerSummary, kPresentStatus, Bs(0xD0)}, {kPresentStatus, Bs(0xD0)}, {Bs(0xD0)}}},
    {PowerQuantity::Discharging,
     "Discharging",
     {{kPowerSummary, kPresentStatus, Bs(0x45)}, {kPresentStatus, Bs(0x45)}, {Bs(0x45)}}},
    {PowerQuantity::BelowRemainingCapacityLimit,
     "BelowRemainingCapacityLimit",
     {{kPowerSummary, kPresentStatus, Bs(0x42)}, {kPresentStatus, Bs(0x42)}, {Bs(0x42)}}},
    {PowerQuantity::ShutdownImminent,
     "ShutdownImminent",
     {{kPowerSummary, kPresentStatus, Pd(0x69)}, {kPresentStatus, Pd(0x69)}, {Pd(0x69)}}},
    {PowerQuantity::Boost,
     "Boost",
     {{kPowerSummary, kPresentStatus, Pd(0x6E)}, {kPresentStatus, Pd(0x6E)}, {Pd(0x6E)}}},
    {PowerQuantity::Buck,
     "Buck",
     {{kPowerSummary, kPresentStatus, Pd(0x6F)}, {kPresentStatus, Pd(0x6F)}, {Pd(0x6F)}}},
    {PowerQuantity::NeedReplacement,
     "NeedReplacement",
     {{kPowerSummary, kPresentStatus, Bs(0x4B)}, {kPresentStatus, Bs(0x4B)}, {Bs(0x4B)}}},
    {PowerQuantity::Overload,
     "Overload",
     {{kPowerSummary, kPresentStatus, Pd(0x65)}, {kPresentStatus, Pd(0x65)}, {Pd(0x65)}}},
    {PowerQuantity::InternalFailure,
     "InternalFailure",
     {{kPowerSummary, kPresentStatus, Pd(0x62)}, {kPresentStatus, Pd(0x62)}, {Pd(0x62)}}},
    {PowerQuantity::Test, "Test", {{kBattery, Pd(0x58)}, {Pd(0x58)}}},
    {PowerQuantity::AudibleAlarmControl,
     "AudibleAlarmControl",
     {{kPowerSummary, Pd(0x5A)}, {Pd(0x5A)}}},
    {PowerQuantity::InputVoltage, "InputVoltage", {{kInput, kVoltage}}},
    {PowerQuantity::OutputVoltage, "OutputVoltage", {{kOutput, kVoltage}}},
    {PowerQuantity::InputFrequency, "InputFrequency", {{kInput, kFrequency}}},
    {PowerQuantity::OutputFrequency, "OutputFrequency", {{kOutput, kFrequency}}},
    {PowerQuantity::PercentLoad, "PercentLoad", {{kPowerSummary, Pd(0x35)}, {Pd(0x35)}}},
    {PowerQuantity::BatteryVoltage,
     "BatteryVoltage",
     {{kBattery, kVoltage}, {kPowerSummary, kVoltage}}},
    {PowerQuantity::Temperature, "Temperature", {{kBattery, Pd(0x36)}, {Pd(0x36)}}},
    {PowerQuantity::RemainingCapacity,
     "RemainingCapacity",
     {{kPowerSummary, Bs(0x66)}, {kBattery, Bs(0x66)}, {Bs(0x66)}}},
    {PowerQuantity::RunTimeToEmpty,
     "RunTimeToEmpty",
     {{kPowerSummary, Bs(0x68)}, {kBattery, Bs(0x68)}, {Bs(0x68)}}},
    {PowerQuantity::RemainingCapacityLimit,
     "RemainingCapacityLimit",
     {{kPowerSummary, Bs(0x29)}, {Bs(0x29)}}},
    {PowerQuantity::FullChargeCapacity,
     "FullChargeCapacity",
     {{kPowerSummary, Bs(0x67)}, {Bs(0x67)}}},
    {PowerQuantity::CapacityMode, "CapacityMode", {{kPowerSummary, Bs(0x2C)}, {Bs(0x2C)}}},
    {PowerQuantity::DelayBeforeShutdown,
     "DelayBeforeShutdown",
     {{kPowerSummary, Pd(0x57)}, {kOutput, Pd(0x57)}, {Pd(0x57)}}},
    {PowerQuantity::DelayBeforeStartup,
     "DelayBeforeStartup",
     {{kPowerSummary, Pd(0x56)}, {kOutput, Pd(0x56)}, {Pd(0x56)}}},
};
static_assert(std::size(kRows) == kPowerQuantityCount, "one row for each quantity");

// Compares the ending with the last usages of the path: ending {PresentStatus, X} matches path
// {Application, PowerSummary, PresentStatus, X}. An ending longer than the path returns false
// before the iterator arithmetic could step before begin.
bool EndsWith(const std::vector<HidUsage>& path, Ending ending) {
    if (ending.size() > path.size())
        return false;
    return std::equal(ending.begin(), ending.end(), path.end() - static_cast<long>(ending.size()));
}

// Each ending is tried against every field before the next ending, and within one ending the first
// field in descriptor order wins. Only fields of the requested kind whose Variable() bit is set
// count, so array items are never mapped. Returns nullptr when no ending matches.
const HidField* FirstMatch(const HidDescriptor& descriptor, const Row& row, HidReportKind kind) {
    for (Ending ending : row.endings) {
        for (const HidField& field : descriptor.fields) {
            if (field.kind == kind && field.Variable() && EndsWith(field.path, ending))
                return &field;
        }
    }
    return nullptr;
}

// Linear search; the quantity must have a row, since a failed search would dereference the end
// iterator.
const Row& RowOf(PowerQuantity quantity) {
    return *std::find_if(std::begin(kRows), std::end(kRows),
                         [&](const Row& row) { return row.quantity == quantity; });
}

}  // namespace

std::string_view QuantityName(PowerQuantity quantity) {
    return RowOf(quantity).name;
}

PowerDeviceMap::PowerDeviceMap(const HidDescriptor& descriptor) {
    for (const Row& row : kRows) {
        // The slot is indexed by the quantity's numeric value.
        Pair& pair = m_fields[static_cast<size_t>(row.quantity)];
        pair.input = FirstMatch(descriptor, row, HidReportKind::Input);
        pair.feature = FirstMatch(descriptor, row, HidReportKind::Feature);
    }
}

const HidField* PowerDeviceMap::Find(PowerQuantity quantity, HidReportKind kind) const {
    const Pair& pair = m_fields[static_cast<size_t>(quantity)];
    // Output is never resolved by the constructor, so asking for it always gives nullptr.
    return kind == HidReportKind::Input     ? pair.input
           : kind == HidReportKind::Feature ? pair.feature
                                            : nullptr;
}

const HidField* PowerDeviceMap::Find(PowerQuantity quantity) const {
    const Pair& pair = m_fields[static_cast<size_t>(quantity)];
    // Prefers the feature field and falls back to the input field; gives nullptr when neither was
    // found.
    return pair.feature ? pair.feature : pair.input;
}

std::vector<uint8_t> PowerDeviceMap::FeatureReports() const {
    std::vector<uint8_t> ids;
    for (const Pair& pair : m_fields) {
        // Collects each distinct report id among the mapped feature fields. The linear find skips
        // repeats and the sort puts the ids in ascending order; the result is empty when no
        // feature field was mapped.
        if (pair.feature && std::find(ids.begin(), ids.end(), pair.feature->reportId) == ids.end())
            ids.push_back(pair.feature->reportId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace qv
