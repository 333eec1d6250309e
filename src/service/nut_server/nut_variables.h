#pragma once

#include "link/ups_protocol.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// What the service knows of its UPS at the moment of a request, as the variables are made
// from it.
struct NutUpsView {
    std::string_view lastReply;  // the last status reply, without its "("
    std::string_view infoText;   // the description as the service keeps it
    std::optional<int> batteryCharge;
    std::optional<int> runtimeSeconds;
    int countdownTicks = 0;
    // Network clients are due to shut down: the moment "TIMEOUT" answers "200 SHUTDOWN".
    bool clientsShutdownDue = false;
};

// The facts behind the variables, parsed once per request; the description only when a
// variable asks for it.
struct NutUpsFacts {
    explicit NutUpsFacts(const NutUpsView& view);
    const std::vector<std::string>& Description() const;

    std::optional<UpsReading> reading;  // nothing before the first well-formed status reply
    const NutUpsView& view;

  private:
    mutable std::optional<std::vector<std::string>> m_description;
};

// One variable of Network UPS Tools' naming that this UPS may have.
struct NutVariable {
    std::string_view name;
    std::string_view description;
    bool number;  // a number, else text
    // Its value now; nothing when the UPS does not tell it (no variable is invented).
    std::optional<std::string> (*value)(const NutUpsFacts& facts);
};

// Every variable, in the order of their names.
std::span<const NutVariable> NutVariables();
// The variable of that name, compared without regard to case; nullptr for another.
const NutVariable* FindNutVariable(std::string_view name);

// "ups.status": FSD once clients are due, OL or OB, LB, BYPASS (on-line UPS) or BOOST/TRIM
// (line-interactive UPS, by whether the output is above or below the input), CAL during a
// test, ALARM when the UPS reports a failure. Nothing without a status reply.
std::optional<std::string> NutStatusWords(const NutUpsFacts& facts);

// What an instant command does.
enum class NutCommandAction {
    SendToUps,     // `upsCommand` goes to the UPS
    StopShutdown,  // the countdown stops, as the command server's CANCEL
};

struct NutInstantCommand {
    std::string_view name;
    std::string_view description;
    NutCommandAction action;
    std::string_view upsCommand;
};

// Every instant command, in the order of their names.
std::span<const NutInstantCommand> NutInstantCommands();
const NutInstantCommand* FindNutInstantCommand(std::string_view name);

}  // namespace qv
