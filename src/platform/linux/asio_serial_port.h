#pragma once

#include "platform/parmrk_decoder.h"
#include "platform/serial_port.h"

#include <array>
#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>
#include <deque>
#include <memory>

namespace qv {

// The serial port on the service's asio loop, opened by OpenSerialLine; the line errors the
// driver marks are decoded so that blocks holding them can be dropped.
class AsioSerialPort final : public SerialPort {
  public:
    explicit AsioSerialPort(asio::io_context& io);
    ~AsioSerialPort() override;

    void SetListener(Listener* listener) override { m_listener = listener; }
    std::string Open(const std::string& device) override;
    void Close() override;
    bool IsOpen() const override { return m_port.is_open(); }
    bool SendInProgress() const override { return !m_pending.empty(); }
    void Write(std::string_view bytes) override;

  private:
    void StartRead();
    void StartWrite();
    void Lost(const std::string& error);

    asio::serial_port m_port;
    Listener* m_listener = nullptr;
    ParmrkDecoder m_decoder;
    std::array<char, 512> m_buffer{};
    std::deque<std::string> m_pending;
    // Completions of a closed port's operations must not touch a reopened one.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

}  // namespace qv
