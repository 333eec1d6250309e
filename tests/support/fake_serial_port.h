#pragma once

#include "platform/serial_port.h"

#include <string>
#include <vector>

namespace qv::test {

// A serial port whose device, writes and busy state the test controls.
class FakeSerialPort final : public SerialPort {
  public:
    void SetListener(Listener* l) override { listener = l; }
    std::string Open(const std::string& device) override {
        ++opens;
        openedDevice = device;
        if (!deviceThere)
            return "No such file or directory";
        open = true;
        return {};
    }
    void Close() override {
        if (open)
            ++closes;
        open = false;
    }
    bool IsOpen() const override { return open; }
    bool SendInProgress() const override { return busy; }
    void Write(std::string_view bytes) override { written.emplace_back(bytes); }

    void Arrive(std::string_view bytes, LineError error = LineError::None) {
        listener->OnReceived(bytes, error);
    }
    void Vanish() {
        open = false;
        deviceThere = false;
        listener->OnLost("Input/output error");
    }

    Listener* listener = nullptr;
    bool deviceThere = true;
    bool open = false;
    bool busy = false;
    int opens = 0;
    int closes = 0;
    std::string openedDevice;
    std::vector<std::string> written;
};

}  // namespace qv::test
