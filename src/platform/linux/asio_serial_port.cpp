#include "platform/linux/asio_serial_port.h"

namespace qv {

void AsioSerialPort::WaitFor(int fd, bool readable, bool writable) {
    // A registration that has let an arrival pass unread reports no new one until more bytes
    // come (edge-triggered): reading wanted again starts from a new registration.
    const bool rejoin = readable && !m_readable && m_descriptor.is_open();
    m_readable = readable;
    m_writable = writable;
    if (!readable && !writable) {
        Unregister();
        return;
    }
    if (rejoin)
        Unregister();
    if (!m_descriptor.is_open())
        Register(fd);
    StartWaits();
}

void AsioSerialPort::Register(int fd) {
    std::error_code error;
    m_descriptor.assign(fd, error);
    if (error)
        return;  // not watched then: replies are still collected at the beat
    m_registration = std::make_shared<int>(0);
}

void AsioSerialPort::Unregister() {
    if (!m_descriptor.is_open())
        return;
    m_descriptor.release();  // its waits complete as aborted, with an expired token
    m_registration.reset();
    m_readWait = false;
    m_writeWait = false;
}

void AsioSerialPort::StartWaits() {
    if (!m_descriptor.is_open())
        return;
    std::weak_ptr<int> token = m_registration;
    if (m_readable && !m_readWait) {
        m_readWait = true;
        m_descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                [this, token](const std::error_code&) {
                                    if (token.expired())
                                        return;
                                    m_readWait = false;
                                    // A failed wait too: the read finds out why.
                                    if (m_readable)
                                        Readable();
                                    if (!token.expired())
                                        StartWaits();
                                });
    }
    if (m_writable && !m_writeWait) {
        m_writeWait = true;
        m_descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                [this, token](const std::error_code&) {
                                    if (token.expired())
                                        return;
                                    m_writeWait = false;
                                    if (m_writable)
                                        Writable();
                                    if (!token.expired())
                                        StartWaits();
                                });
    }
}

}  // namespace qv
