#include "link/power_device_fixes.h"

#include "link/hid_field_value.h"
#include "link/hid_usage_names.h"

#include <optional>

namespace qv {

namespace {

enum class Fix {
    // A volt or hertz value whose declared unit exponent is 1 or -1 holds tenths: the device
    // counts the exponent as if volts were the unit's base, and some write the sign wrong.
    TenthsOfVoltsAndHertz,
    // RunTimeToEmpty counts minutes, not seconds.
    RuntimeInMinutes,
};

struct VendorFix {
    uint16_t vendorId;
    std::optional<uint16_t> productId;  // none: every product of the vendor
    Fix fix;
    const char* device;
};

// Facts from the public issue tracker of Network UPS Tools (NUT).
const VendorFix kVendorFixes[] = {
    // Tripp Lite declares exponent 1 on its voltages and frequencies: an input of 121.4 V
    // arrives as 1214, which the exponent makes 0.001214 V (NUT issue 414 shows it as 0).
    {0x09AE, std::nullopt, Fix::TenthsOfVoltsAndHertz, "Tripp Lite"},
    // Liebert PSI5 and GXT units do the same with 1 and -1: 121.2 V line voltage read as
    // 0.001212, 13.9 V battery as 1.39e-06 (NUT issue 2370).
    {0x10AF, std::nullopt, Fix::TenthsOfVoltsAndHertz, "Liebert"},
    // EcoFlow River 3 Plus gives its runtime in minutes (NUT pull request 2837).
    {0x3746, 0xFFFF, Fix::RuntimeInMinutes, "EcoFlow River 3 Plus"},
};

constexpr HidUsage kRunTimeToEmpty = MakeUsage(kBatterySystemPage, 0x68);

// Returns how many fields changed.
int Apply(Fix fix, HidDescriptor& descriptor) {
    int changed = 0;
    for (HidField& field : descriptor.fields) {
        std::string symbol = UnitSymbol(field.unit);
        switch (fix) {
            case Fix::TenthsOfVoltsAndHertz:
                if ((symbol == "V" || symbol == "Hz") &&
                    (field.unitExponent == 1 || field.unitExponent == -1)) {
                    field.unitExponent = static_cast<int8_t>(-1 - SiExponentOffset(field.unit));
                    ++changed;
                }
                break;
            case Fix::RuntimeInMinutes:
                if (field.Usage() == kRunTimeToEmpty) {
                    bool ranged = field.physicalMin != field.physicalMax;
                    field.physicalMin = 60 * (ranged ? field.physicalMin : field.logicalMin);
                    field.physicalMax = 60 * (ranged ? field.physicalMax : field.logicalMax);
                    field.unit = 0x1001;  // seconds
                    field.unitExponent = 0;
                    ++changed;
                }
                break;
        }
    }
    return changed;
}

const char* Describe(Fix fix) {
    switch (fix) {
        case Fix::TenthsOfVoltsAndHertz:
            return "voltages and frequencies read as tenths";
        case Fix::RuntimeInMinutes:
            return "runtime read as minutes";
    }
    return "";
}

}  // namespace

std::vector<std::string> ApplyVendorFixes(uint16_t vendorId, uint16_t productId,
                                          HidDescriptor& descriptor) {
    std::vector<std::string> applied;
    for (const VendorFix& entry : kVendorFixes) {
        if (entry.vendorId != vendorId || (entry.productId && *entry.productId != productId))
            continue;
        int changed = Apply(entry.fix, descriptor);
        if (changed > 0) {
            applied.push_back(std::string(entry.device) + ": " + Describe(entry.fix) + " (" +
                              std::to_string(changed) + " fields)");
        }
    }
    return applied;
}

}  // namespace qv
