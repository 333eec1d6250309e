/*
 * Builds the Network UPS Tools variables and instant commands out of the last status reply and the
 * device description. A NutUpsFacts is made once per request: its constructor parses the status
 * reply, and the description is parsed only on first use. Each entry of kVariables holds a plain
 * function that takes those facts and gives the value as text, or nothing when the UPS does not
 * tell it. The lookups scan the fixed tables, comparing names without regard to case.
 */
#include "service/nut_server/nut_variables.h"

#include "link/status_report.h"
#include "shared/program_version.h"
#include "shared/status_snapshot.h"
#include "shared/text.h"

#include <array>
#include <charconv>
#include <system_error>

namespace qv {

namespace {

using Value = std::optional<std::string>;

// Positions in the status flags (the UPS protocol's eighth field).
constexpr size_t kUtilityFailure = 0;
// Each position is an index into the string StatusBits() returns; a flag is set only where that
// character is '1'.
constexpr size_t kBatteryLow = 1;
constexpr size_t kBypassOrAvr = 2;
constexpr size_t kUpsFailed = 3;
constexpr size_t kOnLineType = 4;  // "0": line-interactive, "1": on-line
constexpr size_t kTestInProgress = 5;
constexpr size_t kBeeperOn = 7;

// Precondition: facts.reading holds a value. Every caller here checks it before the first call.
bool Flag(const NutUpsFacts& facts, size_t position) {
    return facts.reading->StatusBits()[position] == '1';
}

// A reading of the status reply: the field as a decimal number, nothing when it is not one.
template <size_t field>
Value Reading(const NutUpsFacts& facts) {
    if (!facts.reading)
        return std::nullopt;
    // The template argument picks the field at compile time, so Reading<5> and Reading<0> are
    // separate functions that fit the table's plain function pointer.
    return DecimalNumber(facts.reading->fields[field]);
}

// The load; "000" is the reply of a UPS that measures none.
Value Load(const NutUpsFacts& facts) {
    // Checked on the raw text before conversion, so a UPS that sends "000" shows no ups.load at
    // all rather than a load of zero.
    if (!facts.reading || facts.reading->LoadPercent() == "000")
        return std::nullopt;
    return DecimalNumber(facts.reading->LoadPercent());
}

// A field of the description, "-" standing for none.
template <size_t field>
Value Described(const NutUpsFacts& facts) {
    const std::vector<std::string>& description = facts.Description();
    // A short description yields nothing, not an out-of-range read: with two fields, Described<2>
    // (ups.firmware) is empty. Described<0> and Described<1> each serve two variables, device.*
    // and ups.*.
    if (field >= description.size())
        return std::nullopt;
    const std::string& text = description[field];
    if (text.empty() || text == "-")
        return std::nullopt;
    return text;
}

// The argument must be a reference to a string_view with static storage, such as kDriverName; that
// makes each text its own function with the table's signature.
template <const std::string_view& text>
Value Fixed(const NutUpsFacts&) {
    return std::string(text);
}

// The type of the whole device, which is known once it has described itself.
Value DeviceType(const NutUpsFacts& facts) {
    // Gives "ups" as soon as the description has at least one field, whatever the fields say.
    if (facts.Description().empty())
        return std::nullopt;
    return std::string("ups");
}

Value Charge(const NutUpsFacts& facts) {
    // Both charge and runtime come from the view, not the status reply, so they can have a value
    // even when no reply has parsed.
    if (!facts.view.batteryCharge)
        return std::nullopt;
    return std::to_string(*facts.view.batteryCharge);
}

Value Runtime(const NutUpsFacts& facts) {
    if (!facts.view.runtimeSeconds)
        return std::nullopt;
    return std::to_string(*facts.view.runtimeSeconds);
}

Value Alarm(const NutUpsFacts& facts) {
    // Only a failure is reported; with no failure flag the variable has no value, rather than an
    // empty text.
    if (!facts.reading || !Flag(facts, kUpsFailed))
        return std::nullopt;
    return std::string("UPS failed");
}

Value Beeper(const NutUpsFacts& facts) {
    if (!facts.reading)
        return std::nullopt;
    return std::string(Flag(facts, kBeeperOn) ? "enabled" : "disabled");
}

Value UpsType(const NutUpsFacts& facts) {
    if (!facts.reading)
        return std::nullopt;
    return std::string(Flag(facts, kOnLineType) ? "online" : "line-interactive");
}

// Seconds until the countdown ends, while one runs.
Value ShutdownTimer(const NutUpsFacts& facts) {
    // Zero or negative ticks mean no countdown, so the variable disappears instead of showing 0.
    if (facts.view.countdownTicks <= 0)
        return std::nullopt;
    return std::to_string(CountdownSeconds(facts.view.countdownTicks));
}

constexpr std::string_view kDriverName = "QVManager";

// The entries stay in the order of their names so that a listing comes out sorted; the search
// below does not depend on it. The bool marks a number, else text.
constexpr std::array kVariables = {
    NutVariable{"battery.charge", "Battery charge (percent)", true, Charge},
    NutVariable{"battery.runtime", "Battery runtime left (seconds)", true, Runtime},
    NutVariable{"battery.voltage", "Battery voltage (V)", true, Reading<5>},
    NutVariable{"device.mfr", "Manufacturer of the device", false, Described<0>},
    NutVariable{"device.model", "Model of the device", false, Described<1>},
    NutVariable{"device.type", "Kind of device", false, DeviceType},
    NutVariable{"driver.name", "Program that reads the UPS", false, Fixed<kDriverName>},
    NutVariable{"driver.version", "Version of that program", false, Fixed<kProgramVersion>},
    NutVariable{"input.frequency", "Input frequency (Hz)", true, Reading<4>},
    NutVariable{"input.voltage", "Input voltage (V)", true, Reading<0>},
    NutVariable{"input.voltage.fault", "Input voltage at the last fault (V)", true, Reading<1>},
    NutVariable{"output.voltage", "Output voltage (V)", true, Reading<2>},
    NutVariable{"ups.alarm", "Alarms the UPS reports", false, Alarm},
    NutVariable{"ups.beeper.status", "Whether the beeper sounds", false, Beeper},
    NutVariable{"ups.firmware", "Firmware of the UPS", false, Described<2>},
    NutVariable{"ups.load", "Load on the UPS (percent)", true, Load},
    NutVariable{"ups.mfr", "Manufacturer of the UPS", false, Described<0>},
    NutVariable{"ups.model", "Model of the UPS", false, Described<1>},
    NutVariable{"ups.status", "Status of the UPS", false, NutStatusWords},
    NutVariable{"ups.temperature", "Temperature of the UPS (degrees C)", true, Reading<6>},
    NutVariable{"ups.timer.shutdown", "Seconds until this computer shuts down", true,
                ShutdownTimer},
    NutVariable{"ups.type", "Kind of UPS", false, UpsType},
};

// SendToUps entries name the command text the UPS gets; shutdown.stop has none, since it acts on
// the service's own countdown.
constexpr std::array kInstantCommands = {
    NutInstantCommand{"beeper.toggle", "Switch the beeper on or off", NutCommandAction::SendToUps,
                      kBeeperToggleCommand},
    NutInstantCommand{
        "shutdown.stop", "Stop the shutdown countdown", NutCommandAction::StopShutdown, {}},
    NutInstantCommand{"test.battery.start.deep", "Test the battery until it is low",
                      NutCommandAction::SendToUps, kDeepTestCommand},
    NutInstantCommand{"test.battery.start.quick", "Test the battery for a few seconds",
                      NutCommandAction::SendToUps, kTestCommand},
    NutInstantCommand{"test.battery.stop", "Stop a battery test", NutCommandAction::SendToUps,
                      kCancelTestCommand},
};

// A decimal field as a number.
std::optional<double> Volts(std::string_view field) {
    // Both steps must succeed: a field that DecimalNumber rejects, or that does not convert to a
    // double, gives nothing.
    auto number = DecimalNumber(field);
    double volts = 0;
    if (!number ||
        std::from_chars(number->data(), number->data() + number->size(), volts).ec != std::errc())
        return std::nullopt;
    return volts;
}

// Whether the output is above the input: a line-interactive UPS whose regulation is on boosts
// a low input and trims a high one.
std::optional<bool> Boosting(const UpsReading& reading) {
    auto input = Volts(reading.InputVoltage());
    auto output = Volts(reading.OutputVoltage());
    // Equal voltages give nothing, so a line-interactive UPS with the flag set but no difference
    // adds neither BOOST nor TRIM. Example: input 198, output 220 gives true (BOOST); input 245,
    // output 230 gives false (TRIM).
    if (!input || !output || *input == *output)
        return std::nullopt;
    return *output > *input;
}

}  // namespace

// `view` is kept as a reference, so the NutUpsView must outlive these facts.
NutUpsFacts::NutUpsFacts(const NutUpsView& upsView)
    : reading(ParseStatus(upsView.lastReply)), view(upsView) {}

const std::vector<std::string>& NutUpsFacts::Description() const {
    // Parsed on first call and cached in the mutable member; later calls on the same facts return
    // the same vector.
    if (!m_description)
        m_description = DescriptionFields(view.infoText);
    return *m_description;
}

std::optional<std::string> NutStatusWords(const NutUpsFacts& facts) {
    if (!facts.reading)
        return std::nullopt;
    std::string words;
    auto add = [&](std::string_view word) {
        if (!words.empty())
            words.push_back(' ');
        words.append(word);
    };
    // Words are appended in a fixed order, each after a space. Example: clients due, utility
    // failure, battery low give "FSD OB LB".
    if (facts.view.clientsShutdownDue)
        add("FSD");
    add(Flag(facts, kUtilityFailure) ? "OB" : "OL");
    if (Flag(facts, kBatteryLow))
        add("LB");
    if (Flag(facts, kBypassOrAvr)) {
        // The on-line flag chooses the meaning of the same bypass bit: BYPASS on an on-line UPS,
        // else BOOST or TRIM by the measured voltages.
        if (Flag(facts, kOnLineType)) {
            add("BYPASS");
        } else if (auto boosting = Boosting(*facts.reading)) {
            add(*boosting ? "BOOST" : "TRIM");
        }
    }
    if (Flag(facts, kTestInProgress))
        add("CAL");
    if (Flag(facts, kUpsFailed))
        add("ALARM");
    return words;
}

std::span<const NutVariable> NutVariables() {
    return kVariables;
}

// Returns a pointer into the static table, valid for the whole run. Example: "UPS.LOAD" finds
// ups.load.
const NutVariable* FindNutVariable(std::string_view name) {
    for (const NutVariable& variable : kVariables) {
        if (IEquals(variable.name, name))
            return &variable;
    }
    return nullptr;
}

std::span<const NutInstantCommand> NutInstantCommands() {
    return kInstantCommands;
}

// Case-insensitive like FindNutVariable; an unknown name gives nullptr.
const NutInstantCommand* FindNutInstantCommand(std::string_view name) {
    for (const NutInstantCommand& command : kInstantCommands) {
        if (IEquals(command.name, name))
            return &command;
    }
    return nullptr;
}

}  // namespace qv
