#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// A stand-in for systemd-logind on a private bus: owns org.freedesktop.login1, serves
// PowerOff(b), Suspend(b), Hibernate(b), CanSuspend() and CanHibernate() of
// org.freedesktop.login1.Manager at /org/freedesktop/login1, records every call, and sends the
// signal PrepareForShutdown(b) when told.
class FakeLogind {
  public:
    explicit FakeLogind(const std::string& busAddress);
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // "" once it serves, else why it could not.
    const std::string& Error() const { return m_error; }

    // The answers of CanSuspend and CanHibernate ("yes" unless set).
    void Answer(const std::string& canSuspend, const std::string& canHibernate);
    // Makes PowerOff, Suspend and Hibernate fail with this D-Bus error.
    void FailWith(const std::string& name, const std::string& message);
    // Sends PrepareForShutdown(start) from its own thread; returns once it is on the bus.
    void PrepareForShutdown(bool start);
    // The calls so far, e.g. "PowerOff(false)", "CanSuspend()".
    std::vector<std::string> Calls() const;

    // Method handlers (sd-bus callbacks).
    void OnAction(const std::string& method, bool interactive, std::string& errorName,
                  std::string& errorMessage);
    std::string OnCan(const std::string& method);

  private:
    void Serve(const std::string& busAddress);

    mutable std::mutex m_mutex;
    std::string m_canSuspend = "yes";
    std::string m_canHibernate = "yes";
    std::string m_failName;
    std::string m_failMessage;
    std::vector<std::string> m_calls;

    std::string m_error;
    bool m_ready = false;
    bool m_stop = false;
    std::vector<bool> m_signals;  // PrepareForShutdown arguments still to send
    size_t m_sent = 0;
    std::condition_variable m_changed;
    std::thread m_thread;
};

}  // namespace qv::test
