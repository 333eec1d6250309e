#pragma once

#include "tools/qvupssim/sim_clock.h"
#include "tools/qvupssim/ups_simulator.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <functional>
#include <string>

namespace qv::sim {

// The control socket: a UNIX stream socket taking control lines, several per connection and
// from several connections at a time, each answered at once.
class ControlServer {
  public:
    struct Hooks {
        std::function<void(std::string)> sendNoise;  // bytes for the serial line, at once
        std::function<void()> quit;                  // after the answer to "quit" is written
    };

    ControlServer(asio::io_context& io, UpsSimulator& simulator, const SimClock& clock,
                  Hooks hooks);
    // Closes the socket and removes its file.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens at `path`, replacing a socket file that nobody answers on (left by an earlier
    // run). Empty string on success, else the reason.
    std::string Listen(const std::string& path);
    void Start();

  private:
    asio::awaitable<void> Accept();
    asio::awaitable<void> Serve(asio::local::stream_protocol::socket socket);

    asio::local::stream_protocol::acceptor m_acceptor;
    UpsSimulator& m_simulator;
    const SimClock& m_clock;
    Hooks m_hooks;
    std::string m_path;
};

}  // namespace qv::sim
