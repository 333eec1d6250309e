/*
 * Finds the UPS among the HID devices, holds it, and carries one command exchange at a time over
 * it, with device events posted to the loop leading to a release and a fresh enumeration. Exchange
 * queues requests; StartNext hands one to Begin, which sends it through the PowerDeviceLink or a
 * TUSBReader thread and arms a time limit. Whichever of reply, reader end or limit first arrives
 * for the current id calls Finish, which answers and starts the next. The shared m_alive flag lets
 * callbacks that outlive the link see it and do nothing.
 */
#include "link/hid_ups_link.h"

#include "link/hid_port.h"
#include "link/power_device_fixes.h"
#include "shared/text.h"

#include <algorithm>
#include <cstdio>

namespace qv {

std::string DeviceLabel(const HidDeviceInfo& device) {
    if (!device.productName.empty())
        return device.productName;
    char label[32];
    std::snprintf(label, sizeof label, "Device VID=%.4x PID=%.4x", unsigned{device.vendorId},
                  unsigned{device.productId});
    return label;
}

bool IsUpsProductName(const std::string& productName) {
    for (const char* mark : {"Serial", "UPS", "Ablerex"}) {
        if (productName.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

HidUpsLink::HidUpsLink(HidBackend& backend, Scheduler& scheduler, LinkState& state, LogSink& log,
                       Context context)
    : m_backend(backend),
      m_scheduler(scheduler),
      m_state(state),
      m_log(log),
      m_context(std::move(context)) {
    // Callbacks capture a weak copy of m_alive; the destructor resets it, so events posted before
    // destruction find it expired and skip the member call.
    std::weak_ptr<bool> alive = m_alive;
    std::string error = m_backend.Watch([this, alive](HidDeviceChanges changes) {
        m_scheduler.Post([this, alive, changes = std::move(changes)] {
            if (!alive.expired())
                DevicesChanged(changes);
        });
    });
    if (!error.empty())
        m_log.Error("Error HidCtlDeviceChange: " + error);
}

HidUpsLink::~HidUpsLink() {
    // Unhooking the watcher first stops new device events; readers are told to end, and clearing
    // the map destroys them.
    m_backend.Watch({});
    m_alive.reset();
    for (auto& [id, reader] : m_readers)
        reader->Terminate();
    m_readers.clear();
}

void HidUpsLink::SetPort(const std::string& port) {
    // Only a change in which devices the port selects matters; before the first enumeration the
    // port is only stored, for Enumerate to use later.
    bool sameSearch = HidSearchFor(port) == HidSearchFor(m_port);
    m_port = port;
    if (sameSearch || !m_enumerated)
        return;
    Release();
    Enumerate();
}

void HidUpsLink::Enumerate() {
    m_enumerated = true;
    HidPortChoice choice = HidSearchFor(m_port);
    std::vector<PowerCandidate> powerDevices;
    // A wrapped-text device that opens is held at once, and a later one that opens replaces it, so
    // the last one wins; Power Device candidates are only collected here and tried after the loop,
    // and only when no wrapped-text device was held.
    for (const auto& device : m_backend.Enumerate()) {
        // Stopping ends the scan at once: nothing is announced and the power candidates are not
        // tried.
        if (m_context.stopping())
            return;
        m_log.Info("Enumerate USB HID: " + DeviceLabel(device));
        if (!choice.Accepts(device))
            continue;
        if (auto descriptor = PowerDescriptorOf(device)) {
            powerDevices.push_back({device, std::move(*descriptor)});
            continue;
        }
        // A device named by the port is taken whatever its name.
        if (choice.kind == HidPortChoice::Kind::Any && !IsUpsProductName(device.productName))
            continue;
        // Taking the device. One that cannot be opened (on Linux most often a hidraw node the
        // service may not read) does not keep a later UPS from being found.
        std::string error;
        if (!m_backend.Open(device.path, error)) {
            m_log.Error("Error HidCtlEnumerate: " + DeviceLabel(device) + ": " + error);
            continue;
        }
        m_device = device;
    }
    if (m_device) {
        Announce();
        return;
    }
    // Candidates are tried in enumeration order; one that fails to open or start is logged and the
    // next is tried.
    for (auto& candidate : powerDevices) {
        if (HoldPowerDevice(std::move(candidate)))
            return;
    }
}

std::optional<HidDescriptor> HidUpsLink::PowerDescriptorOf(const HidDeviceInfo& device) {
    if (device.reportDescriptor.empty())
        return std::nullopt;
    HidDescriptorParse parse = ParseHidDescriptor(device.reportDescriptor);
    if (!parse.descriptor) {
        // Worth an error line only when it claims the Power Device page (Usage Page 0x84).
        const auto& bytes = device.reportDescriptor;
        const uint8_t page[] = {0x05, 0x84};
        bool claimsPowerDevice = std::search(bytes.begin(), bytes.end(), std::begin(page),
                                             std::end(page)) != bytes.end();
        std::string line = "Error HidCtlEnumerate: " + DeviceLabel(device) +
                           ": report descriptor refused: " + parse.error;
        claimsPowerDevice ? m_log.Error(line) : m_log.Info(line);
        return std::nullopt;
    }
    if (!parse.descriptor->IsPowerDevice())
        return std::nullopt;
    for (const auto& fix : ApplyVendorFixes(device.vendorId, device.productId, *parse.descriptor))
        m_log.Info("HID Power Device fix: " + fix);
    return std::move(parse.descriptor);
}

bool HidUpsLink::HoldPowerDevice(PowerCandidate candidate) {
    std::string label = DeviceLabel(candidate.device);
    std::string error;
    auto handle = m_backend.Open(candidate.device.path, error);
    if (!handle) {
        m_log.Error("Error HidCtlEnumerate: " + label + ": " + error);
        return false;
    }
    auto power = std::make_unique<PowerDeviceLink>(
        candidate.device, std::move(candidate.descriptor), std::move(handle), m_scheduler, m_state,
        m_log, [this](std::string reply) {
            if (m_context.statusPushed)
                m_context.statusPushed(std::move(reply));
        });
    // On a failed start the new link is destroyed when this returns, and m_device and m_power stay
    // as they were.
    if (error = power->Start(); !error.empty()) {
        m_log.Error("Error HidCtlEnumerate: " + label + ": " + error);
        return false;
    }
    m_log.Info("HID Power Device UPS: " + label);
    m_device = std::move(candidate.device);
    m_power = std::move(power);
    Announce();
    return true;
}

void HidUpsLink::Announce() {
    if (m_context.deviceHeld)
        m_context.deviceHeld(*m_device);
}

void HidUpsLink::Release() {
    m_device.reset();
    m_power.reset();
    m_state.BatteryCharge.reset();
    m_state.RuntimeSeconds.reset();
    if (!m_running)
        return;
    // A reader told to end stays in m_readers until its result arrives in ReaderEnded; Finish then
    // answers the running exchange with an empty reply and, with no device held, answers every
    // waiting one empty too.
    if (auto reader = m_readers.find(m_running->id); reader != m_readers.end()) {
        reader->second->Terminate();
    }
    Finish({});
}

void HidUpsLink::Exchange(std::string_view command, std::function<void(std::string)> done) {
    m_waiting.push_back({std::string(command), std::move(done)});
    StartNext();
}

void HidUpsLink::StartNext() {
    while (!m_running && !m_waiting.empty()) {
        Request request = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Without a device, or for an empty command, the request is answered empty and the loop
        // moves on to the next one.
        if (!m_device || request.command.empty()) {
            Answer(std::move(request.done), {});
            continue;
        }
        Begin(std::move(request));
    }
}

void HidUpsLink::Begin(Request request) {
    // Every exchange gets a new id, and each late callback compares it with m_running: if exchange
    // 3 hit its limit and 4 is running, a reply for 3 is dropped.
    uint64_t id = ++m_lastId;
    m_running = Running{id, std::move(request.done)};
    std::weak_ptr<bool> alive = m_alive;
    auto limit = [this, alive, id] {
        if (!alive.expired())
            LimitReached(id);
    };
    if (m_power) {
        // The power link answers on the loop, and only while it lives, so while this link does.
        m_power->Exchange(request.command, [this, id](std::string reply) {
            if (m_running && m_running->id == id)
                Finish(Trim(reply));
        });
        m_scheduler.After(kReplyLimit, limit);
        return;
    }
    // The reader posts its result to the loop; the destructor waits for every reader, so the
    // scheduler is still there when it does.
    auto reader = std::make_unique<TUSBReader>(
        m_backend, *m_device, std::move(request.command),
        [this, alive, id](TUSBReader::Result result) {
            m_scheduler.Post([this, alive, id, result = std::move(result)]() mutable {
                if (!alive.expired())
                    ReaderEnded(id, std::move(result));
            });
        });
    // A reader that fails to start is not kept: it is destroyed at the end of this call, after
    // Finish has answered empty.
    std::string error = reader->Start();
    if (!error.empty()) {
        m_log.Error("Error SendCommandToUSB: " + error);
        Finish({});
        return;
    }
    m_readers.emplace(id, std::move(reader));
    m_scheduler.After(kReplyLimit, limit);
}

void HidUpsLink::ReaderEnded(uint64_t id, TUSBReader::Result result) {
    if (auto reader = m_readers.find(id); reader != m_readers.end()) {
        reader->second->Join();  // it has handed over its result: the thread is ending
        m_readers.erase(reader);
    }
    if (!result.failure.empty())
        m_log.Error("Error SendCommandToUSB: " + result.failure);
    if (!result.error.empty() && m_log.Debug())
        m_log.Error(result.error);
    // A result without done leaves the exchange running until its time limit.
    if (m_running && m_running->id == id && result.done)
        Finish(Trim(result.reply));
}

void HidUpsLink::LimitReached(uint64_t id) {
    if (!m_running || m_running->id != id)
        return;
    if (auto reader = m_readers.find(id); reader != m_readers.end())
        reader->second->Terminate();
    Finish({});
}

void HidUpsLink::Finish(std::string reply) {
    // Finish needs m_running set; done is moved out and m_running reset before answering, so
    // StartNext sees no exchange running and may begin the next one.
    m_state.UnansweredSends = 0;
    auto done = std::move(m_running->done);
    m_running.reset();
    Answer(std::move(done), std::move(reply));
    StartNext();
}

void HidUpsLink::Answer(std::function<void(std::string)> done, std::string reply) {
    std::weak_ptr<bool> alive = m_alive;
    // Posting means done never runs inside Exchange or Finish, only later on the loop, and it is
    // skipped once the link is gone or when done is empty.
    m_scheduler.Post([alive, done = std::move(done), reply = std::move(reply)]() mutable {
        if (!alive.expired() && done)
            done(std::move(reply));
    });
}

void HidUpsLink::DevicesChanged(const HidDeviceChanges& changes) {
    if (m_context.stopping())
        return;
    // Only the removal of the held device's path counts as an unplug; any change, even of an
    // unrelated device, still releases and enumerates again.
    for (const auto& device : changes.removed) {
        if (m_device && m_device->path == device.path) {
            m_log.Info("Unplug USB HID: " + DeviceLabel(device));
            if (m_context.onUnplug)
                m_context.onUnplug();
        } else {
            m_log.Info("Removal USB HID: " + DeviceLabel(device));
        }
    }
    for (const auto& device : changes.arrived)
        m_log.Info("Arrival USB HID: " + DeviceLabel(device));
    m_log.Info("Change USB HID");
    Release();
    Enumerate();
}

}  // namespace qv
