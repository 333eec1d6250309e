/*
 * Translates a text command of the protocol into the feature writes a HID Power Device needs,
 * checking that each written quantity exists as a feature on this device. PlanPowerCommand
 * recognises the fixed commands and hands "S" commands to Shutdown, which parses its minutes with
 * Minutes; every plan passes through Needs, which turns a missing feature into an error with no
 * writes.
 */
#include "link/power_device_commands.h"

#include <optional>

namespace qv {

namespace {

constexpr double kSecondsPerMinute = 60;

// Minutes as the protocol writes them: digits with an optional decimal point (".5", "03").
std::optional<double> Minutes(std::string_view text) {
    // Rejected: empty text, more than 8 characters, any sign or other character, two points, or a
    // lone point; so ".5" gives 0.5 and "03" gives 3.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != text.npos ||
        text.find('.') != text.rfind('.') || text == ".")
        return std::nullopt;
    size_t point = text.find('.');
    double whole = 0;
    for (char c : text.substr(0, point))
        whole = whole * 10 + (c - '0');
    double fraction = 0;
    if (point != text.npos) {
        double scale = 0.1;
        for (char c : text.substr(point + 1)) {
            fraction += (c - '0') * scale;
            scale /= 10;
        }
    }
    return whole + fraction;
}

PowerCommandPlan Needs(const PowerDeviceState& state, const PowerCommandPlan& plan) {
    for (const PowerWrite& write : plan.writes) {
        if (!state.Map().Find(write.target, HidReportKind::Feature)) {
            return {
                {}, "this UPS has no " + std::string(QuantityName(write.target)) + " feature", {}};
        }
    }
    return plan;
}

PowerCommandPlan Shutdown(std::string_view arguments, const PowerDeviceState& state) {
    // "S.5R2" gives off 0.5 and on 2 minutes: DelayBeforeStartup gets (0.5 + 2) * 60 = 150 seconds
    // and DelayBeforeShutdown 30, in that order.
    size_t r = arguments.find('R');
    auto off = Minutes(arguments.substr(0, r));
    std::optional<double> on;
    if (r != arguments.npos)
        on = Minutes(arguments.substr(r + 1));
    if (!off || (r != arguments.npos && !on))
        return {{}, "\"S" + std::string(arguments) + "\" is no shutdown command", {}};
    PowerCommandPlan plan;
    if (on && !state.Map().Find(PowerQuantity::DelayBeforeStartup, HidReportKind::Feature)) {
        plan.warning = "this UPS has no DelayBeforeStartup feature: it will not switch itself on";
        on.reset();
    }
    if (on) {
        plan.writes.push_back({PowerQuantity::DelayBeforeStartup, PowerWrite::Kind::Seconds,
                               (*off + *on) * kSecondsPerMinute});
    }
    plan.writes.push_back(
        {PowerQuantity::DelayBeforeShutdown, PowerWrite::Kind::Seconds, *off * kSecondsPerMinute});
    PowerCommandPlan checked = Needs(state, plan);
    // The warning is kept only with a plan that goes ahead; an error plan carries the error alone.
    checked.warning = checked.error.empty() ? plan.warning : "";
    return checked;
}

}  // namespace

PowerCommandPlan PlanPowerCommand(std::string_view command, const PowerDeviceState& state) {
    if (!command.empty() && command.back() == '\r')
        command.remove_suffix(1);
    auto logical = [&](PowerQuantity target, int value) {
        return Needs(state, {{{target, PowerWrite::Kind::Logical, double(value)}}, {}, {}});
    };
    if (command == "T")
        return logical(PowerQuantity::Test, kTestQuick);
    if (command == "TL")
        return logical(PowerQuantity::Test, kTestDeep);
    if (command == "CT")
        return logical(PowerQuantity::Test, kTestAbort);
    if (command == "C")
        return logical(PowerQuantity::DelayBeforeShutdown, -1);
    if (command == "Q") {
        // Any value other than enabled switches the beeper to enabled.
        bool enabled = state.Value(PowerQuantity::AudibleAlarmControl) == kBeeperEnabled;
        return logical(PowerQuantity::AudibleAlarmControl,
                       enabled ? kBeeperDisabled : kBeeperEnabled);
    }
    // A lone "S" has no minutes and falls through to the error below.
    if (command.size() > 1 && command.front() == 'S')
        return Shutdown(command.substr(1), state);
    return {{}, "\"" + std::string(command) + "\" has no meaning for a HID Power Device UPS", {}};
}

}  // namespace qv
