#pragma once

#include "link/ups_monitor.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// The link and outputs of an UpsMonitor under test, recording what it hands them.

// A link that records commands and answers every USB exchange with `usbReply`.
class FakeUpsLink final : public UpsLink {
  public:
    bool IsUsbPort() const override { return usb; }
    bool HidDeviceHeld() const override { return hidHeld; }
    void SendCommand(std::string_view text, std::function<void()> done) override {
        sent.emplace_back(text);
        if (done)
            done();
    }
    void SendCommandToUSB(std::string_view text, std::function<void(std::string)> done) override {
        sent.emplace_back(text);
        done(usbReply);
    }

    bool usb = false;
    bool hidHeld = false;
    std::string usbReply;
    std::vector<std::string> sent;
};

class RecordingStatus final : public StatusChangeSink {
  public:
    void StatusChanged(std::string_view field) override { fields.emplace_back(field); }
    std::vector<std::string> fields;
};

class RecordingHistory final : public DataHistory {
  public:
    void SaveDataHistory(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

}  // namespace qv::test
