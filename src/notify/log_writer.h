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

// The service's log (LogWriter): one line per message in the log file, rotated to its backup
// past 1 MiB; errors are also reported to the system log.
class LogWriter final : public LogSink {
  public:
    static constexpr long long kRotateAbove = 1048576;

    // `logFile` gives the log's path for each line, so that a changed "LogFile" takes effect
    // at the next line.
    LogWriter(LogFiles& files, SystemLog& systemLog, const Clock& clock,
              std::function<std::string()> logFile);

    void SetDebug(bool on) { m_debug = on; }
    bool Debug() const override { return m_debug; }
    void Error(std::string_view message) override { Write(message, LogLevel::Error); }
    void Info(std::string_view message) override {
        if (m_debug)
            Write(message, LogLevel::Info);
    }

    void Write(std::string_view message, LogLevel level);

  private:
    void Report(std::string_view line, LogLevel level) {
        m_systemLog.Report(line, level == LogLevel::Error);
    }

    LogFiles& m_files;
    SystemLog& m_systemLog;
    const Clock& m_clock;
    std::function<std::string()> m_logFile;
    std::atomic<bool> m_debug{false};
    std::mutex m_mutex;
};

}  // namespace qv
