// qvupssim: a line-interactive UPS on a pseudo-terminal, or a HID Power Device UPS through
// /dev/uhid, driven over a control socket.

#include "shared/program_version.h"
#include "tools/qvupssim/control_server.h"
#include "tools/qvupssim/device_link.h"
#include "tools/qvupssim/hid_ups.h"
#include "tools/qvupssim/options.h"
#include "tools/qvupssim/pty.h"
#include "tools/qvupssim/pty_port.h"
#include "tools/qvupssim/sim_log.h"

#include <asio/signal_set.hpp>
#include <csignal>
#include <iostream>
#include <optional>

int main(int argc, char** argv) {
    using namespace qv::sim;
    auto parsed = ParseOptions(std::vector<std::string>(argv, argv + argc));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "qvupssim: " << *error << "\n" << kUsage << "\n";
        return 2;
    }
    const auto& options = std::get<Options>(parsed);
    if (options.version) {
        std::cout << "qvupssim " << qv::kProgramVersion << "\n";
        return 0;
    }
    if (options.help) {
        std::cout << kUsage << "\n";
        return 0;
    }
    if (!options.hidDescriptor.empty())
        return RunHidUps(options);

    PseudoTerminal pty;
    if (auto error = pty.Open(); !error.empty()) {
        std::cerr << "qvupssim: " << error << "\n";
        return 1;
    }

    asio::io_context io;
    SimClock clock(options.speed);
    UpsSimulator simulator;
    int exitCode = 0;
    auto stop = [&](int code) {
        exitCode = code;
        io.stop();
    };
    PtyPort port(io, pty.ReleaseMaster(), simulator, clock, options.speed, stop);
    // Caught from here on, before anyone can see the link: a signal always ends it cleanly.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const std::error_code& error, int) {
        if (!error)
            stop(0);
    });

    // The control socket listens before the link appears: whoever sees the link can connect.
    std::optional<ControlServer> control;
    if (!options.controlSocket.empty()) {
        control.emplace(
            io, simulator, clock,
            ControlServer::Hooks{[&](std::string bytes) { port.Send(std::move(bytes)); },
                                 [&] { stop(0); }});
        if (auto error = control->Listen(options.controlSocket); !error.empty()) {
            std::cerr << "qvupssim: " << error << "\n";
            return 1;
        }
    }
    if (auto error = PlaceLink(options.link, pty.SlavePath()); !error.empty()) {
        std::cerr << "qvupssim: " << error << "\n";
        return 1;
    }

    port.Start();
    if (control)
        control->Start();
    LogLine("UPS on " + pty.SlavePath() + " linked as " + options.link + ", speed " +
            std::to_string(options.speed));
    io.run();
    RemoveLink(options.link, pty.SlavePath());
    return exitCode;
}
