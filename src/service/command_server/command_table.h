#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

namespace qv {

class CommandSession;

// Who may run a command.
enum class CommandAccess {
    Anyone,
    LoggedIn,
    // Logged in with a server password set: a server without a password logs every connection
    // in, but the commands that act on the UPS or the host, or hand out or replace the event
    // actions and the schedule (which name programs, their arguments and their tokens), need
    // one.
    LoggedInWithPassword,
};

struct CommandEntry {
    using Parameters = std::vector<std::string>;
    // Most commands answer at once, as plain functions. The few that wait first (for a file from
    // the client, or before answering a login) are coroutines; a plain function spares every
    // other command the coroutine's frame and its resumption.
    using Answer = void (CommandSession::*)(const Parameters& parameters);
    using Wait = asio::awaitable<void> (CommandSession::*)(const Parameters& parameters);

    std::string_view word;
    std::variant<Answer, Wait> handler;
    CommandAccess access;
    bool endsWithOkBlock;          // "OK" and "." follow the reply line of an allowed command
    std::string_view description;  // Help's line; empty for none
};

// The commands in the order lines are matched against them.
std::span<const CommandEntry> CommandTable();

// The first command of the table that `line` names, with the text of its parameters; nullptr
// when the line names none.
const CommandEntry* FindCommand(std::string_view line, std::string_view& parameters);

// The reply to Help.
const std::string& CommandHelp();

}  // namespace qv
