#pragma once

#include "platform/log_sink.h"
#include "platform/scheduler.h"
#include "shared/shutdown_gate.h"

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

class NutServer;

// The end of a countdown waits, as a primary of Network UPS Tools does, for the clients logged
// in to the UPS as secondaries to log out once they have shut down, at most "NUT Logout Wait";
// the clients that are still there then are logged by address.
class LogoutWait final : public ShutdownGate {
  public:
    LogoutWait(NutServer& server, Scheduler& scheduler, LogSink& log);
    ~LogoutWait() override;

    void SetLimit(std::chrono::seconds limit) { m_limit = limit; }
    void AwaitClients(std::function<void()> proceed) override;
    // The service stops: a wait under way ends without going on to the UPS and the host.
    void Abandon();

  private:
    // A client has left: the wait ends once none is left.
    void ClientLeft();
    void TimeUp();
    void Finish();

    NutServer& m_server;
    LogSink& m_log;
    std::unique_ptr<LoopTimer> m_timer;
    std::chrono::seconds m_limit{0};
    std::function<void()> m_proceed;  // set while a wait is under way
};

}  // namespace qv
