/*
 * Connects an opened serial line to an event loop and a listener. Update tells WaitFor to wait for
 * reading while watched and for writing while bytes are pending. Collect and Writable are the
 * loop's callbacks. Received bytes pass through the PARMRK decoder before OnReceived, and any read
 * or write failure closes the port and calls OnLost.
 */
#include "platform/serial_line_port.h"

#include <array>

namespace qv {

std::string SerialLinePort::Open(const std::string& device) {
    Close();
    OpenedSerialLine opened = OpenSerialLine(device);
    if (!opened.error.empty())
        return opened.error;
    m_line = std::move(opened.line);
    // Collect compares the generation so it can stop when a listener closed or reopened the port
    // during OnReceived.
    ++m_generation;
    // A fresh decoder, so no half-read marker from the previous line carries over.
    m_decoder = ParmrkDecoder{};
    m_watched = true;
    Update();
    return {};
}

void SerialLinePort::Close() {
    if (!m_line.IsOpen())
        return;
    // The loop stops watching before the descriptor it watches is closed.
    WaitFor(m_line.Fd(), false, false);
    m_pending.clear();
    m_line = SerialLine{};
}

void SerialLinePort::Write(std::string_view bytes) {
    if (!IsOpen())
        return;
    m_pending.append(bytes);
    WritePending();
}

void SerialLinePort::Watch(bool on) {
    if (on == m_watched)
        return;
    m_watched = on;
    if (IsOpen())
        Update();
}

void SerialLinePort::Collect() {
    std::array<char, 512> buffer{};
    const unsigned generation = m_generation;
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

void SerialLinePort::Writable() {
    WritePending();
}

void SerialLinePort::WritePending() {
    while (!m_pending.empty()) {
        LineTransfer written = m_line.Write(m_pending);
        if (!written.error.empty()) {
            Lost(written.error);
            return;
        }
        if (written.wouldBlock)
            break;
        // A partial write drops only the bytes taken; the rest waits until Writable is called.
        m_pending.erase(0, written.bytes);
    }
    Update();
}

void SerialLinePort::Update() {
    WaitFor(m_line.Fd(), m_watched, !m_pending.empty());
}

void SerialLinePort::Lost(const std::string& error) {
    Close();
    if (m_listener)
        m_listener->OnLost(error);
}

}  // namespace qv
