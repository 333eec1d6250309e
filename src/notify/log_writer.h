#pragma once

#include "platform/clock.h"
#include "platform/log_files.h"
#include "platform/log_sink.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace qv {

// The path with its extension replaced by ".bak" ("QVM.log" -> "QVM.bak").
std::string BackupPathOf(const std::string& path);

// Where the service's and the manager's log writers differ; the defaults are the service's.
struct LogWriterOptions {
    // The service's lines carry "(s)" between the time stamp and the message.
    bool serviceMarker = true;
    // Set (the manager shows a message box), failures of the log itself go here with the
    // manager's texts and nothing reaches the system log; unset, they and every error line go
    // to the system log.
    std::function<void(std::string_view failure)> failureBox;
    // Sees each message before it is written (the manager's "Last Error" lists).
    std::function<void(std::string_view message)> beforeWrite;
};

// The log (ServiceLog, the manager's WriteLog): one line per message in the log file, rotated to
// its backup past 1 MiB.
class LogWriter final : public LogSink {
  public:
    static constexpr long long kRotateAbove = 1048576;

    // `logFile` gives the log's path for each line, so that a changed "LogFile" takes effect
    // at the next line.
    LogWriter(LogFiles& files, SystemLog& systemLog, const Clock& clock,
              std::function<std::string()> logFile, LogWriterOptions options = {});

    void SetDebug(bool on) { m_debug = on; }
    bool Debug() const override { return m_debug; }
    void Error(std::string_view message) override { Write(message, LogLevel::Error); }
    void Info(std::string_view message) override {
        if (m_debug)
            Write(message, LogLevel::Info);
    }

    void Write(std::string_view message, LogLevel level);

    // The ways the log itself fails.
    enum class Failure { CannotDelete, CannotRename, CannotOpen, ShortWrite, WriteError };

  private:
    // Reports a failure of the log itself: to the failure box when there is one, else to the
    // system log. `message` is the system's, for an error while writing.
    void Fail(Failure failure, const std::string& path, const std::string& message = {});
    // Hands the line to the system log in place of or beside the file (the service only).
    void Report(std::string_view line, LogLevel level);

    LogFiles& m_files;
    SystemLog& m_systemLog;
    const Clock& m_clock;
    std::function<std::string()> m_logFile;
    LogWriterOptions m_options;
    std::atomic<bool> m_debug{false};
    std::mutex m_mutex;
};

}  // namespace qv
