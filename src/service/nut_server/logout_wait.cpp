/*
 * A shutdown step is held until the NUT server lists no secondaries or the limit runs out. The
 * server's logout callback and one timer both lead to Finish, which runs the stored continuation
 * at most once per wait.
 */
#include "service/nut_server/logout_wait.h"

#include "service/nut_server/nut_server.h"

#include <string>
#include <vector>

namespace qv {

namespace {

std::string Joined(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& address : addresses)
        text += (text.empty() ? "" : ", ") + address;
    return text;
}

}  // namespace

LogoutWait::LogoutWait(NutServer& server, Scheduler& scheduler, LogSink& log)
    : m_server(server), m_log(log), m_timer(scheduler.NewTimer()) {
    // The callback captures this, so the destructor clears it and cancels the timer before the
    // object goes.
    m_server.OnLogout([this] { ClientLeft(); });
}

LogoutWait::~LogoutWait() {
    m_server.OnLogout({});
    m_timer->Cancel();
}

void LogoutWait::AwaitClients(std::function<void()> proceed) {
    // A new wait cancels any timer left from an earlier one and replaces its continuation.
    m_timer->Cancel();
    m_proceed = std::move(proceed);
    std::vector<std::string> secondaries = m_server.Secondaries();
    if (secondaries.empty()) {
        Finish();
        return;
    }
    // A limit of zero or less ends the wait at once, logging the clients still logged in.
    if (m_limit.count() <= 0) {
        TimeUp();
        return;
    }
    m_log.Info("Shutdown: waiting up to " + std::to_string(m_limit.count()) +
               " s for NUT clients to log out: " + Joined(secondaries));
    m_timer->Arm(m_limit, [this] { TimeUp(); });
}

void LogoutWait::Abandon() {
    if (!m_proceed)
        return;
    m_log.Error("Error Shutdown: the service stopped while waiting for NUT clients to log out");
    m_timer->Cancel();
    m_proceed = nullptr;
}

void LogoutWait::ClientLeft() {
    // A logout outside a wait, or while secondaries remain, changes nothing.
    if (!m_proceed || !m_server.Secondaries().empty())
        return;
    m_log.Info("Shutdown: every NUT client has logged out");
    m_timer->Cancel();
    Finish();
}

void LogoutWait::TimeUp() {
    m_log.Error("Error Shutdown: NUT clients still logged in after " +
                std::to_string(m_limit.count()) + " s: " + Joined(m_server.Secondaries()));
    Finish();
}

void LogoutWait::Finish() {
    // m_proceed is cleared before the call, since a moved-from function need not be empty; a
    // logout or time-up afterwards then finds no wait to finish.
    auto proceed = std::move(m_proceed);
    m_proceed = nullptr;
    if (proceed)
        proceed();
}

}  // namespace qv
