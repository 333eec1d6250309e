/*
 * Asks systemd-logind over the system D-Bus to suspend, hibernate or power off, and asks whether
 * suspend and hibernate are allowed. Each request opens its own SystemBus on a worker thread and
 * calls the Manager method with interactive set to false. The error text goes back through the
 * Scheduler, so the Done callback runs on the scheduler's thread rather than the worker's. A
 * shared alive flag, cleared in the destructor before the workers are joined, stops a report
 * posted late from calling Done after the control is gone. The Can* queries run synchronously on
 * the caller's thread.
 */
#include "platform/power_control.h"

#include "platform/file_io.h"
#include "platform/worker_threads.h"

#include <systemd/sd-bus.h>
#include <atomic>

namespace qv {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kObject = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";

// One connection to the system bus for one call; sd-bus objects stay on the thread that made
// them.
class SystemBus {
  public:
    SystemBus() {
        int result = ::sd_bus_open_system(&m_bus);
        if (result < 0) {
            m_bus = nullptr;
            m_error = "Cannot connect to the system bus: " + SystemMessage(-result);
        }
    }
    // Queued messages are flushed before the connection is closed and released.
    ~SystemBus() { ::sd_bus_flush_close_unref(m_bus); }
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    // Calls a Manager method with the given argument signature and value; returns "" or the
    // error's message, and the reply in `reply` (when asked for).
    template <typename... Args>
    std::string Call(const char* method, sd_bus_message** reply, const char* signature,
                     Args... args) {
        if (!m_bus)
            return m_error;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int result = ::sd_bus_call_method(m_bus, kService, kObject, kInterface, method, &error,
                                          reply, signature, args...);
        std::string message;
        if (result < 0) {
            // Uses the bus error's own message if there is one; a failure that carries no D-Bus
            // error falls back to the errno text of the negative result.
            message = error.message ? error.message : SystemMessage(-result);
        }
        ::sd_bus_error_free(&error);
        return message;
    }

  private:
    sd_bus* m_bus = nullptr;
    std::string m_error;
};

// The return after the switch also covers values outside the enum, which are treated as PowerOff.
const char* MethodOf(PowerAction action) {
    switch (action) {
        case PowerAction::Suspend:
            return "Suspend";
        case PowerAction::Hibernate:
            return "Hibernate";
        case PowerAction::PowerOff:
            break;
    }
    return "PowerOff";
}

// "yes" from one of logind's Can* methods.
bool Allowed(const char* method) {
    SystemBus bus;
    sd_bus_message* reply = nullptr;
    bool allowed = false;
    if (bus.Call(method, &reply, "").empty()) {
        const char* answer = nullptr;
        // The reply is read only when the call succeeded; a failed read, or any answer other than
        // exactly "yes", counts as not allowed.
        allowed = ::sd_bus_message_read(reply, "s", &answer) > 0 && std::string(answer) == "yes";
    }
    ::sd_bus_message_unref(reply);
    return allowed;
}

class LogindPowerControl final : public PowerControl {
  public:
    explicit LogindPowerControl(Scheduler& scheduler) : m_scheduler(scheduler) {}
    ~LogindPowerControl() override {
        // Cleared before joining, so that reports already posted to the scheduler but not yet run
        // are dropped.
        m_alive->store(false);
        m_threads.JoinAll();
    }

    void Request(PowerAction action, Done done) override {
        // The lambda copies the shared flag instead of reading it through this, so a job that runs
        // after destruction still sees false. On success Done gets (true, "").
        auto report = [this, alive = m_alive, done = std::move(done)](std::string error) {
            m_scheduler.Post([alive, done, error = std::move(error)] {
                if (alive->load())
                    done(error.empty(), error);
            });
        };
        const char* method = MethodOf(action);
        auto error = m_threads.Start([method, report] {
            SystemBus bus;
            // The trailing 0 is the boolean argument that the signature "b" asks for.
            report(bus.Call(method, nullptr, "b", 0));  // interactive = false
        });
        // If no thread could be started, the failure takes the same posted path, so Done never
        // runs inside Request itself.
        if (!error.empty())
            report(error);
    }

    bool CanSuspend() override { return Allowed("CanSuspend"); }
    bool CanHibernate() override { return Allowed("CanHibernate"); }

  private:
    Scheduler& m_scheduler;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    WorkerThreads m_threads;
};

}  // namespace

std::unique_ptr<PowerControl> MakeLogindPowerControl(Scheduler& scheduler) {
    return std::make_unique<LogindPowerControl>(scheduler);
}

}  // namespace qv
