#include "service/line_server/line_connection.h"

#include "service/line_server/connection_table.h"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <exception>

namespace qv {

namespace {

// Bytes read at a time once the connection's small buffer has filled (a file on its way); that
// buffer is on the stack only while reading.
constexpr size_t kReadChunk = 16384;
// Queued replies are handed to the socket once they pass this, even before the batch ends.
constexpr size_t kFlushAbove = 65536;

}  // namespace

LineConnection::LineConnection(asio::ip::tcp::socket socket, std::string peer, std::string key,
                               bool countedLoggedIn, ConnectionTable& table)
    : m_socket(std::move(socket)),
      m_peer(std::move(peer)),
      m_key(std::move(key)),
      m_countedLoggedIn(countedLoggedIn),
      m_table(table) {}

void LineConnection::Start(asio::awaitable<void> serve, std::string failurePrefix) {
    std::error_code ignored;
    m_socket.non_blocking(true, ignored);
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    Flush();
    auto self = shared_from_this();
    asio::co_spawn(m_socket.get_executor(), std::move(serve),
                   [self, failurePrefix = std::move(failurePrefix)](std::exception_ptr failure) {
                       if (!failure || self->m_closed)
                           return;
                       try {
                           std::rethrow_exception(failure);
                       } catch (const std::exception& e) {
                           self->Error(failurePrefix + e.what());
                       } catch (...) {
                           self->Error(failurePrefix + "unknown failure");
                       }
                       self->Close();
                   });
}

void LineConnection::Close() {
    if (m_closed)
        return;
    m_closed = true;
    auto self = shared_from_this();  // the server's table may hold the last reference
    Closing();
    m_table.Forget(*this);
    std::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

void LineConnection::CountAsLoggedIn() {
    if (m_countedLoggedIn)
        return;
    m_countedLoggedIn = true;
    Guard().Slots().LoggedIn();
}

NetworkGuard& LineConnection::Guard() {
    return m_table.Guard();
}

void LineConnection::Info(std::string_view text) {
    Guard().Log(m_key, LogLevel::Info, text);
}

void LineConnection::Error(std::string_view text, LogBudget::Kind kind) {
    Guard().Log(m_key, LogLevel::Error, text, kind);
}

asio::awaitable<void> LineConnection::Readable() {
    if (m_input.empty() && m_input.capacity() > kReadChunk)
        std::string().swap(m_input);  // give back what a file transfer took
    // Waiting for the socket to be readable and then reading spares the read that a receive
    // would first try on the empty socket after every answered request.
    return m_socket.async_wait(asio::ip::tcp::socket::wait_read,
                               asio::redirect_error(asio::use_awaitable, m_waitError));
}

bool LineConnection::TakeInput() {
    if (m_closed)
        return false;
    std::error_code error = m_waitError;
    size_t received = 0;
    if (!error)
        received = m_socket.read_some(asio::buffer(m_readBuffer), error);
    if (error) {
        if (error == asio::error::would_block || error == asio::error::try_again)
            return true;  // woken without data: the caller waits again
        Close();
        return false;
    }
    m_input.append(m_readBuffer.data(), received);
    if (received == m_readBuffer.size())
        ReadAvailable();
    return true;
}

void LineConnection::ReadAvailable() {
    char chunk[kReadChunk];
    std::error_code error;  // would_block once everything is read; a failure shows at the next read
    size_t received = m_socket.read_some(asio::buffer(chunk), error);
    m_input.append(chunk, received);
}

void LineConnection::Queue(std::initializer_list<std::string_view> pieces) {
    if (m_closed)
        return;
    for (std::string_view piece : pieces)
        m_queued.append(piece);
    if (m_queued.size() > kFlushAbove)
        Flush();
}

void LineConnection::Flush() {
    if (m_closed)
        return;
    if (m_writing) {
        // The socket is full: the client is not reading what it asked for.
        if (m_queued.size() + m_sending.size() > kSendQueueLimit)
            Close();
        return;
    }
    if (!m_queued.empty()) {
        std::error_code error;
        size_t sent = m_socket.write_some(asio::buffer(m_queued), error);
        if (error && error != asio::error::would_block && error != asio::error::try_again) {
            Close();
            return;
        }
        if (sent < m_queued.size()) {
            m_sending.assign(m_queued, sent);
            m_writing = true;
            asio::async_write(m_socket, asio::buffer(m_sending),
                              [self = shared_from_this()](const std::error_code& failure, size_t) {
                                  self->Written(failure);
                              });
        }
        m_queued.clear();
        if (m_queued.capacity() > kFlushAbove)
            std::string().swap(m_queued);
    }
    if (!m_writing && m_closeWhenSent)
        Close();
}

void LineConnection::EndAfterReplies() {
    // The replies to the commands received before the bad input still reach the client.
    m_input.clear();
    m_closeWhenSent = true;
}

void LineConnection::Written(const std::error_code& error) {
    m_writing = false;
    if (m_closed)
        return;
    if (error) {
        Close();
        return;
    }
    std::string().swap(m_sending);
    Flush();
}

}  // namespace qv
