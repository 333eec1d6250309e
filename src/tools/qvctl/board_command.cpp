// qvctl board: look at the shared-memory board, post on it and take from it.
#include "platform/clock.h"
#include "shared/board_layout.h"
#include "shared/board_posts.h"
#include "shared/date_time.h"
#include "shared/map_memory.h"
#include "tools/qvctl/command.h"
#include "tools/qvctl/post_in_turn.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <ostream>
#include <thread>

namespace qv::ctl {

namespace {

// Exit status for a failure at run time, kept apart from kUsageError (2), which is for wrong
// arguments.
constexpr int kFailure = 1;
// Used both in this verb's usage error and as the one-line usage the registration adds to qvctl's
// general usage list.
constexpr const char* kUsage = "board dump [--raw] | post NAME TEXT | take | watch";
// Both programs look at the board four times a second; so does watch.
constexpr auto kWatchPeriod = std::chrono::milliseconds(250);

// The one value the signal handler writes; volatile std::sig_atomic_t is the type a handler may
// write and the loop may safely read.
volatile std::sig_atomic_t g_stopWatching = 0;

// Only raises the flag; Watch sees it when its current sleep ends, so it stops within about one
// period.
void StopWatching(int) {
    g_stopWatching = 1;
}

int UsageError(const Invocation& invocation) {
    invocation.err << "usage: qvctl [--home DIR] " << kUsage << "\n";
    return kUsageError;
}

// The bytes as text: printable ASCII as it is, everything else escaped.
std::string Escaped(std::string_view bytes) {
    // Backslash is doubled so that a literal "\x41" in the data cannot be confused with an escaped
    // byte; other bytes outside 0x20..0x7E become "\xNN" in upper case, so 0xC2 shows as "\xC2".
    std::string text;
    for (unsigned char c : bytes) {
        switch (c) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\0':
                text += "\\0";
                break;
            case '\\':
                text += "\\\\";
                break;
            default:
                if (c >= 0x20 && c < 0x7f) {
                    text.push_back(static_cast<char>(c));
                } else {
                    // Room for the four characters of "\xNN" and the terminating zero.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    text += hex;
                }
        }
    }
    return text;
}

// Every byte as two upper-case hex digits, separated by single spaces with none in front: "AB"
// gives "41 42".
std::string Hex(std::string_view bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        // Holds " NN" and the terminating zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", c);
        text += hex;
    }
    return text;
}

// The change stamp as a local date and time; a stamp outside the years 1..9999 as a number.
std::string StampText(double stamp) {
    char number[48];
    std::snprintf(number, sizeof number, "%.9f", stamp);
    // A non-finite stamp (NaN, infinity) or a day outside [kFirstDay, kLastDay) gets only the
    // number, because DateOfDayNumber takes an int day.
    constexpr double kFirstDay = -693593, kLastDay = 2958466;
    if (!std::isfinite(stamp) || stamp < kFirstDay || stamp >= kLastDay)
        return number;
    double day = std::floor(stamp);
    // The day fraction in milliseconds (86,400,000 per day), rounded: stamp 10.5 gives day 10 and
    // 43,200,000 ms, shown as 12:00:00.000.
    auto milliseconds = static_cast<long long>(std::llround((stamp - day) * 86400000.0));
    // Rounding a fraction just below 1 can give a whole day, which would show as 24:00:00.000; it
    // is carried into the next day instead.
    if (milliseconds >= 86400000) {
        day += 1;
        milliseconds -= 86400000;
    }
    LocalDateTime moment = DateOfDayNumber(static_cast<int>(day));
    char text[96];
    // The exact stamp with nine decimals follows in parentheses, so no precision is lost to the
    // millisecond rounding.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d (%s)", moment.year,
                  moment.month, moment.day, static_cast<int>(milliseconds / 3600000),
                  static_cast<int>(milliseconds / 60000 % 60),
                  static_cast<int>(milliseconds / 1000 % 60), static_cast<int>(milliseconds % 1000),
                  number);
    return text;
}

void PrintBoard(std::ostream& out, const std::vector<uint8_t>& bytes) {
    BoardHeader header = DecodeBoardHeader(bytes);
    // int{} makes a field that may be a character type print as a number.
    out << "busy: " << int{header.busy} << "\n"
        << "size: " << header.boardSize << "\n"
        << "count: " << header.count << "\n"
        << "stamp: " << StampText(header.stamp) << "\n";
    for (const TMParams& param : DecodeBoardDirectory(bytes).entries) {
        // Each directory entry is shown as text and as hex of the bytes its offset and size select
        // in this same snapshot.
        std::string_view value(reinterpret_cast<const char*>(bytes.data()) + param.offset,
                               static_cast<size_t>(param.size));
        out << param.name << " offset=" << param.offset << " size=" << param.size
            << " kind=" << int{param.kind} << "\n"
            << "  text: " << Escaped(value) << "\n"
            << "  hex:  " << Hex(value) << "\n";
    }
    // Watch prints again and again, so each board is pushed out at once instead of waiting in a
    // buffer.
    out.flush();
}

// Opens the board of this installation, creating it when no process holds it, as the
// programs do.
bool OpenBoard(const Invocation& invocation, TMapMemory& board) {
    try {
        // The size is set before SetHandle opens the board by name.
        board.SetSizeMapFile(kBoardDefaultSize);
        board.SetHandle(invocation.paths.boardName);
        return true;
    } catch (const BoardError& error) {
        // Only BoardError is reported here; any other exception goes on to the caller.
        invocation.err << "qvctl: " << error.what() << "\n";
        return false;
    }
}

int Dump(Invocation& invocation, TMapMemory& board) {
    std::vector<uint8_t> bytes = board.Snapshot();
    // Two arguments can only be "dump --raw"; RunBoard checked that before the board was opened.
    if (invocation.args.size() == 2) {
        if (invocation.outIsTerminal) {
            return Fail(invocation,
                        "the raw board is binary: send it to a file or a pipe "
                        "(qvctl board dump --raw > board.bin)",
                        kUsageError);
        }
        // The escaped text stream and binaryOut write to the same standard output, so the text
        // goes out first; the raw bytes then bypass the escaping.
        invocation.out.flush();
        invocation.binaryOut.write(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<std::streamsize>(bytes.size()));
        invocation.binaryOut.flush();
    } else {
        PrintBoard(invocation.out, bytes);
    }
    return 0;
}

// TEXT may write a carriage return as the two characters \r.
std::string Unescaped(const std::string& text) {
    // Only the pair "\r" changes: "A\rB" (four characters) gives A, a carriage return, B; any
    // other backslash, a trailing one included, is kept.
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'r') {
            result.push_back('\r');
            ++i;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

int Post(Invocation& invocation, TMapMemory& board) {
    // The name is taken as given; only the text has "\r" turned into a carriage return.
    switch (PostInTurn(board, invocation.args[1], Unescaped(invocation.args[2]))) {
        case CommandPost::Posted:
            return 0;
        case CommandPost::Waiting:
            invocation.err << "qvctl: the service has not taken the command posted before; is "
                              "it running?\n";
            return kFailure;
        case CommandPost::NoRoom:
            // NoRoom leaves the switch for the message below, which also gives every path a
            // return.
            break;
    }
    invocation.err << "qvctl: the board has no room for the post\n";
    return kFailure;
}

// The reverse of Unescaped for carriage returns only: "A<CR>B" prints as "A\rB", so a taken text
// can be posted again as it was printed; other control bytes are escaped by the output stream.
std::string ShowCarriageReturns(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\r') {
            shown += "\\r";
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

int Take(Invocation& invocation, TMapMemory& board) {
    // Takes the post at kDataPointer; without one this is a failure (1), not an empty line.
    auto post = TakePost(board, kDataPointer);
    if (!post) {
        invocation.err << "qvctl: no data on the board\n";
        return kFailure;
    }
    invocation.out << post->first << "=" << ShowCarriageReturns(post->second) << "\n";
    return 0;
}

// Holds the board open and prints it at start and after every change, until SIGINT or SIGTERM.
int Watch(Invocation& invocation, TMapMemory& board) {
    // Reset first, so a flag left raised by an earlier watch in the same process does not end this
    // one at once.
    g_stopWatching = 0;
    auto previousInt = std::signal(SIGINT, StopWatching);
    auto previousTerm = std::signal(SIGTERM, StopWatching);
    // Handlers are installed before the first print, so a signal at any later point ends the loop
    // instead of the process.
    PrintBoard(invocation.out, board.Snapshot());
    while (!g_stopWatching) {
        std::this_thread::sleep_for(kWatchPeriod);
        // The board is printed again only when Modified() reports a change, so a quiet board
        // prints nothing.
        if (board.Modified()) {
            invocation.out << "\n";
            PrintBoard(invocation.out, board.Snapshot());
        }
    }
    // The earlier handlers are put back, so code after this verb in the same process reacts to
    // signals as before.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    return 0;
}

// Plain function pointers; the capture-free lambdas in RunBoard convert to them.
struct Action {
    int (*run)(Invocation&, TMapMemory&);
    // The arguments, the action's name included, are checked before the board is opened.
    bool (*valid)(const std::vector<std::string>&);
};

int RunBoard(Invocation& invocation) {
    // Built once; args[0] is the action name and is part of what each valid() checks.
    static const std::map<std::string, Action> kActions = {
        {"dump",
         {Dump,
          [](const auto& args) {
              return args.size() == 1 || (args.size() == 2 && args[1] == "--raw");
          }}},
        {"post", {Post, [](const auto& args) { return args.size() == 3; }}},
        {"take", {Take, [](const auto& args) { return args.size() == 1; }}},
        {"watch", {Watch, [](const auto& args) { return args.size() == 1; }}},
    };
    auto action = invocation.args.empty() ? kActions.end() : kActions.find(invocation.args[0]);
    // Arguments are checked before anything is opened, so a usage error never creates the board.
    if (action == kActions.end() || !action->second.valid(invocation.args)) {
        return UsageError(invocation);
    }
    // Declared before the board, so it is destroyed after it.
    SystemClock clock;
    TMapMemory board(clock);
    if (!OpenBoard(invocation, board))
        return kFailure;
    return action->second.run(invocation, board);
}

// Built during static initialization, so "board" is in the verb table before RunQvctl looks it up.
const Registration kBoardVerb("board", kUsage, RunBoard);

}  // namespace

}  // namespace qv::ctl
