#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A logged-in user's terminal, as the user-accounting file lists it: "pts/3" is the device
// "pts/3" in the device directory.
struct TerminalSession {
    std::string user;
    std::string line;

    friend bool operator==(const TerminalSession&, const TerminalSession&) = default;
};

// The users' login sessions (USER_PROCESS entries) of a user-accounting file in utmpx format;
// "" reads the system's. Not safe to call from two threads at once (utmpx keeps global state).
std::vector<TerminalSession> ReadTerminalSessions(const std::string& utmpFile = {});

// Writes a message to users' terminals, as write(1) and wall(1) do: a banner line
// "Message from Quorvane Manager at HH:MM ..." and then `text`, every line ending in CR LF, with
// control characters shown as ^X so that a message cannot drive the terminal. `recipient` "*"
// means every session, otherwise the sessions of that user name. A terminal that does not take
// the output at once is skipped: nothing here blocks.
// Returns "" when the message reached at least one terminal (or "*" found nobody logged in),
// else the reason: "No terminal of user NAME is logged in", or why no terminal took it.
// Sessions whose line is not a plain device name under `deviceDirectory` (an absolute path,
// "..", not a character device) are refused.
std::string SendTerminalMessage(std::string_view recipient, std::string_view text,
                                const std::vector<TerminalSession>& sessions,
                                const std::string& deviceDirectory);

// The same for the users logged in now, on the devices in /dev.
std::string SendTerminalMessage(std::string_view recipient, std::string_view text);

}  // namespace qv
