#include "platform/linux/asio_serial_port.h"

#include "platform/serial_line.h"

#include <unistd.h>
#include <asio/write.hpp>
#include <utility>

namespace qv {

AsioSerialPort::AsioSerialPort(asio::io_context& io, Scheduler& scheduler)
    : m_port(io), m_gatherTimer(scheduler.NewTimer()) {}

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
    m_port.non_blocking(true, error);
    m_decoder = ParmrkDecoder{};
    StartRead();
    return {};
}

void AsioSerialPort::Close() {
    m_generation = std::make_shared<int>(0);
    m_pending.clear();
    m_gatherTimer->Cancel();
    if (m_gathering >= 0) {
        ::close(m_gathering);
        m_gathering = -1;
    }
    if (m_port.is_open()) {
        std::error_code ignored;
        m_port.close(ignored);
    }
}

void AsioSerialPort::Write(std::string_view bytes) {
    if (!IsOpen())
        return;
    if (m_gathering >= 0) {
        if (!Rejoin())
            return;
        StartRead();
    }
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
    m_port.async_read_some(asio::buffer(m_buffer),
                           [this, generation](const std::error_code& error, size_t n) {
                               if (generation.expired())
                                   return;
                               if (error) {
                                   Lost(error.message());
                                   return;
                               }
                               if (Deliver(n))
                                   Gather();
                           });
}

// Out of the wait set until the gather time has passed; a write under way keeps the descriptor
// in it, since leaving would cancel the write.
void AsioSerialPort::Gather() {
    if (!m_pending.empty()) {
        StartRead();
        return;
    }
    m_gathering = m_port.release();
    m_gatherTimer->Arm(kSerialGatherTime, [this] { ReadGathered(); });
}

void AsioSerialPort::ReadGathered() {
    if (!Rejoin())
        return;
    std::error_code error;
    size_t n = m_port.read_some(asio::buffer(m_buffer), error);
    if (error == asio::error::would_block) {
        StartRead();  // the line went quiet: wait for the next reply
    } else if (error) {
        Lost(error.message());
    } else if (Deliver(n)) {
        Gather();
    }
}

// Puts the gathering descriptor back into the wait set; false when that failed and the port
// is lost.
bool AsioSerialPort::Rejoin() {
    m_gatherTimer->Cancel();
    std::error_code error;
    int fd = std::exchange(m_gathering, -1);
    m_port.assign(fd, error);
    if (error) {
        ::close(fd);
    } else {
        m_port.non_blocking(true, error);
    }
    if (error) {
        Lost(error.message());
        return false;
    }
    return true;
}

bool AsioSerialPort::Deliver(size_t n) {
    std::weak_ptr<int> generation = m_generation;
    auto decoded = m_decoder.Decode({m_buffer.data(), n});
    if (m_listener && (!decoded.data.empty() || decoded.error != LineError::None))
        m_listener->OnReceived(decoded.data, decoded.error);
    return !generation.expired();
}

void AsioSerialPort::Lost(const std::string& error) {
    Close();
    if (m_listener)
        m_listener->OnLost(error);
}

}  // namespace qv
