#pragma once

#include "service/command_server/command_protocol.h"
#include "service/command_server/command_table.h"
#include "service/network_guard/log_budget.h"

#include <array>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv {

class CommandServer;
class CommandServerHost;
struct SentFile;
struct ReceivedFile;

// One client connection of the command server, on the service loop: reads command lines, runs
// each through the command table and queues the replies. Replies go out without waiting, so a
// client that reads slowly holds up nobody else; one that lets more than kSendQueueLimit bytes
// pile up unread is closed. Kept alive by its pending operations until it is closed.
class CommandSession : public std::enable_shared_from_this<CommandSession> {
  public:
    static constexpr size_t kSendQueueLimit = 1 << 20;

    // `peer` is the client's address as the log shows it, `key` what the network limits count
    // it by; `loggedIn`: the server has no password, so the connection is logged in at once.
    CommandSession(asio::ip::tcp::socket socket, std::string peer, std::string key, bool loggedIn,
                   CommandServerHost& host, CommandServer& server);

    // Logs the connection, takes its login state, sends the greeting and starts reading.
    void CMDServerConnect();
    // Ends the connection at once (CMDServerDisconnect). Afterwards the session touches neither
    // the host nor the server. Further calls do nothing.
    void Close();

    // Logged in with the server password in force now: a login made under an earlier password
    // (or while there was none) no longer counts once the password changes.
    bool LoggedIn() const;
    // When the client last ran a command it may run: bytes, empty lines and refused commands
    // keep no connection open.
    std::chrono::steady_clock::time_point LastHeard() const { return m_lastHeard; }
    const std::string& Key() const { return m_key; }
    const std::string& Peer() const { return m_peer; }
    std::chrono::steady_clock::time_point ConnectedAt() const { return m_connectedAt; }
    // Whether the connection's slot counts as logged in.
    bool CountedLoggedIn() const { return m_countedLoggedIn; }

  private:
    using Parameters = CommandEntry::Parameters;
    friend std::span<const CommandEntry> CommandTable();

    void CMDServerDisconnect();
    asio::awaitable<void> Serve();
    // Waits until the socket has bytes or has ended; TakeInput() then takes them. It hands back
    // asio's own awaitable, so that a wait costs no coroutine frame of ours.
    asio::awaitable<void> Readable();
    // Appends what the socket holds to the input; false when the connection has ended.
    bool TakeInput();
    // Appends more of what the socket holds; a plain function, so that its large buffer is on
    // the stack and not in a suspended coroutine's frame.
    void ReadAvailable();
    // Runs the command on `line`. One that answers at once has answered on return; one that
    // waits is handed back, to be awaited.
    std::optional<asio::awaitable<void>> Execute(std::string_view line);
    asio::awaitable<void> ExecuteWaiting(const CommandEntry& entry, Parameters parameters);
    // "OK" and "." after the reply of a command whose entry asks for them.
    void OkBlock();
    bool Allowed(CommandAccess access) const;

    // A reply line, written straight into the queue with its CR LF.
    void Reply(std::string_view text) { Queue({text, "\r\n"}); }
    void Reply(std::string_view head, std::string_view tail) { Queue({head, tail, "\r\n"}); }
    // Log lines written for this client, within the network's budgets.
    void Info(std::string_view text);
    void Error(std::string_view text, LogBudget::Kind kind = LogBudget::Kind::Other);
    void Queue(std::initializer_list<std::string_view> pieces);
    // Hands the queued replies to the socket: what it takes at once is sent, the rest follows
    // asynchronously.
    void Flush();
    void Written(const std::error_code& error);
    // Input that can never become valid: what is left of it is dropped, the replies queued so
    // far are sent, then the connection ends.
    void EndAfterReplies();

    void QuitCommand(const Parameters& parameters);
    asio::awaitable<void> CMDServerCommandLoginCommand(const Parameters& parameters);
    // Checks the password of a login the throttle let through.
    void CheckLogin(const Parameters& parameters);
    void CMDServerTIdCommandTestCommand(const Parameters& parameters);
    void CMDServerTIdCommandDataCommand(const Parameters& parameters);
    void CMDServerVERSIONCommand(const Parameters& parameters);
    void CMDServerTIMEOUTCommand(const Parameters& parameters);
    void CMDServerTIdCommandDOWNCommand(const Parameters& parameters);
    void CMDServerTIdCommandCancelCommand(const Parameters& parameters);
    void CMDServerCommandGETEVCommand(const Parameters& parameters);
    asio::awaitable<void> CMDServerTIdCommandSETEVCommand(const Parameters& parameters);
    void CMDServerTIdCommandGETSCHCommand(const Parameters& parameters);
    asio::awaitable<void> CMDServerTIdCommandSETSCHCommand(const Parameters& parameters);
    void HelpCommand(const Parameters& parameters);

    void SendFile(const SentFile& file);
    asio::awaitable<void> ReceiveFile(const ReceivedFile& file);
    // Logs a failure of the server's own (a file that cannot be read or written) and ends the
    // connection without a reply.
    void Fail(std::string_view operation, std::string_view message);

    asio::ip::tcp::socket m_socket;
    std::string m_peer;
    std::string m_key;
    bool m_countedLoggedIn;
    bool m_loginUnderWay = false;
    CommandServerHost& m_host;
    CommandServer& m_server;
    // The password this connection logged in with; empty while there was none to give.
    std::optional<std::string> m_loginPassword;
    const std::chrono::steady_clock::time_point m_connectedAt = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastHeard = m_connectedAt;
    asio::steady_timer m_loginDelay;
    bool m_closed = false;
    bool m_closeWhenSent = false;  // after QUIT or bad input
    bool m_writing = false;        // m_sending is with the socket
    std::error_code m_waitError;   // how the last wait for input ended
    std::string m_input;
    // Enough for the usual command lines; an idle connection holds nothing larger.
    std::array<char, 512> m_readBuffer;
    std::string m_queued;   // replies not yet handed to the socket
    std::string m_sending;  // replies the socket is sending
};

}  // namespace qv
