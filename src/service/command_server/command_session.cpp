#include "service/command_server/command_session.h"

#include "link/ups_protocol.h"
#include "platform/file_io.h"
#include "service/command_server/command_server.h"
#include "service/command_server/command_server_host.h"
#include "service/received_file.h"
#include "shared/text.h"

#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <exception>
#include <limits>

namespace qv {

// What GETEV and GETSCH send.
struct SentFile {
    std::string_view name;
    std::string_view commandLog;
    std::string_view outputLog;
    std::string_view sendingLine;
    std::string_view notFoundLine;
    std::string_view operation;
};

// What SETEV and SETSCH receive.
struct ReceivedFile {
    std::string_view name;
    std::string_view backupName;
    std::string_view commandLog;
    std::string_view readyLine;
    std::string_view savedLog;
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

// Bytes read at a time once the session's small buffer has filled (a file on its way); that
// buffer is on the stack only while reading.
constexpr size_t kReadChunk = 16384;
// Queued replies are handed to the socket once they pass this, even before the batch ends.
constexpr size_t kFlushAbove = 65536;

}  // namespace

CommandSession::CommandSession(asio::ip::tcp::socket socket, std::string peer, std::string key,
                               bool loggedIn, CommandServerHost& host, CommandServer& server)
    : m_socket(std::move(socket)),
      m_peer(std::move(peer)),
      m_key(std::move(key)),
      m_countedLoggedIn(loggedIn),
      m_host(host),
      m_server(server),
      m_loginDelay(m_socket.get_executor()) {}

void CommandSession::CMDServerConnect() {
    Info("Client connect " + m_peer);
    if (m_countedLoggedIn)
        m_loginPassword = std::string();
    std::error_code ignored;
    m_socket.non_blocking(true, ignored);
    m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    Reply("200 Welcome to Server UPS ");
    Flush();
    auto self = shared_from_this();
    asio::co_spawn(m_socket.get_executor(), Serve(), [self](std::exception_ptr failure) {
        if (!failure || self->m_closed)
            return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            self->Error(std::string("Error CMDServerExecute: ") + e.what());
        } catch (...) {
            self->Error("Error CMDServerExecute: unknown failure");
        }
        self->Close();
    });
}

void CommandSession::Close() {
    if (m_closed)
        return;
    m_closed = true;
    auto self = shared_from_this();  // the server's table may hold the last reference
    CMDServerDisconnect();
    if (m_loginUnderWay)
        m_server.m_guard.Logins().Abandoned(m_key);
    m_loginDelay.cancel();
    std::error_code ignored;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

void CommandSession::CMDServerDisconnect() {
    Info("Client disconnected: " + m_peer);
    m_server.Forget(this);
}

bool CommandSession::LoggedIn() const {
    return m_loginPassword && ConstantTimeEquals(*m_loginPassword, m_host.ServerPassword());
}

void CommandSession::Info(std::string_view text) {
    m_server.m_guard.Log(m_key, LogLevel::Info, text);
}

void CommandSession::Error(std::string_view text, LogBudget::Kind kind) {
    m_server.m_guard.Log(m_key, LogLevel::Error, text, kind);
}

asio::awaitable<void> CommandSession::Serve() {
    auto self = shared_from_this();
    while (!m_closed && !m_closeWhenSent) {
        LineFrame frame = FrameLine(m_input);
        if (frame.status == FrameStatus::Invalid) {
            EndAfterReplies();  // a line over the limit
            break;
        }
        if (frame.status == FrameStatus::Incomplete) {
            Flush();  // the replies to everything received so far
            co_await Readable();
            if (!TakeInput())
                co_return;
            continue;
        }
        std::string line(frame.line);
        m_input.erase(0, frame.consumed);
        if (line.empty())
            continue;
        if (auto waiting = Execute(line))
            co_await std::move(*waiting);
    }
    Flush();
}

asio::awaitable<void> CommandSession::Readable() {
    if (m_input.empty() && m_input.capacity() > kReadChunk)
        std::string().swap(m_input);  // give back what a file transfer took
    // Waiting for the socket to be readable and then reading spares the read that a receive
    // would first try on the empty socket after every answered request.
    return m_socket.async_wait(asio::ip::tcp::socket::wait_read,
                               asio::redirect_error(asio::use_awaitable, m_waitError));
}

bool CommandSession::TakeInput() {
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

void CommandSession::ReadAvailable() {
    char chunk[kReadChunk];
    std::error_code error;  // would_block once everything is read; a failure shows at the next read
    size_t received = m_socket.read_some(asio::buffer(chunk), error);
    m_input.append(chunk, received);
}

std::optional<asio::awaitable<void>> CommandSession::Execute(std::string_view line) {
    std::string_view rest;
    const CommandEntry* entry = FindCommand(line, rest);
    if (!entry) {
        Reply("400-Unknown Command");
        Reply("400 ", line);
        return std::nullopt;
    }
    // A refusal is the whole answer.
    if (!Allowed(entry->access)) {
        Reply("500 Not logged");
        return std::nullopt;
    }
    m_lastHeard = std::chrono::steady_clock::now();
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
            return LoggedIn() && !m_loginPassword->empty();
    }
    return false;
}

void CommandSession::Queue(std::initializer_list<std::string_view> pieces) {
    if (m_closed)
        return;
    for (std::string_view piece : pieces)
        m_queued.append(piece);
    if (m_queued.size() > kFlushAbove)
        Flush();
}

void CommandSession::Flush() {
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

void CommandSession::EndAfterReplies() {
    // The replies to the commands received before the bad input still reach the client.
    m_input.clear();
    m_closeWhenSent = true;
}

void CommandSession::Written(const std::error_code& error) {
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

void CommandSession::Fail(std::string_view operation, std::string_view message) {
    Error("Error " + std::string(operation) + ": " + std::string(message));
    Close();
}

void CommandSession::QuitCommand(const Parameters&) {
    Reply("200 Ok");
    m_closeWhenSent = true;
}

asio::awaitable<void> CommandSession::CMDServerCommandLoginCommand(const Parameters& parameters) {
    Info("Login Command from " + m_peer);
    if (LoggedIn()) {
        Reply("500 Already logged");
        co_return;
    }
    LoginThrottle& logins = m_server.m_guard.Logins();
    LoginThrottle::Attempt attempt = logins.Begin(m_key, std::chrono::steady_clock::now());
    if (attempt.refused) {
        Error("Error CMDServerCommandLoginCommand: login from " + m_peer +
                  " refused untried: another one is under way or too many have failed",
              LogBudget::Kind::FailedLogin);
        Reply("500 Error password");
        co_return;
    }
    m_loginUnderWay = true;
    // An address that keeps guessing waits longer for every answer.
    if (attempt.delay.count() > 0) {
        Flush();
        m_loginDelay.expires_after(attempt.delay);
        std::error_code ignored;
        co_await m_loginDelay.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        if (m_closed)
            co_return;  // Close() has ended the login
    }
    CheckLogin(parameters);
}

void CommandSession::CheckLogin(const Parameters& parameters) {
    m_loginUnderWay = false;
    LoginThrottle& logins = m_server.m_guard.Logins();
    std::string password = m_host.ServerPassword();
    if (parameters.size() != 1 || !ConstantTimeEquals(Trim(parameters.front()), password)) {
        Error("Error CMDServerCommandLoginCommand: wrong password from " + m_peer,
              LogBudget::Kind::FailedLogin);
        Reply("500 Error password");
        if (logins.Failed(m_key, std::chrono::steady_clock::now()))
            EndAfterReplies();
        return;
    }
    logins.Succeeded(m_key);
    if (!m_countedLoggedIn) {
        m_countedLoggedIn = true;
        m_server.m_guard.Slots().LoggedIn();
    }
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
    if (m_host.ClientsShutdownDue())
        Reply("200 SHUTDOWN");
    else
        Reply("200 ", std::to_string(m_host.ClientsTicks()));
}

void CommandSession::CMDServerTIdCommandDOWNCommand(const Parameters&) {
    Info("Down Command from Client " + m_peer);
    int serverMinutes = m_host.ServerShutdownMinutes();
    int clientsMinutes = m_host.ClientsShutdownMinutes();
    m_host.StartCountdown(serverMinutes, clientsMinutes);
    m_host.EventsRuner(5);
    Reply("200 Server and Clients Shutdown in " + std::to_string(serverMinutes) + " and " +
          std::to_string(clientsMinutes) + " minutes");
}

void CommandSession::CMDServerTIdCommandCancelCommand(const Parameters&) {
    Info("Cancel Command from Clients");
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
    Queue({CommandHelp()});
}

void CommandSession::SendFile(const SentFile& file) {
    Info(file.commandLog);
    std::string path = m_host.ProgramPath() + std::string(file.name);
    // Read whole before the first byte goes out, so the client gets one version of the file.
    std::string error;
    std::optional<std::string> bytes = ReadWholeFile(path, &error);
    if (!bytes && error.empty()) {
        Reply(file.notFoundLine);
        return;
    }
    if (!bytes)
        return Fail(file.operation, path + ": " + error);
    if (bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return Fail(file.operation, path + ": the file is too large to send");
    Info(file.outputLog);
    Reply(file.sendingLine);
    Queue({LengthField(static_cast<int32_t>(bytes->size())), *bytes});
}

asio::awaitable<void> CommandSession::ReceiveFile(const ReceivedFile& file) {
    Info(file.commandLog);
    Reply(file.readyLine);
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
    m_input.erase(0, frame.consumed);
    if (!error.empty()) {
        Fail(file.operation, error);
        co_return;
    }
    Info(std::string(file.savedLog) + directory + std::string(file.name));
    (m_host.*file.reload)();
}

}  // namespace qv
