/*
 * Runs one command-server connection. Serve splits the input into lines. Execute looks each line
 * up in the command table, checks the entry's access and calls its handler. The handlers queue
 * reply lines, and Serve flushes them whenever it has to wait for input. A command that waits
 * (LOGIN, SETEV, SETSCH) is handed back to Serve and awaited there before the next line is framed,
 * so one connection never runs two commands at once. The login state is the password the
 * connection logged in with, compared against the host's current password on every check.
 */
#include "service/command_server/command_session.h"

#include "link/ups_protocol.h"
#include "platform/file_io.h"
#include "service/command_server/command_server_host.h"
#include "service/line_server/connection_table.h"
#include "service/received_file.h"
#include "shared/text.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <limits>

namespace qv {

// What GETEV and GETSCH send.
struct SentFile {
    std::string_view name;
    std::string_view commandLog;
    std::string_view outputLog;
    // The reply line that goes out just before the length-prefixed file.
    std::string_view sendingLine;
    // The reply when the file does not exist; any other read error ends the connection through
    // Fail instead.
    std::string_view notFoundLine;
    // The name that Fail puts in its error log line.
    std::string_view operation;
};

// What SETEV and SETSCH receive.
struct ReceivedFile {
    std::string_view name;
    std::string_view backupName;
    std::string_view commandLog;
    std::string_view readyLine;
    std::string_view savedLog;
    // The host member called only after the file has been installed without error.
    void (CommandServerHost::*reload)();
    std::string_view operation;
};

namespace {

constexpr SentFile kEventsOut{"Events.xml",
                              "GETEV Command from Client",
                              "Output Events File",
                              "200 Sending File Events...",
                              "500 Events File Not Found",
                              "CMDServerCommandGETEVCommand"};
constexpr SentFile kScheduleOut{"Schedule.xml",
                                "GETSCH Command from Client",
                                "Output Scheduler File",
                                "200 Sending File Schedulers...",
                                "500 Schedule File Not Found",
                                "CMDServerTIdCommandGETSCHCommand"};
constexpr ReceivedFile kEventsIn{"Events.xml",
                                 "Events.bak",
                                 "SETEV Command from Client",
                                 "200 Ready to Load File Events...",
                                 "Saved Events to File: ",
                                 &CommandServerHost::ALoadEvents,
                                 "CMDServerTIdCommandSETEVCommand"};
constexpr ReceivedFile kScheduleIn{"Schedule.xml",
                                   "Schedule.bak",
                                   "SETSCH Command from Client",
                                   "200 Ready to Load File Scheduler...",
                                   "Saved Schedule to File: ",
                                   &CommandServerHost::ALoadScheduler,
                                   "CMDServerTIdCommandSETSCHCommand"};

}  // namespace

// The login delay timer uses the connection's executor, so its wait resumes on the same loop as
// the rest of the session.
CommandSession::CommandSession(asio::ip::tcp::socket socket, std::string peer, std::string key,
                               bool loggedIn, CommandServerHost& host, ConnectionTable& table)
    : LineConnection(std::move(socket), std::move(peer), std::move(key), loggedIn, table),
      m_host(host),
      m_loginDelay(Executor()) {}

void CommandSession::CMDServerConnect() {
    Info("Client connect " + Peer());
    // A connection counted as logged in at creation holds an empty password. LoggedIn then holds
    // only while the server password is empty too, and LoggedInWithPassword commands stay refused.
    if (CountedLoggedIn())
        m_loginPassword = std::string();
    Reply("200 Welcome to Server UPS ");
    // The greeting is only queued here; Serve's first Flush sends it.
    Start(Serve(), "Error CMDServerExecute: ");
}

void CommandSession::Closing() {
    Info("Client disconnected: " + Peer());
    // A LOGIN that is waiting out its delay is reported to the throttle as abandoned. Cancelling
    // the timer then resumes that LOGIN, which sees Closed() and returns without checking the
    // password.
    if (m_loginUnderWay)
        Guard().Logins().Abandoned(Key());
    m_loginDelay.cancel();
}

bool CommandSession::LoggedIn() const {
    // Compared on every call, so changing the server password logs out every connection that
    // logged in under the old one. A connection with no stored password is never logged in.
    return m_loginPassword && ConstantTimeEquals(*m_loginPassword, m_host.ServerPassword());
}

asio::awaitable<void> CommandSession::Serve() {
    // Keeps the session alive while the coroutine is suspended.
    auto self = shared_from_this();
    while (!Ending()) {
        LineFrame frame = FrameLine(m_input);
        if (frame.status == FrameStatus::Invalid) {
            EndAfterReplies();  // a line over the limit
            break;
        }
        if (frame.status == FrameStatus::Incomplete) {
            Flush();  // the replies to everything received so far
            co_await Readable();
            // When TakeInput returns false, the coroutine ends without the final Flush.
            if (!TakeInput())
                co_return;
            continue;
        }
        // Copied first so the command works on its own text once the consumed bytes leave m_input.
        std::string line(frame.line);
        m_input.erase(0, frame.consumed);
        // A blank line gets no reply at all.
        if (line.empty())
            continue;
        // A waiting command starts only when it is awaited here, so the next line is framed after
        // the command has finished and queued its replies.
        if (auto waiting = Execute(line))
            co_await std::move(*waiting);
    }
    Flush();
}

std::optional<asio::awaitable<void>> CommandSession::Execute(std::string_view line) {
    std::string_view rest;
    const CommandEntry* entry = FindCommand(line, rest);
    if (!entry) {
        Reply("400-Unknown Command");
        // The unknown line is echoed back after the 400- continuation line.
        Reply("400 ", line);
        return std::nullopt;
    }
    // A refusal is the whole answer.
    if (!Allowed(entry->access)) {
        Reply("500 Not logged");
        return std::nullopt;
    }
    Heard();
    // A plain handler answers inside this call. A coroutine handler is returned with its words,
    // and ExecuteWaiting adds the OK block after it finishes.
    if (const auto* answer = std::get_if<CommandEntry::Answer>(&entry->handler))
        (this->**answer)(SplitWords(rest));
    else
        return ExecuteWaiting(*entry, SplitWords(rest));
    if (entry->endsWithOkBlock)
        OkBlock();
    return std::nullopt;
}

asio::awaitable<void> CommandSession::ExecuteWaiting(const CommandEntry& entry,
                                                     Parameters parameters) {
    // Parameters is taken by value, so the words live in this frame for as long as the handler
    // runs; entry points into the static table.
    co_await (this->*std::get<CommandEntry::Wait>(entry.handler))(parameters);
    if (entry.endsWithOkBlock)
        OkBlock();
}

void CommandSession::OkBlock() {
    Reply("OK");
    Reply(".");
}

bool CommandSession::Allowed(CommandAccess access) const {
    switch (access) {
        case CommandAccess::Anyone:
            return true;
        case CommandAccess::LoggedIn:
            return LoggedIn();
        case CommandAccess::LoggedInWithPassword:
            // LoggedIn() being true guarantees m_loginPassword has a value, so the dereference
            // comes after the short-circuit. An empty stored password fails here.
            return LoggedIn() && !m_loginPassword->empty();
    }
    // Reached only for a value outside the enumerators.
    return false;
}

void CommandSession::Fail(std::string_view operation, std::string_view message) {
    Error("Error " + std::string(operation) + ": " + std::string(message));
    Close();
}

void CommandSession::QuitCommand(const Parameters&) {
    Reply("200 Ok");
    // The 200 Ok reply is sent before the connection closes.
    CloseWhenSent();
}

asio::awaitable<void> CommandSession::CMDServerCommandLoginCommand(const Parameters& parameters) {
    Info("Login Command from " + Peer());
    // Checked before the throttle, so a repeated LOGIN on a logged-in connection costs no attempt.
    if (LoggedIn()) {
        Reply("500 Already logged");
        co_return;
    }
    LoginThrottle& logins = Guard().Logins();
    LoginThrottle::Attempt attempt = logins.Begin(Key(), std::chrono::steady_clock::now());
    if (attempt.refused) {
        Error("Error CMDServerCommandLoginCommand: login from " + Peer() +
                  " refused untried: another one is under way or too many have failed",
              LogBudget::Kind::FailedLogin);
        // The same reply as a wrong password, so the client cannot tell a refused attempt from a
        // failed one.
        Reply("500 Error password");
        co_return;
    }
    // Set before the delay so that Closing can report an abandoned attempt to the throttle.
    m_loginUnderWay = true;
    // An address that keeps guessing waits longer for every answer.
    if (attempt.delay.count() > 0) {
        // The replies queued so far go out before the wait, not after it.
        Flush();
        m_loginDelay.expires_after(attempt.delay);
        std::error_code ignored;
        // The error is discarded. A cancel from Closing is seen through Closed() below, and a
        // normal expiry goes on to the check.
        co_await m_loginDelay.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        if (Closed())
            co_return;  // Close() has ended the login
    }
    CheckLogin(parameters);
}

void CommandSession::CheckLogin(const Parameters& parameters) {
    m_loginUnderWay = false;
    LoginThrottle& logins = Guard().Logins();
    std::string password = m_host.ServerPassword();
    // Exactly one word is accepted, trimmed and compared in constant time. For example, LOGIN with
    // two words fails even if one of them is the password.
    if (parameters.size() != 1 || !ConstantTimeEquals(Trim(parameters.front()), password)) {
        Error("Error CMDServerCommandLoginCommand: wrong password from " + Peer(),
              LogBudget::Kind::FailedLogin);
        Reply("500 Error password");
        // Failed returns true once this address has failed too often. The wrong-password reply
        // still goes out before the connection ends.
        if (logins.Failed(Key(), std::chrono::steady_clock::now()))
            EndAfterReplies();
        return;
    }
    logins.Succeeded(Key());
    CountAsLoggedIn();
    // Storing the password that matched lets LoggedIn drop this login when the server password
    // changes.
    m_loginPassword = std::move(password);
    Reply("200 OK");
}

void CommandSession::CMDServerTIdCommandTestCommand(const Parameters&) {
    Info("Test Command from Clients");
    m_host.SendCommand(kTestCommand);
    Reply("200 OK");
}

void CommandSession::CMDServerTIdCommandDataCommand(const Parameters&) {
    Reply("200 ", m_host.LastReply());
}

void CommandSession::CMDServerVERSIONCommand(const Parameters&) {
    Info("GetVersion Command from Clients");
    Reply("200 ", m_host.InfoText());
}

void CommandSession::CMDServerTIMEOUTCommand(const Parameters&) {
    Info("Timeout Command from Clients");
    // When the clients' shutdown is due, the reply is the word SHUTDOWN instead of the tick count.
    if (m_host.ClientsShutdownDue())
        Reply("200 SHUTDOWN");
    else
        Reply("200 ", std::to_string(m_host.ClientsTicks()));
}

void CommandSession::CMDServerTIdCommandDOWNCommand(const Parameters&) {
    Info("Down Command from Client " + Peer());
    int serverMinutes = m_host.ServerShutdownMinutes();
    int clientsMinutes = m_host.ClientsShutdownMinutes();
    // Both delays are read before the countdown starts, so the reply names the values it started
    // with. With 5 and 2, the reply is "200 Server and Clients Shutdown in 5 and 2 minutes", then
    // OK and "." from the table entry.
    m_host.StartCountdown(serverMinutes, clientsMinutes);
    m_host.EventsRuner(5);
    Reply("200 Server and Clients Shutdown in " + std::to_string(serverMinutes) + " and " +
          std::to_string(clientsMinutes) + " minutes");
}

void CommandSession::CMDServerTIdCommandCancelCommand(const Parameters&) {
    Info("Cancel Command from Clients");
    // A positive tick count is taken to mean a countdown is running; zero gets the 500 reply.
    if (m_host.CountdownTicks() > 0) {
        m_host.StopCountdown();
        Reply("200 Canceled Shutdown Server");
    } else {
        Reply("500 Server Not In Shutdown Mode");
    }
}

void CommandSession::CMDServerCommandGETEVCommand(const Parameters&) {
    SendFile(kEventsOut);
}

asio::awaitable<void> CommandSession::CMDServerTIdCommandSETEVCommand(const Parameters&) {
    co_await ReceiveFile(kEventsIn);
}

void CommandSession::CMDServerTIdCommandGETSCHCommand(const Parameters&) {
    SendFile(kScheduleOut);
}

asio::awaitable<void> CommandSession::CMDServerTIdCommandSETSCHCommand(const Parameters&) {
    co_await ReceiveFile(kScheduleIn);
}

void CommandSession::HelpCommand(const Parameters&) {
    // CommandHelp's text is queued as it is, with no status line added here.
    Queue({CommandHelp()});
}

void CommandSession::SendFile(const SentFile& file) {
    Info(file.commandLog);
    // ProgramPath ends in a slash, so the file name is appended directly.
    std::string path = m_host.ProgramPath() + std::string(file.name);
    // Read whole before the first byte goes out, so the client gets one version of the file.
    std::string error;
    std::optional<std::string> bytes = ReadWholeFile(path, &error);
    // A nullopt with no error is a missing file, which gets a 500 reply and keeps the connection
    // open.
    if (!bytes && error.empty()) {
        Reply(file.notFoundLine);
        return;
    }
    if (!bytes)
        return Fail(file.operation, path + ": " + error);
    // The length goes out as an int32_t, so a file over 2147483647 bytes ends the connection
    // rather than sending a wrapped length.
    if (bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return Fail(file.operation, path + ": the file is too large to send");
    Info(file.outputLog);
    Reply(file.sendingLine);
    // The length field comes before the raw bytes, and no CR LF follows them.
    Queue({LengthField(static_cast<int32_t>(bytes->size())), *bytes});
}

asio::awaitable<void> CommandSession::ReceiveFile(const ReceivedFile& file) {
    Info(file.commandLog);
    Reply(file.readyLine);
    // The ready line reaches the client with the first Flush in the loop. A file that has already
    // arrived in full skips the loop and leaves that line to Serve's next Flush.
    FileFrame frame = FrameFile(m_input);
    while (frame.status == FrameStatus::Incomplete) {
        if (frame.length)
            m_input.reserve(4 + static_cast<size_t>(*frame.length));
        Flush();
        co_await Readable();
        if (!TakeInput())
            co_return;  // broken off: nothing on disk has changed
        frame = FrameFile(m_input);
    }
    if (frame.status == FrameStatus::Invalid) {
        EndAfterReplies();  // a negative or oversized length: nothing on disk has changed
        co_return;
    }
    std::string directory = m_host.ProgramPath();
    std::string error = InstallReceivedFile(directory, std::string(file.name),
                                            std::string(file.backupName), frame.bytes);
    // The frame is dropped from the input only after the install has used its bytes, and also when
    // the install fails.
    m_input.erase(0, frame.consumed);
    if (!error.empty()) {
        Fail(file.operation, error);
        co_return;
    }
    // After this log line, the file's reload member runs: ALoadEvents for SETEV and ALoadScheduler
    // for SETSCH.
    Info(std::string(file.savedLog) + directory + std::string(file.name));
    (m_host.*file.reload)();
}

}  // namespace qv
