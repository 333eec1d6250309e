/*
 * Serves one NUT client connection as a coroutine: it cuts the input into lines, parses each into
 * words, and dispatches on the first word through a fixed table. Plain handlers reply at once.
 * LOGIN, PRIMARY, MASTER, FSD and INSTCMD return awaitables, because they may pause in
 * Authenticate while the login throttle delays the answer. The session keeps USERNAME and PASSWORD
 * as given, remembers the password it verified, and tracks whether it has logged in and claimed
 * primary. Closing abandons an unfinished throttled login and reports a logout to the server.
 */
#include "service/nut_server/nut_session.h"

#include "service/command_server/command_protocol.h"
#include "service/line_server/connection_table.h"
#include "service/nut_server/nut_queries.h"
#include "service/nut_server/nut_request.h"
#include "service/nut_server/nut_server.h"
#include "service/nut_server/nut_server_host.h"
#include "shared/program_version.h"
#include "shared/text.h"

#include <array>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace qv {

namespace {

// The version of the network protocol whose requests the server answers.
constexpr std::string_view kProtocolVersion = "1.3";

}  // namespace

std::span<const NutSession::Request> NutSession::Requests() {
    using S = NutSession;
    // Execute takes the first entry whose word matches, and HELP lists the words in this order.
    // Each entry holds either an Answer or a Wait member pointer, which decides whether Execute
    // runs it at once or returns an awaitable.
    static const std::array<Request, 15> requests{{
        {"HELP", &S::Help},
        {"VER", &S::Version},
        {"NETVER", &S::NetworkVersion},
        {"GET", &S::Get},
        {"LIST", &S::List},
        {"SET", &S::Set},
        {"INSTCMD", &S::InstantCommand},
        {"LOGIN", &S::Login},
        {"LOGOUT", &S::Logout},
        {"USERNAME", &S::Username},
        {"PASSWORD", &S::Password},
        {"STARTTLS", &S::StartTls},
        {"PRIMARY", &S::ClaimPrimary},
        {"MASTER", &S::ClaimMaster},  // the old name of PRIMARY
        {"FSD", &S::ForcedShutdown},
    }};
    return requests;
}

NutSession::NutSession(asio::ip::tcp::socket socket, std::string peer, std::string key,
                       NutServerHost& host, NutServer& server, ConnectionTable& table)
    : LineConnection(std::move(socket), std::move(peer), std::move(key), false, table),
      m_host(host),
      m_server(server),
      m_loginDelay(Executor()) {}

void NutSession::Connect() {
    Info("NUT client connect " + Peer());
    Start(Serve(), "Error NutServerExecute: ");
}

void NutSession::Closing() {
    Info("NUT client disconnected: " + Peer());
    // If the connection ends during a throttled login, the throttle is told the attempt was
    // abandoned. The timer is cancelled so the waiting coroutine resumes and sees Closed().
    if (m_loginUnderWay)
        Guard().Logins().Abandoned(Key());
    m_loginDelay.cancel();
    // Only a session that completed LOGIN triggers the server's logout callback, and clearing the
    // flag first keeps it to one call per login.
    if (m_drawsPower) {
        m_drawsPower = false;
        m_server.LoggedOut();
    }
}

bool NutSession::LoggedIn() const {
    const NutIdentity& identity = m_server.Identity();
    // True only while the verified password still equals the configured one, so a password changed
    // since then makes the session authenticate again.
    return m_checkedPassword && ConstantTimeEquals(*m_checkedPassword, identity.password);
}

asio::awaitable<void> NutSession::Serve() {
    auto self = shared_from_this();
    while (!Ending()) {
        // The skipping flag lives in the session, so an overlong line is dropped across several
        // reads.
        std::optional<NutLine> line = TakeNutLine(m_input, m_skippingLongLine);
        if (!line) {
            Flush();  // the replies to everything received so far
            co_await Readable();
            if (!TakeInput())
                co_return;
            continue;
        }
        if (line->kind == NutLine::Kind::TooLong) {
            Refuse("TOO-LONG");
            continue;
        }
        // A waiting handler is awaited before the next line is taken, so one client's requests are
        // answered strictly in order, even while a login is delayed.
        if (auto waiting = Execute(line->text))
            co_await std::move(*waiting);
    }
    Flush();
}

// Returns nothing when the request is already answered, or an awaitable the caller must finish
// before reading on.
std::optional<asio::awaitable<void>> NutSession::Execute(std::string_view line) {
    NutRequest request = ParseNutRequest(line);
    if (request.malformed) {
        Refuse("INVALID-ARGUMENT");
        return std::nullopt;
    }
    if (request.words.empty())
        return std::nullopt;  // an empty line asks nothing
    for (const Request& entry : Requests()) {
        // Command words match regardless of case, so login and LOGIN are the same request.
        if (!IEquals(request.words.front(), entry.word))
            continue;
        if (const auto* answer = std::get_if<Answer>(&entry.handler)) {
            // Heard runs before every immediate handler. Waiting handlers reach it only through a
            // successful authentication.
            Heard();
            (this->**answer)(Arguments(request.words).subspan(1));
            return std::nullopt;
        }
        // The words live in the coroutine's frame while it waits.
        auto wait = std::get<Wait>(entry.handler);
        // The handler and the words are passed as parameters rather than lambda captures, because
        // the lambda object is a temporary that is gone before the coroutine resumes.
        return [](NutSession* session, Wait handler,
                  std::vector<std::string> words) -> asio::awaitable<void> {
            co_await (session->*handler)(Arguments(words).subspan(1));
        }(this, wait, std::move(request.words));
    }
    Refuse("UNKNOWN-COMMAND");
    return std::nullopt;
}

void NutSession::Refuse(std::string_view error) {
    Reply(NutError(error));
}

bool NutSession::OurUps(std::string_view name) {
    if (IsOurUps(name, m_server))
        return true;
    Refuse("UNKNOWN-UPS");
    return false;
}

asio::awaitable<bool> NutSession::Authenticate() {
    // The checks run in this order: both credentials given, an already verified password, a
    // configured identity, the throttle, an optional delay, then the comparison. A client that
    // sent only USERNAME gets PASSWORD-REQUIRED, and no attempt is counted.
    if (!m_username) {
        Refuse("USERNAME-REQUIRED");
        co_return false;
    }
    if (!m_password) {
        Refuse("PASSWORD-REQUIRED");
        co_return false;
    }
    if (LoggedIn()) {
        Heard();
        co_return true;
    }
    const NutIdentity& identity = m_server.Identity();
    if (identity.user.empty() || identity.password.empty()) {
        // Nothing to guess: no throttle, and a line that says why.
        Error("Error NutServerLogin: " + Peer() + " gave a user name, but no \"NUT User\" and " +
                  "\"NUT Password\" are set",
              LogBudget::Kind::FailedLogin);
        Refuse("ACCESS-DENIED");
        co_return false;
    }
    // Begin is reached only when a real comparison will follow, so the throttle counts guesses,
    // not missing credentials.
    LoginThrottle::Attempt attempt = Guard().Logins().Begin(Key(), Clock::now());
    if (attempt.refused) {
        Error("Error NutServerLogin: login from " + Peer() +
                  " refused untried: another one is under way or too many have failed",
              LogBudget::Kind::FailedLogin);
        Refuse("ACCESS-DENIED");
        co_return false;
    }
    // From here until CheckCredentials, Closing must report the attempt as abandoned.
    m_loginUnderWay = true;
    // An address that keeps guessing waits longer for every answer.
    if (attempt.delay.count() > 0) {
        // Replies already produced are sent before the pause, so earlier answers are not held back
        // by the delay.
        Flush();
        m_loginDelay.expires_after(attempt.delay);
        std::error_code ignored;
        co_await m_loginDelay.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        // Closing cancels the timer and the wait's error is ignored, so a cancelled wait also
        // lands here and is told apart by Closed().
        if (Closed())
            co_return false;  // Closing() has ended the login
    }
    co_return CheckCredentials();
}

bool NutSession::CheckCredentials() {
    m_loginUnderWay = false;
    const NutIdentity& identity = m_server.Identity();
    LoginThrottle& logins = Guard().Logins();
    // Both are compared whole, so that the answer's time tells nothing about either.
    bool userMatches = ConstantTimeEquals(*m_username, identity.user);
    bool passwordMatches = ConstantTimeEquals(*m_password, identity.password);
    // Any mismatch gives ACCESS-DENIED without saying which part was wrong. When the throttle
    // reports too many failures, the connection ends after this reply.
    if (!userMatches || !passwordMatches) {
        Error("Error NutServerLogin: wrong user name or password from " + Peer(),
              LogBudget::Kind::FailedLogin);
        Refuse("ACCESS-DENIED");
        if (logins.Failed(Key(), Clock::now()))
            EndAfterReplies();
        return false;
    }
    logins.Succeeded(Key());
    // The configured password is stored rather than the client's, so LoggedIn can later notice a
    // changed setting.
    m_checkedPassword = identity.password;
    CountAsLoggedIn();
    Heard();
    return true;
}

void NutSession::Version(Arguments) {
    Reply("Quorvane Manager QVManager " + std::string(kProgramVersion) + "\n");
}

void NutSession::NetworkVersion(Arguments) {
    Reply(std::string(kProtocolVersion) + "\n");
}

void NutSession::Help(Arguments) {
    std::string line = "Commands:";
    for (const Request& entry : Requests())
        line.append(" ").append(entry.word);
    Reply(line + "\n");
}

void NutSession::StartTls(Arguments) {
    Refuse("FEATURE-NOT-CONFIGURED");
}

void NutSession::Username(Arguments arguments) {
    Remember(arguments, m_username, "USERNAME");
}

void NutSession::Password(Arguments arguments) {
    Remember(arguments, m_password, "PASSWORD");
}

void NutSession::Remember(Arguments arguments, std::optional<std::string>& field,
                          std::string_view what) {
    // USERNAME a b gives INVALID-ARGUMENT, a second USERNAME gives ALREADY-SET-USERNAME, and
    // USERNAME "" gives INVALID-USERNAME. Once set, a value cannot be replaced on this connection.
    if (arguments.size() != 1)
        return Refuse("INVALID-ARGUMENT");
    if (field)
        return Refuse("ALREADY-SET-" + std::string(what));
    if (arguments[0].empty())
        return Refuse("INVALID-" + std::string(what));
    field = arguments[0];
    Reply("OK\n");
}

void NutSession::Logout(Arguments) {
    Reply("OK Goodbye\n");
    // The goodbye is queued before closing. A logged-in session then reports its logout through
    // Closing.
    CloseWhenSent();
}

void NutSession::Get(Arguments arguments) {
    Reply(AnswerGet(arguments, m_server));
}

void NutSession::List(Arguments arguments) {
    Reply(AnswerList(arguments, m_server));
}

void NutSession::Set(Arguments arguments) {
    Reply(AnswerSet(arguments, m_server));
}

asio::awaitable<void> NutSession::Login(Arguments arguments) {
    if (arguments.size() != 1) {
        Refuse("INVALID-ARGUMENT");
        co_return;
    }
    // A session logs in at most once; a second LOGIN is refused before the name or credentials are
    // checked.
    if (m_drawsPower) {
        Refuse("ALREADY-LOGGED-IN");
        co_return;
    }
    if (!OurUps(arguments[0]))
        co_return;
    // Each co_await stands alone: GCC 12 mistranslates one inside a condition.
    bool authenticated = co_await Authenticate();
    if (!authenticated)
        co_return;
    // Only now does the session count in NUMLOGINS, LIST CLIENT and the secondaries.
    m_drawsPower = true;
    Info("NUT client " + Peer() + " logged in to " + m_server.Identity().upsName);
    Reply("OK\n");
}

asio::awaitable<void> NutSession::ClaimPrimary(Arguments arguments) {
    co_await ClaimPrimaryAs(arguments, "OK PRIMARY-GRANTED\n");
}

asio::awaitable<void> NutSession::ClaimMaster(Arguments arguments) {
    co_await ClaimPrimaryAs(arguments, "OK MASTER-GRANTED\n");
}

// PRIMARY and MASTER share this code; only the success text differs. Claiming primary needs a
// verified password but not a prior LOGIN.
asio::awaitable<void> NutSession::ClaimPrimaryAs(Arguments arguments, std::string_view granted) {
    if (arguments.size() != 1) {
        Refuse("INVALID-ARGUMENT");
        co_return;
    }
    if (!OurUps(arguments[0]))
        co_return;
    bool authenticated = co_await Authenticate();
    if (!authenticated)
        co_return;
    m_primary = true;
    Reply(granted);
}

asio::awaitable<void> NutSession::ForcedShutdown(Arguments arguments) {
    if (arguments.size() != 1) {
        Refuse("INVALID-ARGUMENT");
        co_return;
    }
    if (!OurUps(arguments[0]))
        co_return;
    bool authenticated = co_await Authenticate();
    if (!authenticated)
        co_return;
    // Only the UPS's primary decides that every machine on it goes down.
    if (!m_primary) {
        Refuse("ACCESS-DENIED");
        co_return;
    }
    Info("NUT FSD Command from " + Peer());
    m_host.StartNetworkShutdown();
    Reply("OK FSD-SET\n");
}

asio::awaitable<void> NutSession::InstantCommand(Arguments arguments) {
    // INSTCMD takes the UPS and the command, with an optional third word for a value. The command
    // name is checked before authenticating, so an unknown command costs no login attempt.
    if (arguments.size() != 2 && arguments.size() != 3) {
        Refuse("INVALID-ARGUMENT");
        co_return;
    }
    if (!OurUps(arguments[0]))
        co_return;
    const NutInstantCommand* command = FindNutInstantCommand(arguments[1]);
    if (!command) {
        Refuse("CMD-NOT-SUPPORTED");
        co_return;
    }
    bool authenticated = co_await Authenticate();
    if (!authenticated)
        co_return;
    Reply(RunInstantCommand(*command, arguments.size() == 3));
}

std::string NutSession::RunInstantCommand(const NutInstantCommand& command, bool withValue) {
    // A value is refused only after authentication: INSTCMD myups x 5 with good credentials
    // replies ERR INVALID-ARGUMENT.
    if (withValue)
        return NutError("INVALID-ARGUMENT");  // none of the commands takes a value
    Info("NUT INSTCMD " + std::string(command.name) + " from " + Peer());
    if (command.action == NutCommandAction::StopShutdown) {
        if (m_host.CountdownTicks() <= 0)
            return NutError("INSTCMD-FAILED");  // no countdown to stop
        m_host.StopCountdown();
    } else {
        // Other commands go to the UPS only while its data is fresh; otherwise the reply is
        // DATA-STALE and nothing is sent.
        if (!m_host.UpsNow())
            return NutError("DATA-STALE");  // the UPS does not answer
        m_host.SendCommand(command.upsCommand);
    }
    return "OK\n";
}

}  // namespace qv
