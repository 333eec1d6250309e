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
        watched = true;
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
    void Watch(bool on) override { watched = on; }
    void Collect() override {
        ++collections;
        if (held.empty())
            return;
        std::string bytes;
        bytes.swap(held);
        listener->OnReceived(bytes, LineError::None);
    }

    // Hands bytes to the listener now, as a watched port or a collection does.
    void Arrive(std::string_view bytes, LineError error = LineError::None) {
        listener->OnReceived(bytes, error);
    }
    // Bytes reach the driver: handed over at once while the port is watched, else kept for the
    // next collection.
    void Reach(std::string_view bytes) {
        if (watched)
            Arrive(bytes);
        else
            held.append(bytes);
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
    bool watched = true;
    std::string held;
    int collections = 0;
    int opens = 0;
    int closes = 0;
    std::string openedDevice;
    std::vector<std::string> written;
};

}  // namespace qv::test
