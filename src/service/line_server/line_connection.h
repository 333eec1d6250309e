#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <array>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "service/network_guard/log_budget.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

namespace qv {

class ConnectionTable;
class NetworkGuard;

// One client connection of a line-based server, on the service loop: what the socket holds is
// taken into the input, replies are queued and handed to the socket without waiting, so that a
// client that reads slowly holds up nobody else; one that lets more than kSendQueueLimit bytes
// pile up unread is closed. Kept alive by its server's table and its pending operations until
// it is closed.
class LineConnection : public std::enable_shared_from_this<LineConnection> {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kSendQueueLimit = 1 << 20;

    // `peer` is the client's address as the log shows it, `key` what the network limits count
    // it by; `countedLoggedIn`: its slot counts as logged in from the start.
    LineConnection(asio::ip::tcp::socket socket, std::string peer, std::string key,
                   bool countedLoggedIn, ConnectionTable& table);
    virtual ~LineConnection() = default;
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // Ends the connection at once. Afterwards it touches neither its server nor the service.
    // Further calls do nothing.
    void Close();

    // Whether the connection holds a login, which lets it stay idle longer.
    virtual bool LoggedIn() const = 0;
    // When the client last ran a command it may run: bytes, empty lines and refused commands
    // keep no connection open.
    Clock::time_point LastHeard() const { return m_lastHeard; }
    Clock::time_point ConnectedAt() const { return m_connectedAt; }
    const std::string& Key() const { return m_key; }
    const std::string& Peer() const { return m_peer; }
    // Whether the connection's slot counts as logged in.
    bool CountedLoggedIn() const { return m_countedLoggedIn; }

  protected:
    // Sets the socket up and runs `serve` on the loop; a failure that escapes it is logged
    // after `failurePrefix` ("Error CMDServerExecute: ") and ends the connection.
    void Start(asio::awaitable<void> serve, std::string failurePrefix);
    // What the server does as the connection ends, before its slot is given back. Runs once.
    virtual void Closing() = 0;

    // Waits until the socket has bytes or has ended; TakeInput() then takes them. It hands back
    // asio's own awaitable, so that a wait costs no coroutine frame of ours.
    asio::awaitable<void> Readable();
    // Appends what the socket holds to the input; false when the connection has ended.
    bool TakeInput();

    // A reply, written straight into the queue.
    void Queue(std::initializer_list<std::string_view> pieces);
    // Hands the queued replies to the socket: what it takes at once is sent, the rest follows
    // asynchronously. Closes the connection once everything is sent if it is to end.
    void Flush();
    // The connection ends once the replies queued so far are sent.
    void CloseWhenSent() { m_closeWhenSent = true; }
    // Input that can never become valid: what is left of it is dropped, the replies queued so
    // far are sent, then the connection ends.
    void EndAfterReplies();
    bool Closed() const { return m_closed; }
    // Closed, or to end once its replies are sent.
    bool Ending() const { return m_closed || m_closeWhenSent; }

    // The client ran a command it may run.
    void Heard() { m_lastHeard = Clock::now(); }
    // A connection that had not logged in has: its slot counts as logged in from now on.
    void CountAsLoggedIn();
    // Log lines written for this client, within the network's budgets.
    void Info(std::string_view text);
    void Error(std::string_view text, LogBudget::Kind kind = LogBudget::Kind::Other);
    NetworkGuard& Guard();
    asio::any_io_executor Executor() { return m_socket.get_executor(); }

    // Bytes received and not yet taken as lines or files.
    std::string m_input;

  private:
    // Appends more of what the socket holds; a plain function, so that its large buffer is on
    // the stack and not in a suspended coroutine's frame.
    void ReadAvailable();
    void Written(const std::error_code& error);

    asio::ip::tcp::socket m_socket;
    std::string m_peer;
    std::string m_key;
    bool m_countedLoggedIn;
    ConnectionTable& m_table;
    const Clock::time_point m_connectedAt = Clock::now();
    Clock::time_point m_lastHeard = m_connectedAt;
    bool m_closed = false;
    bool m_closeWhenSent = false;
    bool m_writing = false;       // m_sending is with the socket
    std::error_code m_waitError;  // how the last wait for input ended
    // Enough for the usual request lines; an idle connection holds nothing larger.
    std::array<char, 512> m_readBuffer;
    std::string m_queued;   // replies not yet handed to the socket
    std::string m_sending;  // replies the socket is sending
};

}  // namespace qv
