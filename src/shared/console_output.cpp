#include "shared/console_output.h"

#include "platform/child_process.h"
#include "shared/command_line.h"

#include <algorithm>
#include <chrono>

namespace qv {

namespace {

// How often the closing flag is looked at while the program is quiet.
constexpr std::chrono::milliseconds kClosingCheck{100};
// How long a program stopped for the limit or for closing may take to end by itself.
constexpr std::chrono::milliseconds kEndingGrace{1000};

enum class Stop { None, TimedOut, Closing };

}  // namespace

ConsoleOutputResult RunConsoleOutput(std::string_view commandLine,
                                     const std::string& workingDirectory, std::uint32_t minutes,
                                     const std::atomic<bool>& closing) {
    auto limit = minutes == 0 ? kConsoleNoLimit : std::chrono::minutes(minutes);
    return RunConsoleOutputWithin(commandLine, workingDirectory,
                                  std::chrono::duration_cast<std::chrono::milliseconds>(limit),
                                  closing);
}

ConsoleOutputResult RunConsoleOutputWithin(std::string_view commandLine,
                                           const std::string& workingDirectory,
                                           std::chrono::milliseconds limit,
                                           const std::atomic<bool>& closing) {
    ChildProcess child(SplitCommandLine(commandLine), {ChildOutput::Pipe, workingDirectory, true});
    if (!child.Started())
        return {
            false, kConsoleCannotRun + std::string(commandLine), {}, ConsoleFailure::CannotRun, {}};

    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::min(limit, kConsoleNoLimit);
    auto reasonToStop = [&] {
        if (closing.load())
            return Stop::Closing;
        return Clock::now() >= deadline ? Stop::TimedOut : Stop::None;
    };

    // Read until every writer has closed the pipe, then wait for the program to end; the limit
    // and the closing flag hold for both.
    std::string output;
    bool outputEnded = false;
    Stop stop;
    while ((stop = reasonToStop()) == Stop::None) {
        auto slice = std::min(
            kClosingCheck, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!outputEnded) {
            outputEnded = child.ReadOutput(output, slice) == ReadStatus::End;
        } else if (child.Wait(slice) == WaitStatus::Ended) {
            return {true, output, child.End(), ConsoleFailure::None, output};
        }
    }
    if (child.Wait(kEndingGrace) == WaitStatus::Ended)
        return {true, output, child.End(), ConsoleFailure::None, output};
    child.Stop(kStopGrace);
    const bool byUser = stop == Stop::Closing;
    return {false,
            output + "\r\n" + (byUser ? kConsoleStoppedByUser : kConsoleStoppedByTimeout),
            {},
            byUser ? ConsoleFailure::Closing : ConsoleFailure::TimedOut,
            output};
}

}  // namespace qv
