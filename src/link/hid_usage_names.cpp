/*
 * Turns HID usages into readable names for logs: a usage on the Power Device or Battery System
 * page is looked up by its id in that page's table, anything else is printed as a number, and a
 * usage path becomes the names joined by dots. Only the two tables defined here are consulted, and
 * nothing is cached.
 */
#include "link/hid_usage_names.h"

#include <cstdio>

namespace qv {

namespace {

// One table entry: the usage id within its page and its name.
struct Name {
    // Ids are compared with the usage's low 16 bits, so they are stored as 16-bit values.
    uint16_t id;
    const char* name;
};

// Usage Tables for HID Power Devices 1.0, section 4.1: the Power Device page.
constexpr Name kPowerDeviceNames[] = {
    {0x01, "iName"},
    {0x02, "PresentStatus"},
    {0x03, "ChangedStatus"},
    {0x04, "UPS"},
    {0x05, "PowerSupply"},
    {0x10, "BatterySystem"},
    {0x11, "BatterySystemID"},
    {0x12, "Battery"},
    {0x13, "BatteryID"},
    {0x14, "Charger"},
    {0x15, "ChargerID"},
    {0x16, "PowerConverter"},
    {0x17, "PowerConverterID"},
    {0x18, "OutletSystem"},
    {0x19, "OutletSystemID"},
    {0x1A, "Input"},
    {0x1B, "InputID"},
    {0x1C, "Output"},
    {0x1D, "OutputID"},
    {0x1E, "Flow"},
    {0x1F, "FlowID"},
    {0x20, "Outlet"},
    {0x21, "OutletID"},
    {0x22, "Gang"},
    {0x23, "GangID"},
    {0x24, "PowerSummary"},
    {0x25, "PowerSummaryID"},
    {0x30, "Voltage"},
    {0x31, "Current"},
    {0x32, "Frequency"},
    {0x33, "ApparentPower"},
    {0x34, "ActivePower"},
    {0x35, "PercentLoad"},
    {0x36, "Temperature"},
    {0x37, "Humidity"},
    {0x38, "BadCount"},
    {0x40, "ConfigVoltage"},
    {0x41, "ConfigCurrent"},
    {0x42, "ConfigFrequency"},
    {0x43, "ConfigApparentPower"},
    {0x44, "ConfigActivePower"},
    {0x45, "ConfigPercentLoad"},
    {0x46, "ConfigTemperature"},
    {0x47, "ConfigHumidity"},
    {0x50, "SwitchOnControl"},
    {0x51, "SwitchOffControl"},
    {0x52, "ToggleControl"},
    {0x53, "LowVoltageTransfer"},
    {0x54, "HighVoltageTransfer"},
    {0x55, "DelayBeforeReboot"},
    {0x56, "DelayBeforeStartup"},
    {0x57, "DelayBeforeShutdown"},
    {0x58, "Test"},
    {0x59, "ModuleReset"},
    {0x5A, "AudibleAlarmControl"},
    {0x60, "Present"},
    {0x61, "Good"},
    {0x62, "InternalFailure"},
    {0x63, "VoltageOutOfRange"},
    {0x64, "FrequencyOutOfRange"},
    {0x65, "Overload"},
    {0x66, "OverCharged"},
    {0x67, "OverTemperature"},
    {0x68, "ShutdownRequested"},
    {0x69, "ShutdownImminent"},
    {0x6B, "SwitchOnOff"},
    {0x6C, "Switchable"},
    {0x6D, "Used"},
    {0x6E, "Boost"},
    {0x6F, "Buck"},
    {0x70, "Initialized"},
    {0x71, "Tested"},
    {0x72, "AwaitingPower"},
    {0x73, "CommunicationLost"},
    {0xFD, "iManufacturer"},
    {0xFE, "iProduct"},
    {0xFF, "iSerialNumber"},
};

// The same tables, section 4.2: the Battery System page.
constexpr Name kBatterySystemNames[] = {
    {0x01, "SMBBatteryMode"},
    {0x02, "SMBBatteryStatus"},
    {0x03, "SMBAlarmWarning"},
    {0x04, "SMBChargerMode"},
    {0x05, "SMBChargerStatus"},
    {0x06, "SMBChargerSpecInfo"},
    {0x07, "SMBSelectorState"},
    {0x08, "SMBSelectorPresets"},
    {0x09, "SMBSelectorInfo"},
    {0x18, "BatteryInsertion"},
    {0x1A, "OKToUse"},
    {0x1B, "BatterySupported"},
    {0x1D, "ChargingIndicator"},
    {0x28, "ManufacturerAccess"},
    {0x29, "RemainingCapacityLimit"},
    {0x2A, "RemainingTimeLimit"},
    {0x2B, "AtRate"},
    {0x2C, "CapacityMode"},
    {0x2D, "BroadcastToCharger"},
    {0x2E, "PrimaryBattery"},
    {0x2F, "ChargeController"},
    {0x40, "TerminateCharge"},
    {0x41, "TerminateDischarge"},
    {0x42, "BelowRemainingCapacityLimit"},
    {0x43, "RemainingTimeLimitExpired"},
    {0x44, "Charging"},
    {0x45, "Discharging"},
    {0x46, "FullyCharged"},
    {0x47, "FullyDischarged"},
    {0x48, "ConditioningFlag"},
    {0x49, "AtRateOK"},
    {0x4A, "SMBErrorCode"},
    {0x4B, "NeedReplacement"},
    {0x60, "AtRateTimeToFull"},
    {0x61, "AtRateTimeToEmpty"},
    {0x62, "AverageCurrent"},
    {0x63, "MaxError"},
    {0x64, "RelativeStateOfCharge"},
    {0x65, "AbsoluteStateOfCharge"},
    {0x66, "RemainingCapacity"},
    {0x67, "FullChargeCapacity"},
    {0x68, "RunTimeToEmpty"},
    {0x69, "AverageTimeToEmpty"},
    {0x6A, "AverageTimeToFull"},
    {0x6B, "CycleCount"},
    {0x80, "BattPackModelLevel"},
    {0x81, "InternalChargeController"},
    {0x82, "PrimaryBatterySupport"},
    {0x83, "DesignCapacity"},
    {0x84, "SpecificationInfo"},
    {0x85, "ManufacturerDate"},
    {0x86, "SerialNumber"},
    {0x87, "iManufacturerName"},
    {0x88, "iDeviceName"},
    {0x89, "iDeviceChemistry"},
    {0x8A, "ManufacturerData"},
    {0x8B, "Rechargeable"},
    {0x8C, "WarningCapacityLimit"},
    {0x8D, "CapacityGranularity1"},
    {0x8E, "CapacityGranularity2"},
    {0x8F, "iOEMInformation"},
    {0xC0, "InhibitCharge"},
    {0xC1, "EnablePolling"},
    {0xC2, "ResetToZero"},
    {0xD0, "ACPresent"},
    {0xD1, "BatteryPresent"},
    {0xD2, "PowerFail"},
    {0xD3, "AlarmInhibited"},
    {0xD4, "ThermistorUnderRange"},
    {0xD5, "ThermistorHot"},
    {0xD6, "ThermistorCold"},
    {0xD7, "ThermistorOverRange"},
    {0xD8, "VoltageOutOfRange"},
    {0xD9, "CurrentOutOfRange"},
    {0xDA, "CurrentNotRegulated"},
    {0xDB, "VoltageNotRegulated"},
    {0xDC, "MasterMode"},
};

// A linear search over a short constant table; the first entry with the id wins, and nullptr tells
// the caller to fall back to the number. The template takes the array size from the argument, so
// each table is walked whole without a separate count.
template <size_t N>
const char* Find(const Name (&names)[N], uint16_t id) {
    for (const Name& name : names) {
        if (name.id == id)
            return name.name;
    }
    return nullptr;
}

}  // namespace

// Builds the name on each call; a name found in a table is copied into the returned string.
std::string UsageName(HidUsage usage) {
    const char* name = nullptr;
    // The page picks the table and the low 16 bits of the usage give the id; a usage on any other
    // page skips both lookups.
    if (UsagePage(usage) == kPowerDevicePage) {
        // An id is looked up only in its own page's table: a Power Device usage with id 0xD0 finds
        // nothing here, since 0xD0 is listed only on the Battery System page, and so it is printed
        // as digits.
        name = Find(kPowerDeviceNames, static_cast<uint16_t>(usage));
    } else if (UsagePage(usage) == kBatterySystemPage) {
        name = Find(kBatterySystemNames, static_cast<uint16_t>(usage));
    }
    // A null name means either another page or an id missing from its table; both take the numeric
    // form.
    if (name)
        return name;
    // "%08x" zero-pads to at least eight lower-case digits, which with the terminator fit in the
    // 12 bytes.
    char code[12];
    std::snprintf(code, sizeof code, "%08x", usage);
    return code;
}

std::string UsagePathName(std::span<const HidUsage> path) {
    // An empty path gives an empty string.
    std::string text;
    for (HidUsage usage : path) {
        // The dot goes before every name but the first, so no dot leads or trails.
        if (!text.empty())
            text += '.';
        text += UsageName(usage);
    }
    return text;
}

}  // namespace qv
