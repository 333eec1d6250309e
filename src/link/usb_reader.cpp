#include "link/usb_reader.h"

#include "link/hid_reports.h"
#include "shared/text.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <vector>

namespace qv {

namespace {
// How long one read waits before the terminate request is looked at again.
constexpr std::chrono::milliseconds kReadSlice{10};
}  // namespace

TUSBReader::TUSBReader(HidBackend& backend, HidDeviceInfo device, std::string command,
                       Finished finished)
    : m_backend(backend),
      m_device(std::move(device)),
      m_command(std::move(command)),
      m_finished(std::move(finished)) {}

TUSBReader::~TUSBReader() {
    Terminate();
    Join();
}

std::string TUSBReader::Start() {
    try {
        m_thread = std::thread([this] { m_finished(Execute()); });
    } catch (const std::system_error& error) {
        return error.what();
    }
    return {};
}

void TUSBReader::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

TUSBReader::Result TUSBReader::Execute() {
    try {
        // The feature path runs here too: its transfers may take as long as the device wants.
        if (m_device.featureReportLength == 0 && m_device.outputReportLength == 0)
            return {};
        std::string error;
        auto handle = m_backend.Open(m_device.path, error);
        // A device that cannot be opened can be neither written nor read.
        if (!handle)
            return {true, {}, {}, {}};
        if (m_device.featureReportLength > 0)
            return FeatureExchange(*handle);
        return OutputReportExchange(*handle);
    } catch (const std::exception& error) {
        return {true, {}, {}, error.what()};
    }
}

TUSBReader::Result TUSBReader::FeatureExchange(HidDeviceHandle& handle) {
    Result result{true, {}, {}, {}};
    auto report = FeatureReport(m_command);
    if (handle.SendFeatureReport({report.data(), kFeatureSendLength}).Failed())
        return result;
    auto fetched = handle.GetFeatureReport({report.data(), kFeatureFetchLength});
    if (fetched.Failed())
        return result;
    // Bytes the device did not return are not part of its reply.
    size_t length = std::min(fetched.bytes, kFeatureFetchLength);
    std::fill(report.begin() + static_cast<std::ptrdiff_t>(length), report.end(), uint8_t{0});
    result.reply = FeatureReplyText(report);
    return result;
}

TUSBReader::Result TUSBReader::OutputReportExchange(HidDeviceHandle& handle) {
    Result result{true, {}, {}, {}};
    auto written = handle.WriteOutputReport(OutputReport(m_command, m_device.outputReportLength));
    if (written.Failed()) {
        result.error = "Write Error to HID: (" + written.error + ")";
        return result;
    }
    if (Terminated() || !HasReply(m_command) || m_device.inputReportLength == 0)
        return result;

    std::vector<uint8_t> buffer(std::max(kReportBufferLength, m_device.inputReportLength));
    for (int attempts = ReplyAttempts(m_command); attempts > 0; --attempts) {
        std::fill(buffer.begin(), buffer.end(), uint8_t{0});
        HidTransfer read;
        do {
            if (Terminated())
                return result;
            read = handle.ReadInputReport(buffer, kReadSlice);
        } while (!read.Failed() && read.bytes == 0);
        if (read.Failed()) {
            result.error = "Read Error from HID: (" + read.error + ")";
            break;
        }
        // Byte 0 is the report identifier; every other byte is a character, zeros included.
        std::string received(
            buffer.begin() + 1,
            buffer.begin() + static_cast<std::ptrdiff_t>(std::min(read.bytes, buffer.size())));
        result.reply = Trim(result.reply + received);
        // The trim takes a final carriage return away: look for it in what just arrived.
        if (received.find('\r') != std::string::npos)
            break;
    }
    return result;
}

}  // namespace qv
