#pragma once

#include "platform/child_process.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The console-output runner: runs a command line (split into words, no shell) with its
// standard output and standard error in one pipe and collects what it writes.
//
// It blocks until the program's output ends: call it on a worker thread of the caller, never on
// a user-interface or event-loop thread. The caller sets `closing` (from any thread) to stop it
// early, for example when the manager is closing.

// Why a program did not run to its end.
enum class ConsoleFailure { None, CannotRun, TimedOut, Closing };

struct ConsoleOutputResult {
    // The program ran to its end (whatever its exit status).
    bool ok = false;
    // The collected output; on failure the message to log: the output + CR LF + the reason it
    // was stopped, or the command line that could not be run.
    std::string text;
    // How it ended, when it did by itself.
    ProcessEnd end{};
    ConsoleFailure failure = ConsoleFailure::None;
    // What the program wrote, also when it was stopped.
    std::string output;
};

inline constexpr const char* kConsoleCannotRun = "Не возможно выполнить командную строку: ";
inline constexpr const char* kConsoleStoppedByTimeout = "Процесс архивации остановлен по таймауту!";
inline constexpr const char* kConsoleStoppedByUser =
    "Процесс архивации остановлен по требованию пользователя!";

// A limit of 0 minutes means no practical limit: 4294967294 ms.
inline constexpr std::chrono::milliseconds kConsoleNoLimit{4294967294LL};

// Runs `commandLine` in `workingDirectory` ("" = the caller's), stopping it after `minutes`.
ConsoleOutputResult RunConsoleOutput(std::string_view commandLine,
                                     const std::string& workingDirectory, std::uint32_t minutes,
                                     const std::atomic<bool>& closing);

// The same with the limit given directly.
ConsoleOutputResult RunConsoleOutputWithin(std::string_view commandLine,
                                           const std::string& workingDirectory,
                                           std::chrono::milliseconds limit,
                                           const std::atomic<bool>& closing);

}  // namespace qv
