#pragma once

#include "platform/parmrk_decoder.h"
#include "platform/scheduler.h"
#include "platform/serial_port.h"

#include <array>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <deque>
#include <memory>

namespace qv {

// The serial port on the service's asio loop, opened by OpenSerialLine; the line errors the
// driver marks are decoded so that blocks holding them can be dropped.
//
// A UPS at 2400 baud delivers a byte every 4 ms. Once bytes have come, the descriptor leaves the
// loop's wait set for kSerialGatherTime and what came meanwhile is read in one go, so a reply
// wakes the service a few times instead of once a byte. A write ends the gathering at once.
class AsioSerialPort final : public SerialPort {
  public:
    AsioSerialPort(asio::io_context& io, Scheduler& scheduler);
    ~AsioSerialPort() override;

    void SetListener(Listener* listener) override { m_listener = listener; }
    std::string Open(const std::string& device) override;
    void Close() override;
    bool IsOpen() const override { return m_port.is_open() || m_gathering >= 0; }
    bool SendInProgress() const override { return !m_pending.empty(); }
    void Write(std::string_view bytes) override;

  private:
    void StartRead();
    void StartWrite();
    void Gather();
    void ReadGathered();
    bool Rejoin();
    // Hands decoded bytes to the listener; false when the port was closed meanwhile.
    bool Deliver(size_t n);
    void Lost(const std::string& error);

    asio::posix::stream_descriptor m_port;
    std::unique_ptr<LoopTimer> m_gatherTimer;
    // The descriptor while it is out of the wait set, else -1.
    int m_gathering = -1;
    Listener* m_listener = nullptr;
    ParmrkDecoder m_decoder;
    std::array<char, 512> m_buffer{};
    std::deque<std::string> m_pending;
    // Completions of a closed port's operations must not touch a reopened one.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

}  // namespace qv
