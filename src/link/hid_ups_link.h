#pragma once

#include "link/hid_descriptor.h"
#include "link/hid_link.h"
#include "link/link_state.h"
#include "link/power_device_link.h"
#include "link/usb_reader.h"
#include "platform/hid_backend.h"
#include "platform/log_sink.h"
#include "platform/scheduler.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qv {

// The product name, else "Device VID=xxxx PID=xxxx" (four lower-case hexadecimal digits).
std::string DeviceLabel(const HidDeviceInfo& device);
// A UPS names itself with "Serial", "UPS" or "Ablerex" (case-sensitive).
bool IsUpsProductName(const std::string& productName);

// The UPS as a USB HID device: finding and holding it, one command exchange at a time, and the
// device events. A UPS that wraps the text protocol in its reports is spoken to through a reader
// thread per exchange; a HID Power Device UPS through a PowerDeviceLink. "USB" holds the first
// kind when there is one, else the first Power Device; "/dev/hidrawN" and "hid:VVVV:PPPP" name
// the device. Everything but the device threads runs on the loop.
class HidUpsLink final : public HidLink {
  public:
    // An exchange gives up after this (the owner's scheduler shortens it by its time scale).
    static constexpr std::chrono::milliseconds kReplyLimit{1000};

    struct Context {
        // Stopping: enumeration and device events do nothing.
        std::function<bool()> stopping;
        // The held device was unplugged.
        std::function<void()> onUnplug;
        // A status reply ("(" included) that a HID Power Device sent by itself.
        std::function<void(std::string reply)> statusPushed{};
        // A device was taken for the UPS; its ids say what it offers (a power-on time).
        std::function<void(const HidDeviceInfo& device)> deviceHeld{};
    };

    HidUpsLink(HidBackend& backend, Scheduler& scheduler, LinkState& state, LogSink& log,
               Context context);
    // Ends every reader (waiting for those under way) without answering pending exchanges.
    ~HidUpsLink() override;
    HidUpsLink(const HidUpsLink&) = delete;
    HidUpsLink& operator=(const HidUpsLink&) = delete;

    // The "Port" setting, which says which device to hold. A change after an enumeration lets
    // go of the held device and enumerates again.
    void SetPort(const std::string& port);
    // Looks through the system's HID devices and holds the UPS that "Port" asks for: the last
    // wrapped-text UPS that opens, else the first HID Power Device that opens.
    void Enumerate();
    // Hands the held device back; an exchange under way ends with no reply.
    void Release();

    bool DeviceHeld() const override { return m_device.has_value(); }
    const std::optional<HidDeviceInfo>& HidDevice() const { return m_device; }
    // The held HID Power Device, or null.
    const PowerDeviceLink* PowerDevice() const { return m_power.get(); }
    // SendCommandToUSB. An exchange asked for while another runs waits for it, so that no
    // command is lost; `done` runs on the loop.
    void Exchange(std::string_view command, std::function<void(std::string reply)> done) override;

  private:
    struct Request {
        std::string command;
        std::function<void(std::string)> done;
    };
    struct Running {
        uint64_t id;
        std::function<void(std::string)> done;
    };

    struct PowerCandidate {
        HidDeviceInfo device;
        HidDescriptor descriptor;
    };

    // The descriptor of a HID Power Device UPS, its vendor's fixes applied; nothing for another
    // device. A descriptor that is refused is logged.
    std::optional<HidDescriptor> PowerDescriptorOf(const HidDeviceInfo& device);
    bool HoldPowerDevice(PowerCandidate candidate);
    void StartNext();
    void Begin(Request request);
    void Finish(std::string reply);
    void Answer(std::function<void(std::string)> done, std::string reply);
    // Tells the owner which device is held now.
    void Announce();
    void ReaderEnded(uint64_t id, TUSBReader::Result result);
    void LimitReached(uint64_t id);
    void DevicesChanged(const HidDeviceChanges& changes);

    HidBackend& m_backend;
    Scheduler& m_scheduler;
    LinkState& m_state;
    LogSink& m_log;
    Context m_context;
    std::string m_port = "USB";
    bool m_enumerated = false;
    // HidDevice: the device held for the UPS.
    std::optional<HidDeviceInfo> m_device;
    std::unique_ptr<PowerDeviceLink> m_power;
    std::deque<Request> m_waiting;
    std::optional<Running> m_running;
    // The reader of the running exchange and those told to end that have not ended yet.
    std::map<uint64_t, std::unique_ptr<TUSBReader>> m_readers;
    uint64_t m_lastId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qv
