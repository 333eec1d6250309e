/*
 * Holds the command table, the lookup that matches a line against it, and the Help text built from
 * it. Handlers are CommandSession member pointers, which is why CommandSession befriends
 * CommandTable. FindCommand scans the entries in order and returns the first whose word matches,
 * so the order decides between overlapping words.
 */
#include "service/command_server/command_table.h"

#include "service/command_server/command_protocol.h"
#include "service/command_server/command_session.h"

#include <array>

namespace qv {

std::span<const CommandEntry> CommandTable() {
    using S = CommandSession;
    using A = CommandAccess;
    // The array size must equal the number of entries listed; with fewer entries, the trailing
    // ones would be value-initialized with an empty word and a null handler.
    static const std::array<CommandEntry, 13> table{{
        {"QUIT", &S::QuitCommand, A::Anyone, false, "Close Server Connection"},
        {"TEST", &S::CMDServerTIdCommandTestCommand, A::LoggedInWithPassword, true,
         "Run Test Diagnostics"},
        {"DATA", &S::CMDServerTIdCommandDataCommand, A::LoggedIn, false, "Give Data from UPS"},
        {"DOWN", &S::CMDServerTIdCommandDOWNCommand, A::LoggedInWithPassword, true,
         "Shutdown Server UPS"},
        {"CANCEL", &S::CMDServerTIdCommandCancelCommand, A::LoggedInWithPassword, false,
         "Cancel Shutdown Server UPS"},
        {"LOGIN", &S::CMDServerCommandLoginCommand, A::Anyone, false,
         "Login on Server with password"},
        {"GETEV", &S::CMDServerCommandGETEVCommand, A::LoggedInWithPassword, false,
         "Give Events Settings"},
        {"SETEV", &S::CMDServerTIdCommandSETEVCommand, A::LoggedInWithPassword, false,
         "Set Events Settings"},
        {"GETSCH", &S::CMDServerTIdCommandGETSCHCommand, A::LoggedInWithPassword, false,
         "Give Tasks of Scheduler"},
        {"SETSCH", &S::CMDServerTIdCommandSETSCHCommand, A::LoggedInWithPassword, false,
         "Set Tasks of Scheduler"},
        {"TIMEOUT", &S::CMDServerTIMEOUTCommand, A::LoggedIn, false, ""},
        {"VERSION", &S::CMDServerVERSIONCommand, A::LoggedIn, false, ""},
        {"Help", &S::HelpCommand, A::Anyone, false, "Displays commands that the servers supports."},
    }};
    return table;
}

const CommandEntry* FindCommand(std::string_view line, std::string_view& parameters) {
    for (const CommandEntry& entry : CommandTable()) {
        if (auto rest = MatchCommandWord(line, entry.word)) {
            // parameters is written only on a match; when nullptr is returned, the caller's view
            // is left as it was.
            parameters = *rest;
            return &entry;
        }
    }
    return nullptr;
}

const std::string& CommandHelp() {
    // Built once, on the first call, from every entry including those with an empty description,
    // then reused for every Help.
    static const std::string help = [] {
        std::vector<HelpEntry> entries;
        for (const CommandEntry& entry : CommandTable())
            entries.push_back({entry.word, entry.description});
        return HelpText(entries);
    }();
    return help;
}

}  // namespace qv
