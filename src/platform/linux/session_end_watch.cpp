/*
 * Watches for the end of the session on a background thread: SIGTERM or SIGINT, and logind's
 * PrepareForShutdown signal on the system bus. The signal handler and the destructor write bytes
 * into one non-blocking pipe, which the thread polls together with the bus connection. Every
 * outcome is posted to the caller's Scheduler rather than called on the watch thread. A shared
 * alive flag keeps posted calls from running once the watch is destroyed. The bus is opened, used
 * and closed on that thread only.
 */
#include "platform/session_end_watch.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

namespace qv {

namespace {

// These are the signals caught when terminationSignals is set. m_previous keeps their earlier
// actions in the same order.
constexpr std::array kTerminationSignals = {SIGTERM, SIGINT};

// The write end of the pipe the signal handler reports into (a handler can only write a byte).
std::atomic<int> g_signalPipe{-1};

void OnTerminationSignal(int signal) {
    // write may change errno, which the interrupted code could be about to read.
    int savedErrno = errno;
    // A signal number fits in a byte and is never zero, so zero stays free for the destructor's
    // wake-up.
    auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe.load(), &number, 1);
    errno = savedErrno;
}

// Milliseconds until sd-bus wants to be processed again, for poll(); -1 for no limit.
int BusTimeout(sd_bus* bus) {
    uint64_t until = 0;
    // UINT64_MAX means sd-bus has no deadline.
    if (::sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX)
        return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t nowUs = static_cast<uint64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    // Rounded up so poll does not wake a moment early and spin: 1500 µs left gives 2 ms. A
    // deadline already past gives 0.
    return until <= nowUs ? 0 : static_cast<int>((until - nowUs + 999) / 1000);
}

class LinuxSessionEndWatch final : public SessionEndWatch {
  public:
    LinuxSessionEndWatch(Scheduler& scheduler, SessionEndSources sources, SessionEndCalls calls)
        : m_scheduler(scheduler), m_sources(sources), m_calls(std::move(calls)) {
        // The pipe is non-blocking so ReadSignals can drain it until it is empty. If it cannot be
        // made, no thread starts, and the destructor's descriptor checks skip the rest.
        if (::pipe2(m_wake.data(), O_CLOEXEC | O_NONBLOCK) < 0) {
            Report(m_calls.failed, "Cannot watch the end of the session: " + SystemMessage(errno));
            return;
        }
        if (m_sources.terminationSignals)
            CatchSignals();
        // The thread starts last because Run reads the pipe and the sources.
        m_thread = std::thread([this] { Run(); });
    }

    ~LinuxSessionEndWatch() override {
        // The flag is cleared first, so calls already posted to the scheduler do nothing from here
        // on.
        m_alive->store(false);
        if (m_sources.terminationSignals && m_wake[1] >= 0) {
            // The earlier handlers come back before g_signalPipe is cleared and the pipe closed.
            for (size_t i = 0; i < kTerminationSignals.size(); ++i)
                ::sigaction(kTerminationSignals[i], &m_previous[i], nullptr);
            g_signalPipe.store(-1);
        }
        // m_stop is set before the wake byte, so the thread sees it as soon as it wakes.
        m_stop.store(true);
        if (m_wake[1] >= 0)
            Wake(0);
        if (m_thread.joinable())
            m_thread.join();
        // The ends are closed only after the join, because the thread polls the read end until
        // then.
        for (int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    LinuxSessionEndWatch(const LinuxSessionEndWatch&) = delete;
    LinuxSessionEndWatch& operator=(const LinuxSessionEndWatch&) = delete;

    // PrepareForShutdown(b): true when the shutdown begins, false when it was called off.
    void OnPrepareForShutdown(sd_bus_message* message) {
        int start = 0;
        // A false argument, meaning the shutdown was called off, or an unreadable message reports
        // nothing.
        if (::sd_bus_message_read(message, "b", &start) > 0 && start)
            Report(m_calls.ending, "PrepareForShutdown");
    }

  private:
    // The signals and the stop request share one pipe: a signal writes its number, the
    // destructor a zero.
    void CatchSignals() {
        // The write end is kept in a global because a signal handler cannot reach this object.
        g_signalPipe.store(m_wake[1]);
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART keeps the rest of the program's blocking calls from failing with EINTR when a
        // signal arrives.
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < kTerminationSignals.size(); ++i)
            ::sigaction(kTerminationSignals[i], &action, &m_previous[i]);
    }

    void Wake(unsigned char byte) {
        // A failed write is ignored. A full pipe already holds bytes that will wake the thread.
        [[maybe_unused]] ssize_t written = ::write(m_wake[1], &byte, 1);
    }

    void Report(const std::function<void(const std::string&)>& call, std::string text) {
        if (!call)
            return;
        // The task holds the shared flag rather than the object, so it stays valid after the watch
        // is gone and then does nothing.
        m_scheduler.Post([alive = m_alive, call, text = std::move(text)] {
            if (alive->load())
                call(text);
        });
    }

    // The bus connection lives and dies on this thread.
    void Run() {
        // When logind shutdown is not requested, the loop waits on the pipe alone.
        sd_bus* bus = m_sources.logindShutdown ? OpenBus() : nullptr;
        while (!m_stop.load()) {
            // The bus slot starts at fd -1, which poll ignores.
            std::array<pollfd, 2> fds{pollfd{m_wake[0], POLLIN, 0}, pollfd{-1, 0, 0}};
            int timeout = -1;
            if (bus) {
                fds[1] = {::sd_bus_get_fd(bus), static_cast<short>(::sd_bus_get_events(bus)), 0};
                timeout = BusTimeout(bus);
            }
            // EINTR just starts another round. Any other poll error ends the thread without a
            // report.
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN)
                ReadSignals();
            // The bus is processed every round, not only when its descriptor is ready, so
            // deadlines from BusTimeout are served too. On failure, the null returned by
            // sd_bus_flush_close_unref leaves the loop on the pipe alone.
            if (bus && ProcessBus(bus) < 0) {
                bus = ::sd_bus_flush_close_unref(bus);
                Report(m_calls.failed, "The system bus went away");
            }
        }
        ::sd_bus_flush_close_unref(bus);
    }

    void ReadSignals() {
        unsigned char numbers[16];
        ssize_t count = 0;
        // The loop stops when read returns 0 or -1, which is EAGAIN once the non-blocking pipe is
        // empty.
        while ((count = ::read(m_wake[0], numbers, sizeof numbers)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                // A zero byte is the destructor's wake-up and not a signal. A 15 from SIGTERM is
                // reported as "SIGTERM".
                if (numbers[i] != 0)
                    Report(m_calls.ending, std::string("SIG") + ::sigabbrev_np(numbers[i]));
            }
        }
    }

    sd_bus* OpenBus() {
        sd_bus* bus = nullptr;
        int result = ::sd_bus_open_system(&bus);
        if (result >= 0) {
            // The match is added asynchronously. The second callback gets the reply to adding it
            // and reports Watching or the failure. The this pointer outlives the bus, because the
            // destructor joins the thread that closes it.
            result = ::sd_bus_match_signal_async(
                bus, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                "org.freedesktop.login1.Manager", "PrepareForShutdown",
                [](sd_bus_message* message, void* self, sd_bus_error*) {
                    static_cast<LinuxSessionEndWatch*>(self)->OnPrepareForShutdown(message);
                    return 0;
                },
                [](sd_bus_message* reply, void* self, sd_bus_error*) {
                    auto* watch = static_cast<LinuxSessionEndWatch*>(self);
                    const sd_bus_error* error = ::sd_bus_message_get_error(reply);
                    if (error) {
                        watch->FailedToWatch(error->message);
                    } else {
                        watch->Watching();
                    }
                    return 0;
                },
                this);
        }
        // result is negative if either the open or the adding of the match failed; bus is still
        // null if the open failed.
        if (result < 0) {
            ::sd_bus_flush_close_unref(bus);
            // sd-bus returns negative errno values, hence the negation.
            FailedToWatch(SystemMessage(-result));
            return nullptr;
        }
        return bus;
    }

    void Watching() {
        if (m_calls.watching)
            m_scheduler.Post([alive = m_alive, call = m_calls.watching] {
                if (alive->load())
                    call();
            });
    }
    // A missing message from the bus gives an empty reason.
    void FailedToWatch(const char* why) { FailedToWatch(std::string(why ? why : "")); }
    void FailedToWatch(const std::string& why) {
        Report(m_calls.failed, "Cannot watch the system bus for the shutdown: " + why);
    }

    static int ProcessBus(sd_bus* bus) {
        int result = 0;
        // sd_bus_process handles at most one message per call and returns a positive value while
        // there may be more. The loop runs until it returns 0, meaning idle, or a negative
        // failure.
        while ((result = ::sd_bus_process(bus, nullptr)) > 0) {
        }
        return result;
    }

    Scheduler& m_scheduler;
    SessionEndSources m_sources;
    SessionEndCalls m_calls;
    // Shared with every task posted to the scheduler.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> m_stop{false};
    std::array<int, 2> m_wake{-1, -1};
    std::array<struct sigaction, kTerminationSignals.size()> m_previous{};
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<SessionEndWatch> WatchSessionEnd(Scheduler& scheduler, SessionEndSources sources,
                                                 SessionEndCalls calls) {
    return std::make_unique<LinuxSessionEndWatch>(scheduler, sources, std::move(calls));
}

}  // namespace qv
