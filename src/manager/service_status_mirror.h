#pragma once

#include "shared/shutdown_sequence.h"

#include <string>

namespace qv {

// Beside the service the manager runs no countdown of its own (two countdowns would disagree
// as soon as a delay changes): it shows the service's, and takes the UPS's description from
// the service too, both read from the status the service publishes. Asking the UPS through the
// service would make the service raise "communication established" for every manager start.
class ServiceStatusMirror {
  public:
    ServiceStatusMirror(std::string boardName, CountdownDisplay* display)
        : m_boardName(std::move(boardName)), m_display(display) {}

    // Reads the service's status (four times a second) and shows its countdown's changes.
    void Tick();
    // The countdown no longer shows (the manager stopped relaying).
    void Forget();
    // The service's description of the UPS; empty until known.
    const std::string& Description() const { return m_description; }

  private:
    void ShowSeconds(int seconds);

    std::string m_boardName;
    CountdownDisplay* m_display;
    int m_seconds = 0;
    std::string m_description;
};

}  // namespace qv
