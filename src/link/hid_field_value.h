#pragma once

#include "link/hid_descriptor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv {

// The power of ten that brings a value in a HID unit's own system to SI: the SI Linear system
// counts length in centimetres and mass in grams (HID 1.11, 6.2.2.7), so a volt is 10^7 of its
// units and a device that reports volts declares the exponent 7.
int SiExponentOffset(uint32_t unit);

// The unit's symbol in SI ("V", "A", "Hz", "s", "K", "W"); empty for no unit; the code in
// hexadecimal for one that has no symbol here.
std::string UnitSymbol(uint32_t unit);

// The field's logical value in a report's data (the bytes after the id byte); signed when the
// logical minimum is negative. Nothing when the data is too short or the field is wider than
// 32 bits (a buffer, not a number).
std::optional<int64_t> ReadLogical(const HidField& field, std::span<const uint8_t> data);

// Writes a logical value into the field's bits, leaving the other bits alone; false when the
// data is too short or the field too wide.
bool WriteLogical(const HidField& field, int64_t logical, std::span<uint8_t> data);

// The logical value in SI units: mapped onto the physical range when the device gives one, then
// scaled by the unit exponent and the unit system.
double FieldValue(const HidField& field, int64_t logical);

// The logical value that stands for `value` (in SI units), inside the logical range; `clamped`
// tells whether the range cut it.
int64_t LogicalFor(const HidField& field, double value, bool& clamped);

}  // namespace qv
