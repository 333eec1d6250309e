/*
 * Owns the HID handle and the one thread that uses it, alternating between queued transfers and
 * timed waits for input reports. Post queues a transfer under the mutex and wakes the thread. Run
 * carries out one transfer at a time, and otherwise waits up to kInputSlice for an input report,
 * so a queued transfer waits about one slice at most. Without input reading, the thread sleeps on
 * the condition variable until a transfer or stop arrives.
 */
#include "link/power_device_session.h"

#include <algorithm>
#include <system_error>

namespace qv {

PowerDeviceSession::PowerDeviceSession(std::unique_ptr<HidDeviceHandle> handle, size_t inputLength,
                                       Callbacks callbacks)
    : m_handle(std::move(handle)),
      m_inputLength(inputLength),
      m_callbacks(std::move(callbacks)),
      m_reading(inputLength > 0) {}

PowerDeviceSession::~PowerDeviceSession() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::string PowerDeviceSession::Start() {
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        return error.what();
    }
    return {};
}

void PowerDeviceSession::Post(Transfer transfer) {
    {
        std::lock_guard lock(m_mutex);
        m_transfers.push_back(std::move(transfer));
    }
    m_wake.notify_all();
}

void PowerDeviceSession::Run() {
    // Room for the longest report and its id byte, which the backend puts first.
    std::vector<uint8_t> buffer(std::max<size_t>(m_inputLength, 2));
    for (;;) {
        Transfer transfer;
        {
            std::unique_lock lock(m_mutex);
            // While reading, there is no wait here; the timed read below is the pause.
            if (!m_reading)
                m_wake.wait(lock, [&] { return m_stop || !m_transfers.empty(); });
            if (m_stop)
                return;
            if (!m_transfers.empty()) {
                transfer = std::move(m_transfers.front());
                m_transfers.pop_front();
            }
        }
        if (transfer) {
            transfer(*m_handle);
            continue;
        }
        HidTransfer read = m_handle->ReadInputReport(buffer, kInputSlice);
        if (read.Failed()) {
            {
                std::lock_guard lock(m_mutex);
                // Reading stops for good, so readFailed is called once and the thread waits for
                // transfers from then on.
                m_reading = false;
            }
            m_callbacks.readFailed(read.error);
        } else if (read.bytes > 0) {
            m_callbacks.input(
                {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(read.bytes, buffer.size()))});
        }
    }
}

}  // namespace qv
