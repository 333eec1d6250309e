/*
 * Parses a "Port" setting into a HID device choice and matches devices against it. "USB" in any
 * case selects any device, a hidraw path selects that node, and "hid:" with two four-digit hex ids
 * selects by vendor and product.
 */
#include "link/hid_port.h"

#include "shared/text.h"

#include <charconv>

namespace qv {

namespace {

constexpr std::string_view kHidrawPrefix = "/dev/hidraw";
constexpr std::string_view kIdsPrefix = "hid:";

std::optional<uint16_t> HexId(std::string_view text) {
    uint16_t value = 0;
    // Exactly four digits, read in base 16 with nothing left over, so the value always fits 16
    // bits.
    if (text.size() != 4)
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

bool HidPortChoice::Accepts(const HidDeviceInfo& device) const {
    switch (kind) {
        case Kind::Any:
            return true;
        case Kind::Path:
            return device.path == path;
        case Kind::Ids:
            return device.vendorId == vendorId && device.productId == productId;
    }
    return false;
}

std::optional<HidPortChoice> ParseHidPort(const std::string& port) {
    if (IEquals(port, "USB"))
        return HidPortChoice{};
    std::string_view text = port;
    // At least one character must follow the prefix, and all must be decimal digits; unlike "USB"
    // and "hid:", this prefix is compared case-sensitively.
    if (text.size() > kHidrawPrefix.size() &&
        text.substr(0, kHidrawPrefix.size()) == kHidrawPrefix &&
        text.find_first_not_of("0123456789", kHidrawPrefix.size()) == std::string_view::npos)
        return HidPortChoice{HidPortChoice::Kind::Path, port, 0, 0};
    // "hid:" followed by VVVV, a colon and PPPP is 13 characters, e.g. "hid:1234:abcd", with the
    // colon at index 8.
    if (text.size() == kIdsPrefix.size() + 9 &&
        IEquals(text.substr(0, kIdsPrefix.size()), kIdsPrefix) &&
        text[kIdsPrefix.size() + 4] == ':') {
        auto vendor = HexId(text.substr(kIdsPrefix.size(), 4));
        auto product = HexId(text.substr(kIdsPrefix.size() + 5, 4));
        if (vendor && product)
            return HidPortChoice{HidPortChoice::Kind::Ids, {}, *vendor, *product};
    }
    return std::nullopt;
}

}  // namespace qv
