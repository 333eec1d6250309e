/*
 * Writes each message as one time-stamped line to the log file, whose path is asked for anew on
 * every line, and rotates that file to its backup once it has grown past kRotateAbove. Write
 * builds and flattens the line outside the lock, then holds m_mutex while it rotates and appends.
 * Failures of the log itself go through Fail, which picks the manager's or the service's texts by
 * whether a failure box is set. Report passes lines to the system log only when there is no
 * failure box.
 */
#include "notify/log_writer.h"

#include "platform/file_access.h"
#include "shared/date_time.h"

#include <vector>

namespace qv {

// A dot before the last slash belongs to a directory name, so "logs.d/QVM" becomes
// "logs.d/QVM.bak" and not "logs.bak".
std::string BackupPathOf(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + ".bak";
    }
    return path.substr(0, dot) + ".bak";
}

LogWriter::LogWriter(LogFiles& files, SystemLog& systemLog, const Clock& clock,
                     std::function<std::string()> logFile, LogWriterOptions options)
    : m_files(files),
      m_systemLog(systemLog),
      m_clock(clock),
      m_logFile(std::move(logFile)),
      m_options(std::move(options)) {}

namespace {

// The texts a failure of the log is reported with: the service's go to the system log, the
// manager's to its message box.
std::vector<std::string> FailureTexts(LogWriter::Failure failure, bool manager,
                                      const std::string& path, const std::string& message) {
    using Failure = LogWriter::Failure;
    switch (failure) {
        case Failure::CannotDelete:
            return {manager ? "Can Not delete \".Bak\" Log-файла"
                            : "Не могу удалить \".Bak\" Log-файла"};
        case Failure::CannotRename:
            return {"Не могу переименовать Log-файл в \".Bak\""};
        case Failure::CannotOpen:
            return {
                (manager ? "Can Not open file for write: " : "Не могу открыть на запись файл: ") +
                path};
        case Failure::ShortWrite:
            return {(manager ? "Write Error in File: " : "Ошибка записи в файл: ") + path};
        // Without a failure box two texts go out, the path first and then the system's message.
        case Failure::WriteError:
            if (manager)
                return {"(3409) " + message};
            return {"Ошибка записи в файл: " + path, "(478) " + message};
    }
    return {};
}

}  // namespace

void LogWriter::Fail(Failure failure, const std::string& path, const std::string& message) {
    for (const std::string& text :
         FailureTexts(failure, static_cast<bool>(m_options.failureBox), path, message)) {
        if (m_options.failureBox) {
            m_options.failureBox(text);
        } else {
            m_systemLog.Report(text, true);
        }
    }
}

void LogWriter::Report(std::string_view line, LogLevel level) {
    if (!m_options.failureBox)
        m_systemLog.Report(line, level == LogLevel::Error);
}

void LogWriter::Write(std::string_view message, LogLevel level) {
    if (m_options.beforeWrite)
        m_options.beforeWrite(message);
    // With the service marker a line reads as the time stamp, a tab, "(s)", a tab and the message;
    // without it there is only one tab.
    std::string line = FormatTimeStamp(m_clock.Now()) +
                       (m_options.serviceMarker ? "\t(s)\t" : "\t") + std::string(message);
    // Line breaks inside the message become blanks, so each message stays one line in the file,
    // ended by the CR LF added at the append.
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    // The lock covers the path lookup, the rotation and the append, so two threads cannot both
    // rotate the same file or write between its rename and the new file.
    std::lock_guard lock(m_mutex);
    std::string path = m_logFile();
    // Only a size above 1048576 bytes rotates; a file of exactly 1 MiB is appended to once more.
    if (m_files.Size(path) > kRotateAbove) {
        std::string backup = BackupPathOf(path);
        // When rotation fails the line is not written to the file at all, and the service hands it
        // to the system log in its place.
        if (m_files.Exists(backup) && !m_files.Remove(backup)) {
            Fail(Failure::CannotDelete, path);
            Report(line, level);
            return;
        }
        if (!m_files.Rename(path, backup)) {
            Fail(Failure::CannotRename, path);
            Report(line, level);
            return;
        }
    }
    // The service and the manager append to the same log.
    auto result = m_files.Append(path, line + "\r\n", kGroupWritableMode);
    switch (result.outcome) {
        case LogFiles::Outcome::Written:
            break;
        case LogFiles::Outcome::CannotOpen:
            Fail(Failure::CannotOpen, path);
            break;
        case LogFiles::Outcome::ShortWrite:
            Fail(Failure::ShortWrite, path);
            break;
        case LogFiles::Outcome::Failed:
            Fail(Failure::WriteError, path, result.message);
            break;
    }
    // Error lines reach the service's system log even after a good append, and also after a failed
    // one.
    if (level == LogLevel::Error)
        Report(line, level);
}

}  // namespace qv
