#pragma once

#include <functional>
#include <string_view>

namespace qv {

// Sends a command text to the UPS over whatever link is configured (SendCommand); `done` runs
// when the send is over.
class UpsCommands {
  public:
    virtual ~UpsCommands() = default;
    virtual void SendCommand(std::string_view text, std::function<void()> done = {}) = 0;
};

}  // namespace qv
