#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service/line_server/line_connection.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

namespace qv {

class NutServer;
class NutServerHost;
struct NutInstantCommand;
class ConnectionTable;

// One client of the server for Network UPS Tools' protocol, on the service loop: reads request
// lines and answers each with one line or one list. The client sets a user name and a password,
// which are checked against the configured user when a request needs them; LOGIN records that
// the client's machine draws power from the UPS, PRIMARY that it is the UPS's primary.
class NutSession final : public LineConnection {
  public:
    using Arguments = std::span<const std::string>;
    // Requests answered at once are plain functions; those that check the password may wait
    // for the login throttle first.
    using Answer = void (NutSession::*)(Arguments arguments);
    using Wait = asio::awaitable<void> (NutSession::*)(Arguments arguments);
    struct Request {
        std::string_view word;
        std::variant<Answer, Wait> handler;
    };

    NutSession(asio::ip::tcp::socket socket, std::string peer, std::string key, NutServerHost& host,
               NutServer& server, ConnectionTable& table);

    // Logs the connection and starts reading.
    void Connect();

    // Checked as the configured user, under the password in force.
    bool LoggedIn() const override;
    // Has sent LOGIN (and is still connected).
    bool DrawsPower() const { return m_drawsPower; }
    bool Primary() const { return m_primary; }

    // The requests, in the order HELP names them.
    static std::span<const Request> Requests();

  private:
    void Closing() override;
    asio::awaitable<void> Serve();
    // Answers one line; a request that waits is handed back, to be awaited.
    std::optional<asio::awaitable<void>> Execute(std::string_view line);
    void Reply(std::string_view text) { Queue({text}); }
    void Refuse(std::string_view error);
    // Whether the client's user name and password are the configured user's. Refuses the
    // request itself when they are missing or wrong; a wrong one counts against the address's
    // logins and may delay the answer.
    asio::awaitable<bool> Authenticate();
    bool CheckCredentials();
    // Refuses with UNKNOWN-UPS unless `name` is the server's UPS.
    bool OurUps(std::string_view name);

    void Version(Arguments arguments);
    void NetworkVersion(Arguments arguments);
    void Help(Arguments arguments);
    void StartTls(Arguments arguments);
    void Username(Arguments arguments);
    void Password(Arguments arguments);
    // USERNAME and PASSWORD: one word, given once per connection ("ALREADY-SET-..."), not empty.
    void Remember(Arguments arguments, std::optional<std::string>& field, std::string_view what);
    void Logout(Arguments arguments);
    void Get(Arguments arguments);
    void List(Arguments arguments);
    void Set(Arguments arguments);
    asio::awaitable<void> Login(Arguments arguments);
    asio::awaitable<void> ClaimPrimary(Arguments arguments);
    asio::awaitable<void> ClaimMaster(Arguments arguments);
    asio::awaitable<void> ClaimPrimaryAs(Arguments arguments, std::string_view granted);
    asio::awaitable<void> ForcedShutdown(Arguments arguments);
    asio::awaitable<void> InstantCommand(Arguments arguments);
    // The reply to an instant command from a client whose user was checked.
    std::string RunInstantCommand(const NutInstantCommand& command, bool withValue);

    NutServerHost& m_host;
    NutServer& m_server;
    std::optional<std::string> m_username;
    std::optional<std::string> m_password;
    // The configured user's password when the client's were found to be right.
    std::optional<std::string> m_checkedPassword;
    bool m_drawsPower = false;
    bool m_primary = false;
    bool m_loginUnderWay = false;
    bool m_skippingLongLine = false;
    asio::steady_timer m_loginDelay;
};

}  // namespace qv
