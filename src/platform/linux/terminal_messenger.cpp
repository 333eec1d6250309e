/*
 * Sends a text message to the terminals of logged-in users. ReadTerminalSessions lists user
 * sessions from the utmpx database. SendTerminalMessage picks the distinct lines of one user, or
 * of everyone for "*", renders the text once with TerminalText and writes it to each device below
 * the device directory through WriteToTerminal. The message counts as delivered when any one
 * terminal took all of it.
 */
#include "platform/terminal_messenger.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>
#include <utmpx.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace qv {

namespace {

// Serialises the utmpx reads, because the file name set by utmpxname and the cursor of setutxent
// and getutxent are process-wide state.
std::mutex g_utmpMutex;

std::string FixedField(const char* field, size_t size) {
    // utmpx fields have a fixed size and carry no terminating NUL when full, so the length is
    // capped at the field size.
    return std::string(field, ::strnlen(field, size));
}

std::string TimeOfDay() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // "HH:MM" and its terminator take six bytes; snprintf cuts off anything that would not fit.
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

// The banner and the text for a terminal: CR LF line ends (the terminal may not translate
// LF), C0 controls and DEL as ^X and UTF-8 encoded C1 controls as "?", so no escape sequence
// from a configured message reaches another user's terminal.
std::string TerminalText(std::string_view text) {
    std::string out = "\r\nMessage from Quorvane Manager at " + TimeOfDay() + " ...\r\n";
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // 0 stands for "past the end" and matches neither LF nor a C1 second byte.
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // CR LF gives one line end, not two; a lone CR or a lone LF also becomes CR LF.
            if (c == '\r' && next == '\n')
                ++i;
        } else if (c == '\t') {
            out += '\t';
        } else if (c < 0x20 || c == 0x7f) {
            out += '^';
            // Flipping bit 6 gives caret notation: 0x07 becomes ^G, 0x1b becomes ^[ and 0x7f
            // becomes ^?.
            out += static_cast<char>(c ^ 0x40);
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            out += '?';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    // Adds a final line end unless the text already ends with one; an empty text gives only the
    // banner.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        out += "\r\n";
    return out;
}

// A line names a device below the device directory, never a path out of it.
bool IsDeviceLine(const std::string& line) {
    // For example "pts/3" passes, while "/etc/passwd" and "pts/../x" are refused.
    return !line.empty() && line.front() != '/' && line.find("..") == std::string::npos;
}

// "" when the whole message was written.
std::string WriteToTerminal(const std::string& deviceDirectory, const std::string& line,
                            std::string_view message) {
    if (!IsDeviceLine(line))
        return "Refused terminal line \"" + line + "\"";
    std::string path = deviceDirectory + "/" + line;
    // O_NOCTTY stops the device from becoming this process's controlling terminal, and O_NONBLOCK
    // stops a stalled terminal from holding up the sender.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "Cannot write to terminal " + line + ": " + SystemMessage(errno);
    std::string error;
    // The check is made on the opened descriptor, so something other than a terminal at that name
    // gets no bytes.
    if (!::isatty(fd))
        error = "Refused terminal line \"" + line + "\": not a terminal";
    while (error.empty() && !message.empty()) {
        ssize_t count = ::write(fd, message.data(), message.size());
        // The call was interrupted before anything was written, so the same bytes are tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // EAGAIN: the terminal takes no output now (flow control, full buffer); skip it.
            error = "Cannot write to terminal " + line + ": " + SystemMessage(errno);
            break;
        }
        // After a partial write, the rest is sent in the next round.
        message.remove_prefix(static_cast<size_t>(count));
    }
    ::close(fd);
    return error;
}

}  // namespace

std::vector<TerminalSession> ReadTerminalSessions(const std::string& utmpFile) {
    std::lock_guard lock(g_utmpMutex);
    std::vector<TerminalSession> sessions;
    // An empty name reads the default file. A name that cannot be set gives an empty list.
    if (!utmpFile.empty() && ::utmpxname(utmpFile.c_str()) != 0)
        return sessions;
    ::setutxent();
    while (const utmpx* entry = ::getutxent()) {
        if (entry->ut_type != USER_PROCESS)
            continue;
        TerminalSession session{FixedField(entry->ut_user, sizeof entry->ut_user),
                                FixedField(entry->ut_line, sizeof entry->ut_line)};
        // Entries without a user name or a line name cannot be addressed and are skipped.
        if (!session.user.empty() && !session.line.empty())
            sessions.push_back(std::move(session));
    }
    ::endutxent();
    // Restores the default file so that later reads in this process that name no file see the
    // system's sessions.
    if (!utmpFile.empty())
        ::utmpxname(_PATH_UTMPX);
    return sessions;
}

std::string SendTerminalMessage(std::string_view recipient, std::string_view text,
                                const std::vector<TerminalSession>& sessions,
                                const std::string& deviceDirectory) {
    bool everyone = recipient == "*";
    std::vector<std::string> lines;
    for (const auto& session : sessions) {
        if (!everyone && session.user != recipient)
            continue;
        // A line held by several sessions gets the message only once.
        if (std::find(lines.begin(), lines.end(), session.line) == lines.end()) {
            lines.push_back(session.line);
        }
    }
    if (lines.empty()) {
        // A broadcast with nobody logged in is not a failure, but a named user without a session
        // is.
        return everyone ? "" : "No terminal of user " + std::string(recipient) + " is logged in";
    }
    // The text is rendered once, so every terminal shows the same banner time.
    std::string message = TerminalText(text);
    std::string failure;
    bool reached = false;
    for (const auto& line : lines) {
        std::string error = WriteToTerminal(deviceDirectory, line, message);
        if (error.empty()) {
            reached = true;
        } else {
            failure = error;
        }
    }
    // If pts/1 fails and pts/2 succeeds the result is "", and if both fail it is pts/2's error.
    return reached ? "" : failure;
}

std::string SendTerminalMessage(std::string_view recipient, std::string_view text) {
    // Reads the system's default utmpx file and writes to devices below /dev.
    return SendTerminalMessage(recipient, text, ReadTerminalSessions(), "/dev");
}

}  // namespace qv
