/*
 * Runs the control socket: Listen binds a UNIX stream socket and records its path, Start spawns
 * the Accept coroutine, and Accept spawns one Serve coroutine per connection on the same executor.
 * Each Serve reads lines ending in a line feed, runs them through HandleControlLine with the
 * clock's current time, passes any noise to the sendNoise hook and writes the answer back. The
 * destructor closes the acceptor and removes the socket file only when Listen has succeeded,
 * because m_path is set only then.
 */
#include "tools/qvupssim/control_server.h"

#include "tools/qvupssim/control_protocol.h"
#include "tools/qvupssim/printable.h"
#include "tools/qvupssim/sim_log.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <asio/co_spawn.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace qv::sim {

using asio::local::stream_protocol;

ControlServer::ControlServer(asio::io_context& io, UpsSimulator& simulator, const SimClock& clock,
                             Hooks hooks)
    : m_acceptor(io), m_simulator(simulator), m_clock(clock), m_hooks(std::move(hooks)) {}

ControlServer::~ControlServer() {
    if (m_path.empty())
        return;
    std::error_code ignored;
    m_acceptor.close(ignored);
    ::unlink(m_path.c_str());
}

std::string ControlServer::Listen(const std::string& path) {
    // sun_path also holds the terminating NUL, so a path as long as sun_path or longer is refused.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return path + ": the path is too long";
    stream_protocol::endpoint endpoint(path);
    std::error_code error;
    struct stat existing {};
    // lstat does not follow a symbolic link, so a link at path is refused as not a socket.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return path + " exists and is not a socket";
        stream_protocol::socket probe(m_acceptor.get_executor());
        // A successful connect means a live listener owns the path; a failed one means the file is
        // stale and is removed so bind can reuse the name.
        probe.connect(endpoint, error);
        if (!error)
            return path + " is in use by another program";
        ::unlink(path.c_str());
    }
    m_acceptor.open(endpoint.protocol(), error);
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (!error)
        m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return path + ": " + error.message();
    m_path = path;
    return {};
}

void ControlServer::Start() {
    asio::co_spawn(m_acceptor.get_executor(), Accept(), LogFailure);
}

asio::awaitable<void> ControlServer::Accept() {
    for (;;) {
        std::error_code error;
        auto socket =
            co_await m_acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        // Closing the acceptor in the destructor aborts the pending accept and ends the loop; any
        // other error is logged and accepting goes on.
        if (error == asio::error::operation_aborted)
            co_return;
        if (error) {
            LogLine("control socket: " + error.message());
            continue;
        }
        asio::co_spawn(m_acceptor.get_executor(), Serve(std::move(socket)), LogFailure);
    }
}

asio::awaitable<void> ControlServer::Serve(stream_protocol::socket socket) {
    std::string buffer;
    for (;;) {
        std::error_code error;
        auto length =
            co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxControlLine),
                                            '\n', asio::redirect_error(asio::use_awaitable, error));
        if (error == asio::error::not_found) {
            static constexpr std::string_view kTooLong = "error line too long\n";
            co_await asio::async_write(socket, asio::buffer(kTooLong),
                                       asio::redirect_error(asio::use_awaitable, error));
            co_return;
        }
        if (error)
            co_return;
        // length counts through the line feed, which substr drops; bytes after it stay in buffer
        // for the next pass.
        std::string line = buffer.substr(0, length - 1);
        buffer.erase(0, length);
        LogLine("control " + Printable(line));
        auto answer = HandleControlLine(line, m_simulator, m_clock.Now());
        // Noise is handed on before the answer is written.
        if (!answer.noise.empty())
            m_hooks.sendNoise(std::move(answer.noise));
        co_await asio::async_write(socket, asio::buffer(answer.text),
                                   asio::redirect_error(asio::use_awaitable, error));
        // The quit hook runs even when writing the answer failed.
        if (answer.quit) {
            m_hooks.quit();
            co_return;
        }
        if (error)
            co_return;
    }
}

}  // namespace qv::sim
