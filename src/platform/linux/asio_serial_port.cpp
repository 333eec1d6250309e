#include "platform/linux/asio_serial_port.h"

#include "platform/serial_line.h"

#include <asio/write.hpp>

namespace qv {

AsioSerialPort::AsioSerialPort(asio::io_context& io) : m_port(io) {}

AsioSerialPort::~AsioSerialPort() {
    Close();
}

std::string AsioSerialPort::Open(const std::string& device) {
    Close();
    OpenedSerialLine opened = OpenSerialLine(device);
    if (!opened.error.empty())
        return opened.error;
    std::error_code error;
    m_port.assign(opened.line.Fd(), error);
    if (error)
        return error.message();
    opened.line.Release();  // the asio port owns the descriptor now
    m_decoder = ParmrkDecoder{};
    StartRead();
    return {};
}

void AsioSerialPort::Close() {
    m_generation = std::make_shared<int>(0);
    m_pending.clear();
    if (m_port.is_open()) {
        std::error_code ignored;
        m_port.close(ignored);
    }
}

void AsioSerialPort::Write(std::string_view bytes) {
    if (!m_port.is_open())
        return;
    m_pending.emplace_back(bytes);
    if (m_pending.size() == 1)
        StartWrite();
}

void AsioSerialPort::StartWrite() {
    std::weak_ptr<int> generation = m_generation;
    asio::async_write(m_port, asio::buffer(m_pending.front()),
                      [this, generation](const std::error_code& error, size_t) {
                          if (generation.expired())
                              return;
                          if (error) {
                              Lost(error.message());
                              return;
                          }
                          m_pending.pop_front();
                          if (!m_pending.empty())
                              StartWrite();
                      });
}

void AsioSerialPort::StartRead() {
    std::weak_ptr<int> generation = m_generation;
    m_port.async_read_some(
        asio::buffer(m_buffer), [this, generation](const std::error_code& error, size_t n) {
            if (generation.expired())
                return;
            if (error) {
                Lost(error.message());
                return;
            }
            auto decoded = m_decoder.Decode({m_buffer.data(), n});
            if (m_listener && (!decoded.data.empty() || decoded.error != LineError::None)) {
                m_listener->OnReceived(decoded.data, decoded.error);
            }
            if (!generation.expired())
                StartRead();
        });
}

void AsioSerialPort::Lost(const std::string& error) {
    Close();
    if (m_listener)
        m_listener->OnLost(error);
}

}  // namespace qv
