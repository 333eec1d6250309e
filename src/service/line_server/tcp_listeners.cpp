#include "service/line_server/tcp_listeners.h"

#include "service/line_server/socket_bind.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>

namespace qv {

using asio::ip::tcp;

namespace {

// How long accepting pauses after a failure such as running out of file descriptors, so that a
// waiting connection does not keep the loop busy until a descriptor is free again.
constexpr std::chrono::milliseconds kAcceptRetry{100};

}  // namespace

// A listening socket and the state its accepting coroutine checks after every wait: once
// closed, the coroutine ends without touching the server, which may be gone by then.
struct TcpListeners::Listener {
    Listener(asio::io_context& io, Accepted handler)
        : acceptor(io), retry(io), accepted(std::move(handler)) {}
    void Close() {
        open = false;
        std::error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
    }
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    Accepted accepted;
    bool open = true;
};

TcpListeners::TcpListeners(asio::io_context& io, LogSink& log, std::string errorPrefix)
    : m_io(io), m_log(log), m_errorPrefix(std::move(errorPrefix)) {}

TcpListeners::~TcpListeners() {
    Stop();
}

std::string TcpListeners::Start(int port, const std::vector<asio::ip::address>& addresses,
                                Accepted accepted) {
    if (!ValidPort(port))
        return "invalid TCP port " + std::to_string(port);
    std::string skipped;
    for (const auto& address : addresses) {
        auto listener = std::make_shared<Listener>(m_io, accepted);
        std::error_code error = Bind(listener->acceptor, address, static_cast<uint16_t>(port));
        if (!error)
            listener->acceptor.listen(kBacklog, error);
        std::string failure =
            "cannot listen on TCP port " + Where(address, port) + ": " + error.message();
        if (error && Unavailable(error)) {
            skipped = failure;
            m_log.Error(m_errorPrefix + failure);
            continue;
        }
        if (error) {
            Stop();
            return failure;
        }
        // The port the system chose for the first address serves the others too.
        port = listener->acceptor.local_endpoint(error).port();
        m_listeners.push_back(listener);
        asio::co_spawn(m_io, AcceptConnections(listener), asio::detached);
    }
    return m_listeners.empty() ? skipped : std::string();
}

void TcpListeners::Stop() {
    for (auto& listener : m_listeners)
        listener->Close();
    m_listeners.clear();
}

uint16_t TcpListeners::Port() const {
    std::error_code error;
    return m_listeners.empty() ? 0 : m_listeners.front()->acceptor.local_endpoint(error).port();
}

asio::awaitable<void> TcpListeners::AcceptConnections(std::shared_ptr<Listener> listener) {
    for (;;) {
        std::error_code error;
        tcp::socket socket = co_await listener->acceptor.async_accept(
            asio::redirect_error(asio::use_awaitable, error));
        if (!listener->open)
            co_return;
        if (!error) {
            listener->accepted(std::move(socket));
            continue;
        }
        if (error == asio::error::connection_aborted)
            continue;  // the client left before it was accepted
        // Out of file descriptors or memory: the open connections go on being served, and the
        // waiting ones are taken once some have closed.
        listener->retry.expires_after(kAcceptRetry);
        co_await listener->retry.async_wait(asio::redirect_error(asio::use_awaitable, error));
        if (!listener->open)
            co_return;
    }
}

}  // namespace qv
