/*
 * Carries out one control line: it is split into a verb and an optional argument, the verb is
 * looked up in a fixed table, and its handler runs against the simulator at the given model time.
 * Handlers change the model or the simulator's overrides and answer ok, or answer error with a
 * usage text. Noise and quit are not acted on here; they are returned in ControlAnswer for the
 * caller's I/O to carry out.
 */
#include "tools/qvupssim/control_protocol.h"

#include "tools/qvupssim/printable.h"

#include <optional>

namespace qv::sim {

namespace {

// The text after the verb and its blank; nothing when the verb stands alone.
using Argument = std::optional<std::string_view>;
using Handler = ControlAnswer (*)(Argument, UpsSimulator&, ModelTime);

ControlAnswer Ok() {
    // Ok and Error answers carry no noise and never ask to quit.
    return {"ok\n", {}, false};
}
ControlAnswer Error(std::string_view reason) {
    return {"error " + std::string(reason) + "\n", {}, false};
}

// A two-way choice: true for `yes`, false for `no`, nothing for anything else.
std::optional<bool> Choice(Argument argument, std::string_view yes, std::string_view no) {
    // An absent argument compares unequal to both words; the match is exact, so "on " with a
    // trailing blank is refused.
    if (argument == yes)
        return true;
    if (argument == no)
        return false;
    return std::nullopt;
}

std::optional<std::string> DecodeHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Empty or odd-length text is refused; "a3" gives one byte, 10*16+3 = 163, while "a" or "zz"
    // gives nothing.
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

ControlAnswer Mains(Argument argument, UpsSimulator& simulator, ModelTime now) {
    auto on = Choice(argument, "on", "off");
    if (!on)
        return Error("usage: mains off|on");
    simulator.Model().SetMains(*on, now);
    return Ok();
}

ControlAnswer Battery(Argument argument, UpsSimulator& simulator, ModelTime now) {
    auto low = Choice(argument, "low", "normal");
    if (!low)
        return Error("usage: battery low|normal");
    simulator.Model().SetBatteryLow(*low, now);
    return Ok();
}

ControlAnswer Flags(Argument argument, UpsSimulator& simulator, ModelTime now) {
    // Validation of the eight characters is left to SetFlags; a missing argument or its refusal
    // gives the usage error.
    if (!argument || !simulator.Model().SetFlags(*argument, now)) {
        return Error("usage: flags BBBBBBBB (eight characters 0 or 1)");
    }
    return Ok();
}

ControlAnswer Reply(Argument argument, UpsSimulator& simulator, ModelTime) {
    // An argument sets the override and the verb alone clears it; "reply " with a trailing blank
    // passes an empty argument and so sets an empty override rather than clearing it.
    simulator.SetStatusOverride(argument ? std::optional<std::string>(*argument) : std::nullopt);
    return Ok();
}

ControlAnswer Info(Argument argument, UpsSimulator& simulator, ModelTime) {
    simulator.SetInfoOverride(argument ? std::optional<std::string>(*argument) : std::nullopt);
    return Ok();
}

ControlAnswer Silent(Argument argument, UpsSimulator& simulator, ModelTime) {
    auto silent = Choice(argument, "on", "off");
    if (!silent)
        return Error("usage: silent on|off");
    simulator.SetSilent(*silent);
    return Ok();
}

ControlAnswer Noise(Argument argument, UpsSimulator&, ModelTime) {
    auto bytes = argument ? DecodeHex(*argument) : std::nullopt;
    if (!bytes)
        return Error("usage: noise HEX (pairs of hexadecimal digits)");
    // The simulator is untouched; the decoded bytes go back to the caller to send.
    return {"ok\n", std::move(*bytes), false};
}

ControlAnswer Received(Argument argument, UpsSimulator& simulator, ModelTime) {
    // received and quit take no argument, so even a trailing blank makes them an error.
    if (argument)
        return Error("usage: received");
    const auto& received = simulator.Received();
    // "ok N" followed by N lines, one per recorded command, each made printable so it cannot break
    // the line framing.
    std::string text = "ok " + std::to_string(received.size()) + "\n";
    for (const auto& command : received)
        text += Printable(command) + "\n";
    return {std::move(text), {}, false};
}

ControlAnswer Quit(Argument argument, UpsSimulator&, ModelTime) {
    if (argument)
        return Error("usage: quit");
    return {"ok\n", {}, true};
}

struct Verb {
    std::string_view name;
    Handler handler;
};

// Searched in order by exact name, so each name must appear once.
constexpr Verb kVerbs[] = {
    {"mains", Mains}, {"battery", Battery},   {"flags", Flags},
    {"reply", Reply}, {"info", Info},         {"silent", Silent},
    {"noise", Noise}, {"received", Received}, {"quit", Quit},
};

}  // namespace

ControlAnswer HandleControlLine(std::string_view line, UpsSimulator& simulator, ModelTime now) {
    // At most one carriage return is dropped, so lines ending in CR LF work.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Only the first blank splits: "reply A B" gives the argument "A B", and a line starting with
    // a blank has an empty verb and is unknown.
    auto blank = line.find(' ');
    auto name = line.substr(0, blank);
    Argument argument;
    if (blank != std::string_view::npos)
        argument = line.substr(blank + 1);
    for (const auto& verb : kVerbs) {
        if (verb.name == name)
            return verb.handler(argument, simulator, now);
    }
    return Error("unknown command");
}

}  // namespace qv::sim
