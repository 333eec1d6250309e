/*
 * Sends one instant message over OSCAR as a coroutine. It checks and encodes its inputs before
 * connecting, signs on at the login server, moves to the messaging server with the cookie it was
 * given, sends, and waits for an acknowledgement carrying its own cookie. OscarSession holds the
 * socket, resolver and deadline timer shared with the caller, along with the flags FailureText
 * reads. When the timer fires, it closes the socket so that the pending operation ends with an
 * error. Login and acknowledgement each run under their own limit, and failures go through
 * FailStep.
 */
#include "notify/detail/oscar_client.h"

#include "notify/detail/oscar_connection.h"
#include "notify/detail/tcp_steps.h"
#include "notify/oscar_bos.h"
#include "notify/oscar_login.h"
#include "shared/text.h"

#include <random>

namespace qv {

namespace {

constexpr int kDefaultServerPort = 5190;
constexpr std::string_view kLoginServer = "the login server";
constexpr std::string_view kMessagingServer = "the messaging server";
constexpr std::string_view kNoData;

// A number as the network writes it: decimal, no sign, no leading zeros.
std::string ScreenName(const std::string& text, const char* what) {
    auto number = ParseInt(Trim(text));
    if (!number || *number <= 0)
        FailStep(std::string("invalid ") + what + ": " + text);
    return std::to_string(*number);
}

// Eight random bytes that tag the message, so the host acknowledgement for it can be told apart
// from others.
std::string RandomCookie() {
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 8; ++i)
        cookie += static_cast<char>(random() & 0xFF);
    return cookie;
}

}  // namespace

OscarSession::OscarSession(const asio::any_io_executor& executor)
    : socket(executor), resolver(executor), deadline(executor) {}

// Re-arming cancels the earlier wait, whose callback sees an error and returns. The weak pointer
// keeps the timer from holding the session alive and skips the abort once the session is gone.
void OscarSession::SetDeadline(std::chrono::milliseconds limit) {
    deadline.expires_after(limit);
    deadline.async_wait([session = weak_from_this()](const std::error_code& error) {
        auto self = session.lock();
        if (error || !self)
            return;
        self->timedOut = true;
        self->Abort();
    });
}

void OscarSession::CancelDeadline() {
    deadline.cancel();
}

// Cancels a pending name lookup and closes the socket, ignoring close errors; operations waiting
// on either then complete with an error.
void OscarSession::Abort() {
    resolver.cancel();
    std::error_code ignored;
    socket.close(ignored);
}

// After a timeout, replaces the raw error with the phase that ran out: the acknowledgement wait
// once logged in, otherwise the login stage that was reached.
std::string OscarSession::FailureText(const std::string& error) const {
    if (!timedOut)
        return error;
    if (loggedIn)
        return "message not acknowledged in time";
    return "login timed out (" + stage + ")";
}

asio::awaitable<void> SendOverOscar(OscarSession& session, const IcqRequest& request,
                                    const IcqLimits& limits) {
    using namespace oscar;
    const std::string own = ScreenName(request.account.uin, "own ICQ number");
    const std::string recipient = ScreenName(request.recipient, "recipient ICQ number");
    const MessageText text = EncodeMessageText(request.text);
    const std::string cookie = RandomCookie();
    const std::string message = SendMessage(cookie, recipient, text);
    // The size check comes before any connection, so an oversized message fails without touching
    // the network.
    if (kSnacHeaderSize + message.size() > kMaxFlapData)
        FailStep("message too long");
    const std::string server = Trim(request.account.server);
    const int port = PortOr(request.account.port, kDefaultServerPort);

    // This limit covers both connections and the whole sign-on, until the acknowledgement limit
    // replaces it.
    session.SetDeadline(limits.login);

    // The login server: key request, MD5 login, then the messaging server's address and the
    // cookie that opens it. (Requests are named locals: GCC 12 mishandles some temporaries
    // inside co_await expressions.)
    co_await ConnectThroughProxy(session.socket, session.resolver, request.account.proxy, server,
                                 port, kLoginServer, session.stage);
    LoginReply reply;
    {
        OscarConnection login(session.socket, std::string(kLoginServer));
        session.stage = "login server";
        co_await login.ReadSignOn();
        const std::string version = SignOnData();
        co_await login.WriteFlap(kChannelSignOn, version);
        const std::string keyRequest = AuthKeyRequest(own);
        co_await login.WriteSnac(kFamilyAuth, kAuthKeyRequest, keyRequest);
        // Accepts a login reply in place of the key reply; the MD5 step is then skipped and that
        // reply is parsed below.
        Snac answer = co_await login.ReadSnac(kFamilyAuth, kAuthKeyReply, kAuthLoginReply);
        if (answer.subtype == kAuthKeyReply) {
            const auto key = ParseAuthKey(answer.data);
            if (!key) {
                FailStep("the login server sent a malformed key");
            }
            const std::string loginRequest =
                LoginRequest(own, PasswordHash(*key, request.account.password));
            co_await login.WriteSnac(kFamilyAuth, kAuthLoginRequest, loginRequest);
            answer = co_await login.ReadSnac(kFamilyAuth, kAuthLoginReply);
        }
        const auto parsed = ParseLoginReply(answer.data);
        if (!parsed) {
            FailStep("the login server sent a malformed login reply");
        }
        if (parsed->errorCode != 0) {
            FailStep("login refused: " + LoginErrorText(parsed->errorCode));
        }
        reply = *parsed;
        // Signs off from the login server before the connection object goes out of scope.
        co_await login.WriteFlap(kChannelSignOff, kNoData);
    }
    // The messaging server's address falls back to the login server's port when it names none.
    const auto bos = ParseBosAddress(reply.bosAddress, port);
    if (!bos) {
        FailStep("the login server named an invalid messaging server: " + reply.bosAddress);
    }

    // The messaging server: sign on with the cookie, agree versions and rates, go online.
    std::error_code ignored;
    // The same socket is reused, so it is closed before connecting to the messaging server.
    session.socket.close(ignored);
    co_await ConnectThroughProxy(session.socket, session.resolver, request.account.proxy, bos->host,
                                 bos->port, kMessagingServer, session.stage);
    OscarConnection connection(session.socket, std::string(kMessagingServer));
    session.stage = "messaging server";
    co_await connection.ReadSignOn();
    const std::string signOn = SignOnData(reply.cookie);
    co_await connection.WriteFlap(kChannelSignOn, signOn);
    co_await connection.ReadSnac(kFamilyService, kServiceServerReady);
    const std::string versions = VersionsRequest();
    co_await connection.WriteSnac(kFamilyService, kServiceVersionsRequest, versions);
    co_await connection.ReadSnac(kFamilyService, kServiceVersionsReply);
    co_await connection.WriteSnac(kFamilyService, kServiceRateRequest, kNoData);
    const Snac rates = co_await connection.ReadSnac(kFamilyService, kServiceRateReply);
    const auto classes = ParseRateClassIds(rates.data);
    if (!classes) {
        FailStep("the messaging server sent malformed rate classes");
    }
    const std::string rateAck = RateAck(*classes);
    co_await connection.WriteSnac(kFamilyService, kServiceRateAck, rateAck);
    const std::string status = SetStatusOnline();
    co_await connection.WriteSnac(kFamilyService, kServiceSetStatus, status);
    const std::string ready = ClientReady();
    co_await connection.WriteSnac(kFamilyService, kServiceClientReady, ready);
    session.loggedIn = true;
    // Replaces the login limit; from here on, a timeout reads as an unacknowledged message.
    session.SetDeadline(limits.acknowledge);

    co_await connection.WriteSnac(kFamilyMessaging, kMessagingSend, message);
    // Acknowledgements carrying another cookie are read and ignored until this message's arrives.
    for (;;) {
        const Snac ack = co_await connection.ReadSnac(kFamilyMessaging, kMessagingHostAck);
        if (ParseHostAckCookie(ack.data) == cookie) {
            break;
        }
    }
    // The deadline is cancelled before signing off, so a late timer cannot cut off the sign-off.
    session.CancelDeadline();
    co_await connection.WriteFlap(kChannelSignOff, kNoData);
}

}  // namespace qv
