#pragma once

#include <functional>

namespace qv {

// What the end of a countdown waits for before the UPS and the host go down: network clients
// that shut themselves down on the service's signal and are to be gone first.
class ShutdownGate {
  public:
    virtual ~ShutdownGate() = default;
    // Calls `proceed` on the loop once the clients are gone or the wait is over; at once when
    // none is there. A later call replaces a wait under way.
    virtual void AwaitClients(std::function<void()> proceed) = 0;
};

}  // namespace qv
