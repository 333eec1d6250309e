/*
 * Two coroutines share the master descriptor. ReadCommands reads bytes, splits them into commands
 * with the framer, passes each to the simulator at model time and queues every reply byte at the
 * time the pacer gives. WriteOutgoing sleeps until the earliest queued item is due, then writes
 * all items due in one write. The multimap m_outgoing is the only hand-off between them, and Queue
 * cancels the wake timer so the writer looks at the queue again after each insertion. Either
 * coroutine ends quietly on cancellation and calls fail(1) on other errors, except EIO on reading.
 */
#include "tools/qvupssim/pty_port.h"

#include "tools/qvupssim/printable.h"
#include "tools/qvupssim/sim_log.h"

#include <cerrno>
#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace qv::sim {

namespace {
// How often a port that nobody holds open is looked at again.
constexpr std::chrono::milliseconds kIdleRetry{20};
}  // namespace

PtyPort::PtyPort(asio::io_context& io, int masterFd, UpsSimulator& simulator, const SimClock& clock,
                 int speed, std::function<void(int)> fail)
    : m_master(io, masterFd),
      m_wake(io),
      m_idle(io),
      m_simulator(simulator),
      m_clock(clock),
      m_pacer(speed),
      m_fail(std::move(fail)) {}

void PtyPort::Start() {
    // LogFailure logs any exception that escapes either coroutine.
    asio::co_spawn(m_master.get_executor(), ReadCommands(), LogFailure);
    asio::co_spawn(m_master.get_executor(), WriteOutgoing(), LogFailure);
}

void PtyPort::Send(std::string bytes) {
    // Due now, so it sorts before every reply byte whose time lies ahead.
    Queue(std::chrono::steady_clock::now(), std::move(bytes));
}

void PtyPort::Queue(ReplyPacer::TimePoint due, std::string bytes) {
    m_outgoing.emplace(due, std::move(bytes));
    // The cancel only interrupts a pending wait; if the writer is mid-write it finds the new item
    // on its next pass.
    m_wake.cancel();
}

asio::awaitable<void> PtyPort::ReadCommands() {
    char buffer[512];
    for (;;) {
        std::error_code error;
        auto n = co_await m_master.async_read_some(
            asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
        // EIO means no program holds the slave open; the port polls every 20 ms, and only
        // cancelling that timer ends the reader.
        if (error.value() == EIO) {
            // Nobody has the port open: look again in a moment, as a UPS keeps listening.
            m_idle.expires_after(kIdleRetry);
            co_await m_idle.async_wait(asio::redirect_error(asio::use_awaitable, error));
            if (error == asio::error::operation_aborted)
                co_return;
            continue;
        }
        if (error) {
            if (error == asio::error::operation_aborted)
                co_return;
            LogLine("reading the pseudo-terminal failed: " + error.message());
            m_fail(1);
            co_return;
        }
        // One arrival time serves every command in this read; the pacer still places each reply
        // after the one before it.
        auto arrival = std::chrono::steady_clock::now();
        for (const auto& command : m_framer.Feed(std::string_view(buffer, n))) {
            LogLine("received " + Printable(command));
            auto reply = m_simulator.Receive(command, m_clock.Now());
            if (!reply)
                continue;
            auto due = m_pacer.Due(arrival, command.size(), reply->size());
            // One queue item per reply byte, so each byte leaves at its own due time.
            for (size_t i = 0; i < due.size(); ++i)
                Queue(due[i], std::string(1, (*reply)[i]));
        }
    }
}

asio::awaitable<void> PtyPort::WriteOutgoing() {
    for (;;) {
        std::error_code error;
        auto first = m_outgoing.begin();
        if (first == m_outgoing.end() || first->first > std::chrono::steady_clock::now()) {
            // Sleep until the first item is due; a newly queued item wakes the loop early.
            m_wake.expires_at(first == m_outgoing.end() ? ReplyPacer::TimePoint::max()
                                                        : first->first);
            co_await m_wake.async_wait(asio::redirect_error(asio::use_awaitable, error));
            // Cancellation from Queue arrives as operation_aborted and just restarts the loop;
            // only other timer errors end the writer.
            if (error && error != asio::error::operation_aborted)
                co_return;
            continue;
        }
        // Everything due by now goes out in one write.
        std::string bytes;
        auto now = std::chrono::steady_clock::now();
        // Equal due times stay in insertion order in the multimap, so reply bytes join in order.
        while (first != m_outgoing.end() && first->first <= now) {
            bytes += first->second;
            first = m_outgoing.erase(first);
        }
        co_await asio::async_write(m_master, asio::buffer(bytes),
                                   asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            if (error == asio::error::operation_aborted)
                co_return;
            LogLine("writing the pseudo-terminal failed: " + error.message());
            m_fail(1);
            co_return;
        }
    }
}

}  // namespace qv::sim
