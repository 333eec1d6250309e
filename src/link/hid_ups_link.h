#pragma once

#include "link/hid_link.h"
#include "link/link_state.h"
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

// The UPS as a USB HID device: finding and holding it, one command exchange at a time on a
// reader thread, and the device events. Everything but the reader runs on the loop.
class HidUpsLink final : public HidLink {
  public:
    // An exchange gives up after this (the owner's scheduler shortens it by its time scale).
    static constexpr std::chrono::milliseconds kReplyLimit{1000};

    struct Context {
        // Stopping: enumeration and device events do nothing.
        std::function<bool()> stopping;
        // The held device was unplugged.
        std::function<void()> onUnplug;
    };

    HidUpsLink(HidBackend& backend, Scheduler& scheduler, LinkState& state, LogSink& log,
               Context context);
    // Ends every reader (waiting for those under way) without answering pending exchanges.
    ~HidUpsLink() override;
    HidUpsLink(const HidUpsLink&) = delete;
    HidUpsLink& operator=(const HidUpsLink&) = delete;

    // Looks through the system's HID devices and holds the last one that is a UPS and opens.
    void Enumerate();
    // Hands the held device back; an exchange under way ends with no reply.
    void Release();

    bool DeviceHeld() const override { return m_device.has_value(); }
    const std::optional<HidDeviceInfo>& HidDevice() const { return m_device; }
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

    void StartNext();
    void Begin(Request request);
    void Finish(std::string reply);
    void Answer(std::function<void(std::string)> done, std::string reply);
    void ReaderEnded(uint64_t id, TUSBReader::Result result);
    void LimitReached(uint64_t id);
    void DevicesChanged(const HidDeviceChanges& changes);

    HidBackend& m_backend;
    Scheduler& m_scheduler;
    LinkState& m_state;
    LogSink& m_log;
    Context m_context;
    // HidDevice: the device held for the UPS.
    std::optional<HidDeviceInfo> m_device;
    std::deque<Request> m_waiting;
    std::optional<Running> m_running;
    // The reader of the running exchange and those told to end that have not ended yet.
    std::map<uint64_t, std::unique_ptr<TUSBReader>> m_readers;
    uint64_t m_lastId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qv
