#pragma once

#include "tools/qvupssim/command_framer.h"
#include "tools/qvupssim/reply_pacer.h"
#include "tools/qvupssim/sim_clock.h"
#include "tools/qvupssim/ups_simulator.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <string>

namespace qv::sim {

// The UPS end of the serial line: reads commands from the pseudo-terminal's master, hands them
// to the simulator and writes each reply once its wire time has passed.
class PtyPort {
  public:
    // `fail` is called with an exit status when the line cannot be used any more.
    PtyPort(asio::io_context& io, int masterFd, UpsSimulator& simulator, const SimClock& clock,
            int speed, std::function<void(int)> fail);

    void Start();
    // Writes `bytes` at once, ahead of replies still waiting for their time.
    void Send(std::string bytes);

  private:
    asio::awaitable<void> ReadCommands();
    asio::awaitable<void> WriteOutgoing();
    void Queue(ReplyPacer::TimePoint due, std::string bytes);

    asio::posix::stream_descriptor m_master;
    asio::steady_timer m_wake;
    asio::steady_timer m_idle;  // the wait while nobody holds the port open
    UpsSimulator& m_simulator;
    const SimClock& m_clock;
    ReplyPacer m_pacer;
    CommandFramer m_framer;
    std::function<void(int)> m_fail;
    // Bytes to write, by the time they are due; equal times keep their order.
    std::multimap<ReplyPacer::TimePoint, std::string> m_outgoing;
};

}  // namespace qv::sim
