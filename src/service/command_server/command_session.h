#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/command_server/command_protocol.h"
#include "service/command_server/command_table.h"
#include "service/line_server/line_connection.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

namespace qv {

class CommandServerHost;
class ConnectionTable;
struct SentFile;
struct ReceivedFile;

// One client connection of the command server, on the service loop: reads command lines and
// runs each through the command table.
class CommandSession final : public LineConnection {
  public:
    // `loggedIn`: the server has no password, so the connection is logged in at once.
    CommandSession(asio::ip::tcp::socket socket, std::string peer, std::string key, bool loggedIn,
                   CommandServerHost& host, ConnectionTable& table);

    // Logs the connection, takes its login state, sends the greeting and starts reading.
    void CMDServerConnect();

    // Logged in with the server password in force now: a login made under an earlier password
    // (or while there was none) no longer counts once the password changes.
    bool LoggedIn() const override;

  private:
    using Parameters = CommandEntry::Parameters;
    friend std::span<const CommandEntry> CommandTable();

    // Logs the end of the connection (CMDServerDisconnect) and drops a login under way.
    void Closing() override;
    asio::awaitable<void> Serve();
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

    bool m_loginUnderWay = false;
    CommandServerHost& m_host;
    // The password this connection logged in with; empty while there was none to give.
    std::optional<std::string> m_loginPassword;
    asio::steady_timer m_loginDelay;
};

}  // namespace qv
