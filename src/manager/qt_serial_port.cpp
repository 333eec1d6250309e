#include "manager/qt_serial_port.h"

#include <array>

namespace qv {

namespace {

// A notifier may be dropped from its own signal (a read finds the device gone): it stops
// watching at once and goes when the loop next runs.
void Drop(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

}  // namespace

QtSerialPort::~QtSerialPort() {
    m_readable.reset();
    m_writable.reset();
    Close();
}

std::string QtSerialPort::Open(const std::string& device) {
    Close();
    OpenedSerialLine opened = OpenSerialLine(device);
    if (!opened.error.empty())
        return opened.error;
    m_line = std::move(opened.line);
    ++m_generation;
    m_decoder = ParmrkDecoder{};
    m_readable = std::make_unique<QSocketNotifier>(m_line.Fd(), QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                     [this] { ReadAvailable(); });
    m_writable = std::make_unique<QSocketNotifier>(m_line.Fd(), QSocketNotifier::Write);
    m_writable->setEnabled(false);
    QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(),
                     [this] { WritePending(); });
    return {};
}

void QtSerialPort::Close() {
    // The notifiers stop before the descriptor they watch is closed.
    Drop(m_readable);
    Drop(m_writable);
    m_pending.clear();
    m_line = SerialLine{};
}

void QtSerialPort::Write(std::string_view bytes) {
    if (!IsOpen())
        return;
    m_pending.append(bytes);
    WritePending();
}

void QtSerialPort::WritePending() {
    while (!m_pending.empty()) {
        LineTransfer written = m_line.Write(m_pending);
        if (!written.error.empty()) {
            Lost(written.error);
            return;
        }
        if (written.wouldBlock)
            break;
        m_pending.erase(0, written.bytes);
    }
    m_writable->setEnabled(!m_pending.empty());
}

void QtSerialPort::ReadAvailable() {
    std::array<char, 512> buffer{};
    unsigned generation = m_generation;
    while (IsOpen() && generation == m_generation) {
        LineTransfer read = m_line.Read(buffer.data(), buffer.size());
        if (!read.error.empty()) {
            Lost(read.error);
            return;
        }
        if (read.wouldBlock)
            return;
        auto decoded = m_decoder.Decode({buffer.data(), read.bytes});
        if (m_listener && (!decoded.data.empty() || decoded.error != LineError::None))
            m_listener->OnReceived(decoded.data, decoded.error);
    }
}

void QtSerialPort::Lost(const std::string& error) {
    Close();
    if (m_listener)
        m_listener->OnLost(error);
}

}  // namespace qv
