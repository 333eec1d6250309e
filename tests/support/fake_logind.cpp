/*
 * Runs a fake login manager on a thread of its own. The constructor starts Serve and blocks until
 * the bus setup has succeeded or failed, and the destructor raises m_stop and joins. Serve
 * registers kManager with this object as userdata, so Action and Can hand each call to OnAction
 * and OnCan. The test's threads and the serving thread share state only under m_mutex: the answers
 * and failures the test sets, the calls the handlers record, and the PrepareForShutdown requests
 * queued in m_signals, which the loop sends and counts in m_sent.
 */
#include "support/fake_logind.h"

#include <systemd/sd-bus.h>
#include <cstring>

namespace qv::test {

namespace {

FakeLogind& Self(void* userdata) {
    return *static_cast<FakeLogind*>(userdata);
}

// Reads the one boolean argument; a malformed message hands the negative error code back to
// sd-bus.
int Action(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    int interactive = 0;
    int result = ::sd_bus_message_read(message, "b", &interactive);
    if (result < 0)
        return result;
    std::string name, text;
    Self(userdata).OnAction(::sd_bus_message_get_member(message), interactive != 0, name, text);
    // A non-empty error name, set through FailWith, turns the call into a D-Bus error reply;
    // otherwise the call gets an empty method return.
    if (!name.empty())
        return ::sd_bus_error_set(error, name.c_str(), text.c_str());
    return ::sd_bus_reply_method_return(message, "");
}

int Can(sd_bus_message* message, void* userdata, sd_bus_error*) {
    std::string answer = Self(userdata).OnCan(::sd_bus_message_get_member(message));
    return ::sd_bus_reply_method_return(message, "s", answer.c_str());
}

const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("PowerOff", "b", "", Action, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Suspend", "b", "", Action, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Hibernate", "b", "", Action, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CanSuspend", "", "s", Can, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CanHibernate", "", "s", Can, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

FakeLogind::FakeLogind(const std::string& busAddress) {
    m_thread = std::thread([this, busAddress] { Serve(busAddress); });
    std::unique_lock lock(m_mutex);
    // Waits for Serve to set m_ready, so Error() already holds its final value once the
    // constructor returns.
    m_changed.wait(lock, [this] { return m_ready; });
}

FakeLogind::~FakeLogind() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_thread.join();
}

// The bus connection lives and dies on this thread.
void FakeLogind::Serve(const std::string& busAddress) {
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    std::string error;
    int result = ::sd_bus_new(&bus);
    if (result >= 0)
        result = ::sd_bus_set_address(bus, busAddress.c_str());
    if (result >= 0)
        result = ::sd_bus_set_bus_client(bus, 1);
    if (result >= 0)
        result = ::sd_bus_start(bus);
    if (result >= 0)
        result = ::sd_bus_request_name(bus, "org.freedesktop.login1", 0);
    if (result >= 0) {
        result = ::sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/login1",
                                            "org.freedesktop.login1.Manager", kManager, this);
    }
    if (result < 0)
        error = std::string("fake logind: ") + std::strerror(-result);
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_ready = true;
        // A setup failure also sets m_stop, so the loop below exits at once and the slot and
        // connection are released.
        m_stop = m_stop || !error.empty();
    }
    m_changed.notify_all();
    for (;;) {
        std::vector<bool> signals;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
            // The queued arguments are taken out under the lock and sent without it, so the bus
            // calls below never hold m_mutex while the handlers run from sd_bus_process and lock
            // it themselves.
            signals.swap(m_signals);
        }
        for (bool start : signals) {
            ::sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                 "PrepareForShutdown", "b", start ? 1 : 0);
            ::sd_bus_flush(bus);
        }
        if (!signals.empty()) {
            std::lock_guard lock(m_mutex);
            m_sent += signals.size();
            m_changed.notify_all();
        }
        // Handles one pending message per call and dispatches method calls to Action and Can. A
        // positive result loops again without waiting, and a negative one ends the thread.
        result = ::sd_bus_process(bus, nullptr);
        if (result < 0)
            break;
        if (result == 0)
            ::sd_bus_wait(bus, 50000);  // microseconds; then look at m_stop again
    }
    ::sd_bus_slot_unref(slot);
    ::sd_bus_flush_close_unref(bus);
}

void FakeLogind::PrepareForShutdown(bool start) {
    std::unique_lock lock(m_mutex);
    m_signals.push_back(start);
    // For example, with m_sent at 3 and this the only queued signal, wanted is 4, so the caller
    // returns once the loop has flushed it. m_stop also releases the caller when the server stops
    // or failed to start.
    size_t wanted = m_sent + m_signals.size();
    m_changed.wait(lock, [&] { return m_sent >= wanted || m_stop; });
}

void FakeLogind::Answer(const std::string& canSuspend, const std::string& canHibernate) {
    std::lock_guard lock(m_mutex);
    m_canSuspend = canSuspend;
    m_canHibernate = canHibernate;
}

void FakeLogind::FailWith(const std::string& name, const std::string& message) {
    std::lock_guard lock(m_mutex);
    m_failName = name;
    m_failMessage = message;
}

std::vector<std::string> FakeLogind::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeLogind::OnAction(const std::string& method, bool interactive, std::string& errorName,
                          std::string& errorMessage) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(method + (interactive ? "(true)" : "(false)"));
    errorName = m_failName;
    errorMessage = m_failMessage;
}

std::string FakeLogind::OnCan(const std::string& method) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(method + "()");
    // Any method other than CanSuspend gets the hibernate answer; kManager routes only CanSuspend
    // and CanHibernate here.
    return method == "CanSuspend" ? m_canSuspend : m_canHibernate;
}

}  // namespace qv::test
