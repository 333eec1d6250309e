/*
 * Runs the port search as a chain of timer callbacks on the loop. Request either starts Begin or
 * records a search to run later. Begin tries USB, TrySerial walks the entries from index 1, and
 * Wait checks the probe's reply mark at each step. End reports the result and starts any recorded
 * search. The steps share the m_ports snapshot, m_running, m_requested and the one timer.
 */
#include "manager/port_search.h"

#include "platform/serial_port.h"

#include <utility>

namespace qv {

namespace {
constexpr const char* kUsbPort = "USB";
}  // namespace

PortSearch::PortSearch(Scheduler& scheduler, PortProbe& probe, LogSink& log,
                       PortSearchOutputs outputs)
    : m_probe(probe), m_log(log), m_out(std::move(outputs)), m_timer(scheduler.NewTimer()) {}

void PortSearch::Request(Origin origin) {
    // Two program requests during a search still lead to one more search, not two.
    if (m_running) {
        // The person's request counts for the search after this one.
        if (!m_requested || origin == Origin::Person)
            m_requested = origin;
        return;
    }
    Begin(origin);
}

void PortSearch::Begin(Origin origin) {
    m_running = true;
    // The entries are copied once at the start; later steps index this copy.
    m_ports = m_out.ports();
    if (origin == Origin::Program) {
        // An entry that is no port of the machine's is left out ("" is skipped below).
        for (size_t i = 1; i < m_ports.size(); ++i) {
            // Index 0 is USB and is never cleared. Cleared serial entries keep their place, so
            // indexes still match the lists.
            if (!m_out.machinePort(m_ports[i]))
                m_ports[i].clear();
        }
    }
    m_out.began();
    // With an empty list, TrySerial(1) goes straight to End(false).
    if (!m_probe.UsbHeld() || m_ports.empty()) {
        TrySerial(1);
        return;
    }
    m_out.select(0, false);
    // A failed switch to USB is logged, and the serial ports are still tried.
    if (std::string error = m_probe.UsePort(kUsbPort); !error.empty()) {
        m_log.Error("(2241): " + error);
        TrySerial(1);
        return;
    }
    if (m_out.terminating()) {
        End(false);
        return;
    }
    m_probe.ClearReplySeen();
    // 51 steps of 100 ms give USB about 5.1 s.
    Wait(0, kUsbSteps, [this] { TrySerial(1); });
}

void PortSearch::TrySerial(size_t index) {
    if (index >= m_ports.size()) {
        // Nobody answered: the first serial port, as without a search.
        if (m_ports.size() > 1) {
            m_out.select(1, false);
            // The first serial entry is used again only if it was not cleared as a foreign port.
            if (!m_ports[1].empty())
                m_probe.UsePort(m_ports[1]);
        }
        End(false);
        return;
    }
    m_out.select(static_cast<int>(index), false);
    // An entry without a device path is passed over at once, with no wait.
    if (SerialDevicePath(m_ports[index]).empty()) {
        TrySerial(index + 1);
        return;
    }
    if (m_out.terminating()) {
        End(false);
        return;
    }
    if (std::string error = m_probe.UsePort(m_ports[index]); !error.empty()) {
        m_log.Error("(2272): " + error);
        TrySerial(index + 1);
        return;
    }
    m_probe.ClearReplySeen();
    // 21 steps of 100 ms give each serial port about 2.1 s. The captured index makes the next port
    // follow this one.
    Wait(index, kSerialSteps, [this, index] { TrySerial(index + 1); });
}

void PortSearch::Wait(size_t index, int steps, std::function<void()> next) {
    // Each step arms the same timer again. Termination is checked first, so it wins over a reply
    // seen in the same step.
    m_timer->Arm(kStep, [this, index, steps, next = std::move(next)] {
        if (m_out.terminating()) {
            End(false);
        } else if (m_probe.ReplySeen()) {
            m_out.select(static_cast<int>(index), true);
            End(true);
        } else if (steps > 1) {
            // steps counts down by one per 100 ms, so a reply at any step ends the wait early.
            Wait(index, steps - 1, next);
        } else {
            next();
        }
    });
}

void PortSearch::End(bool found) {
    // m_running is cleared before ended runs, so a Request made from inside ended begins at once
    // instead of being recorded.
    m_running = false;
    m_out.ended(found);
    // A request that came meanwhile starts the next search from the loop.
    if (std::optional<Origin> next = std::exchange(m_requested, std::nullopt))
        m_timer->Arm(std::chrono::milliseconds(0), [this, origin = *next] { Begin(origin); });
}

}  // namespace qv
