/*
 * Runs the simulated UPS as a HID device: the descriptor file is read, parsed and checked to be a
 * power device, and a PowerDeviceImage built from it answers the UhidDevice's feature reads and
 * writes. A timer every kUpdatePeriod copies the simulator's model into the image and sends the
 * input reports that changed. Everything runs on one io_context until a signal, quit on the
 * control socket or a device failure calls stop, and the code passed to stop is returned.
 */
#include "tools/qvupssim/hid_ups.h"

#include "link/hid_hex.h"
#include "link/power_device_fixes.h"
#include "platform/file_io.h"
#include "tools/qvupssim/control_server.h"
#include "tools/qvupssim/power_device_image.h"
#include "tools/qvupssim/printable.h"
#include "tools/qvupssim/sim_log.h"
#include "tools/qvupssim/uhid_device.h"

#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <csignal>
#include <iostream>
#include <optional>

namespace qv::sim {

namespace {

// How often the UPS's state goes into its reports; input reports that changed are sent then.
constexpr std::chrono::milliseconds kUpdatePeriod{100};

void Update(asio::steady_timer& timer, PowerDeviceImage& image, UpsSimulator& simulator,
            const SimClock& clock, UhidDevice& device) {
    // The model is sampled at the clock's current time; only inputs that changed since the last
    // tick are sent.
    image.Update(simulator.Model(), clock.Now());
    for (const auto& report : image.ChangedInputs())
        device.SendInput(report);
    timer.expires_after(kUpdatePeriod);
    // The handler captures references to locals of RunHidUps, which outlive io.run; a cancelled
    // wait reports an error and ends the chain.
    timer.async_wait([&](const std::error_code& error) {
        if (!error)
            Update(timer, image, simulator, clock, device);
    });
}

}  // namespace

int RunHidUps(const Options& options) {
    std::string error;
    auto content = ReadWholeFile(options.hidDescriptor, &error);
    if (!content) {
        std::cerr << "qvupssim: " << options.hidDescriptor << ": " << error << "\n";
        return 1;
    }
    std::vector<uint8_t> bytes = DescriptorFileBytes(*content);
    HidDescriptorParse parse = ParseHidDescriptor(bytes);
    if (!parse.descriptor || !parse.descriptor->IsPowerDevice()) {
        std::cerr << "qvupssim: " << options.hidDescriptor << ": "
                  << (parse.descriptor ? "not a HID Power Device" : parse.error) << "\n";
        return 1;
    }
    // The device writes its values as its firmware does: with its vendor's quirks.
    ApplyVendorFixes(options.vendorId, options.productId, *parse.descriptor);

    asio::io_context io;
    SimClock clock(options.speed);
    UpsSimulator simulator;
    PowerDeviceImage image(std::move(*parse.descriptor));
    int exitCode = 0;
    auto stop = [&](int code) {
        exitCode = code;
        io.stop();
    };
    // Feature read: an empty report from the image means no such report id, answered as nullopt.
    UhidDevice device(io, {[&](uint8_t reportId) -> std::optional<std::vector<uint8_t>> {
                               auto report = image.Report(HidReportKind::Feature, reportId);
                               return report.empty() ? std::nullopt
                                                     : std::optional(std::move(report));
                           },
                           [&](std::span<const uint8_t> report) {
                               // Feature write: the first byte is the report id; the write is
                               // accepted when the image has a feature report with that id,
                               // whether or not it completed a command.
                               if (report.empty())
                                   return false;
                               auto command = image.TakeFeatureWrite(report);
                               if (command) {
                                   // A completed command reaches the simulator the same way serial
                                   // bytes would, at the clock's current time.
                                   LogLine("received " + Printable(*command));
                                   simulator.Receive(*command, clock.Now());
                               }
                               return !image.Report(HidReportKind::Feature, report[0]).empty();
                           },
                           [&](const std::string& failure) {
                               LogLine(failure);
                               // Any device failure ends the run with exit code 1.
                               stop(1);
                           }});
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const std::error_code& failure, int) {
        if (!failure)
            stop(0);
    });
    std::optional<ControlServer> control;
    if (!options.controlSocket.empty()) {
        control.emplace(io, simulator, clock,
                        ControlServer::Hooks{[](std::string) {}, [&] { stop(0); }});
        if (auto failure = control->Listen(options.controlSocket); !failure.empty()) {
            std::cerr << "qvupssim: " << failure << "\n";
            // Fails before the device is created, so nothing is visible to the host yet.
            return 1;
        }
    }
    if (auto failure =
            device.Create("qvupssim HID Power Device", options.vendorId, options.productId, bytes);
        !failure.empty()) {
        std::cerr << "qvupssim: " << failure << "\n";
        return 1;
    }
    asio::steady_timer timer(io);
    // The first update runs at once and schedules every later one itself.
    Update(timer, image, simulator, clock, device);
    device.Start();
    if (control)
        control->Start();
    LogLine("HID Power Device UPS created from " + options.hidDescriptor + ", speed " +
            std::to_string(options.speed));
    // Returns once stop has stopped the io_context.
    io.run();
    return exitCode;
}

}  // namespace qv::sim
