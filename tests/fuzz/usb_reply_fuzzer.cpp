// The USB path of UPS replies: one TUSBReader exchange with a device that plays the input as its
// reports, then the reply through the poll step to the decoders.
//
// Input: byte 0 gives the input report length (2 + its low six bits, so 2 to 65 bytes) and, in
// its two high bits, the command ("Q1", "I", "F" or "T"); bit 0 of byte 1 sends the exchange
// down the feature path. The rest is what the device returns: the fetched feature report, or
// the input reports one after another (identifier byte included, the last one maybe short).

#include "fuzz/fuzz_check.h"
#include "fuzz/monitor_harness.h"
#include "link/hid_reports.h"
#include "link/usb_reader.h"
#include "platform/hid_backend.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fuzz {
namespace {

// What the device plays and what it was sent.
struct DeviceScript {
    std::string_view rest;  // bytes still to hand out
    size_t reportLength = 0;
    std::vector<std::vector<uint8_t>> written;
    std::vector<std::vector<uint8_t>> reports;  // input reports handed out
    std::vector<uint8_t> featureSent;
    std::vector<uint8_t> featureFetched;
};

class PlayedHandle final : public HidDeviceHandle {
  public:
    explicit PlayedHandle(DeviceScript& script) : m_script(script) {}

    HidTransfer WriteOutputReport(std::span<const uint8_t> report) override {
        m_script.written.emplace_back(report.begin(), report.end());
        return {report.size(), {}};
    }
    HidTransfer ReadInputReport(std::span<uint8_t> buffer, std::chrono::milliseconds) override {
        if (m_script.rest.empty())
            return {0, "no more reports"};
        size_t length = std::min({m_script.rest.size(), m_script.reportLength, buffer.size()});
        std::copy_n(m_script.rest.begin(), length, buffer.begin());
        m_script.reports.emplace_back(buffer.begin(), buffer.begin() + length);
        m_script.rest.remove_prefix(length);
        return {length, {}};
    }
    HidTransfer SendFeatureReport(std::span<const uint8_t> report) override {
        m_script.featureSent.assign(report.begin(), report.end());
        return {report.size(), {}};
    }
    HidTransfer GetFeatureReport(std::span<uint8_t> buffer) override {
        size_t length = std::min(buffer.size(), m_script.rest.size());
        std::copy_n(m_script.rest.begin(), length, buffer.begin());
        m_script.featureFetched.assign(buffer.begin(), buffer.end());
        return {length, {}};
    }

  private:
    DeviceScript& m_script;
};

class PlayedBackend final : public HidBackend {
  public:
    explicit PlayedBackend(DeviceScript& script) : m_script(script) {}
    std::vector<HidDeviceInfo> Enumerate() override { return {}; }
    std::unique_ptr<HidDeviceHandle> Open(const std::string&, std::string&) override {
        return std::make_unique<PlayedHandle>(m_script);
    }
    std::string Watch(std::function<void(HidDeviceChanges)>) override { return {}; }

  private:
    DeviceScript& m_script;
};

constexpr std::array<std::string_view, 4> kCommands = {"Q1\r", "I\r", "F\r", "T\r"};
constexpr size_t kOutputReportLength = 9;
constexpr size_t kFeatureReportLength = 65;

void CheckOutputReportExchange(const DeviceScript& script, std::string_view command,
                               const TUSBReader::Result& result) {
    QV_FUZZ_CHECK(script.written.size() == 1);
    QV_FUZZ_CHECK(script.written[0] == OutputReport(command, kOutputReportLength));
    QV_FUZZ_CHECK(script.reports.size() <= static_cast<size_t>(ReplyAttempts(command)));
    if (!HasReply(command))
        QV_FUZZ_CHECK(script.reports.empty() && result.reply.empty());
    size_t received = 0;
    for (size_t i = 0; i < script.reports.size(); ++i) {
        const auto& report = script.reports[i];
        received += report.size() - 1;
        // Reading stops at the report that brings the carriage return.
        if (std::find(report.begin() + 1, report.end(), '\r') != report.end())
            QV_FUZZ_CHECK(i + 1 == script.reports.size());
    }
    QV_FUZZ_CHECK(result.reply.size() <= received);
    QV_FUZZ_CHECK(result.error.empty() || result.error == "Read Error from HID: (no more reports)");
}

void CheckFeatureExchange(const DeviceScript& script, std::string_view command,
                          const TUSBReader::Result& result) {
    QV_FUZZ_CHECK(script.written.empty() && script.reports.empty());
    QV_FUZZ_CHECK(script.featureSent.size() == kFeatureSendLength);
    QV_FUZZ_CHECK(script.featureSent[0] == kFeatureReportId);
    QV_FUZZ_CHECK(script.featureSent[2] == command.size());
    QV_FUZZ_CHECK(script.featureFetched.size() == kFeatureFetchLength);
    QV_FUZZ_CHECK(result.reply.size() <= kFeatureFetchLength);
    QV_FUZZ_CHECK(result.reply.find('\0') == std::string::npos);
    QV_FUZZ_CHECK(result.error.empty());
}

// The reply as the poll step takes it: a status reply when the link has its information, else an
// information reply.
void Poll(std::string_view command, const std::string& reply) {
    MonitorHarness harness;
    harness.link.usb = true;
    harness.link.hidHeld = true;
    harness.link.usbReply = reply;
    if (command != "I\r")
        harness.state.InfoText = " MAKER CO\rSMART 1000\rV1.0";
    bool finished = false;
    harness.monitor.PollUps([&] { finished = true; });
    QV_FUZZ_CHECK(finished);
    if (command == "I\r")
        QV_FUZZ_CHECK(harness.Published("InfoUPS") ==
                      (!reply.empty() && reply.front() == '#' && !HoldsControlByte(reply)));
    else if (reply.empty() || reply.front() != '(')
        QV_FUZZ_CHECK(harness.board.posts.empty());
    harness.CheckOutputs();
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    if (size < 2)
        return 0;
    std::string_view command = fuzz::kCommands[data[0] >> 6];
    bool feature = (data[1] & 1) != 0;
    fuzz::DeviceScript script;
    script.reportLength = 2 + (data[0] & 0x3F);
    script.rest = fuzz::AsText(data + 2, size - 2);

    HidDeviceInfo device;
    device.path = "played";
    device.inputReportLength = script.reportLength;
    device.outputReportLength = fuzz::kOutputReportLength;
    device.featureReportLength = feature ? fuzz::kFeatureReportLength : 0;
    fuzz::PlayedBackend backend(script);
    TUSBReader::Result result;
    {
        TUSBReader reader(backend, device, std::string(command),
                          [&](TUSBReader::Result finished) { result = std::move(finished); });
        QV_FUZZ_CHECK(reader.Start().empty());
        reader.Join();
    }
    QV_FUZZ_CHECK(result.done && result.failure.empty());
    QV_FUZZ_CHECK(fuzz::IsTrimmed(result.reply));
    if (feature)
        fuzz::CheckFeatureExchange(script, command, result);
    else
        fuzz::CheckOutputReportExchange(script, command, result);
    fuzz::Poll(command, result.reply);
    return 0;
}
