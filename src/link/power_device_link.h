#pragma once

#include "link/hid_descriptor.h"
#include "link/link_state.h"
#include "link/power_device_session.h"
#include "link/power_device_state.h"
#include "platform/hid_backend.h"
#include "platform/log_sink.h"
#include "platform/scheduler.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// A HID Power Device UPS spoken to in the text protocol: "Q1" reads its feature reports and
// answers the status reply they amount to, "I" answers its names, the other commands are
// written to its features. The input reports it sends by itself update the state at once and,
// when the status reply changes, go to the owner as if the UPS had answered "Q1". Everything
// but the device's own thread runs on the loop.
class PowerDeviceLink {
  public:
    // A status reply, "(" included, from a report the UPS sent by itself.
    using StatusPushed = std::function<void(std::string reply)>;

    // `descriptor` with the vendor's fixes applied; `handle` open on the device.
    PowerDeviceLink(const HidDeviceInfo& device, HidDescriptor descriptor,
                    std::unique_ptr<HidDeviceHandle> handle, Scheduler& scheduler, LinkState& state,
                    LogSink& log, StatusPushed statusPushed);
    ~PowerDeviceLink();
    PowerDeviceLink(const PowerDeviceLink&) = delete;
    PowerDeviceLink& operator=(const PowerDeviceLink&) = delete;

    // Empty on success, else why the device's thread could not start.
    std::string Start();
    // One command of the text protocol; `done` gets the reply (empty for a command without
    // one) on the loop once the device's transfers are over.
    void Exchange(std::string_view command, std::function<void(std::string reply)> done);

  private:
    void ReadStatus(std::function<void(std::string)> done);
    void Write(std::string_view command, std::function<void(std::string)> done);
    void InputArrived(const std::vector<uint8_t>& report);
    void KeepBatteryValues();
    void Answer(std::function<void(std::string)> done, std::string reply);
    // Runs `task` on the loop unless the link has gone by then.
    void OnLoop(std::function<void()> task);

    std::string m_info;
    Scheduler& m_scheduler;
    LinkState& m_link;
    LogSink& m_log;
    StatusPushed m_statusPushed;
    PowerDeviceState m_state;
    std::string m_lastReply;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Last, so that its thread has ended before anything it reports to is gone.
    PowerDeviceSession m_session;
};

// The information reply for a HID device: "#", its manufacturer, product and serial number
// ("-" for a missing one) separated by two blanks.
std::string PowerDeviceInfoReply(const HidDeviceInfo& device);

}  // namespace qv
