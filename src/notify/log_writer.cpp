#include "notify/log_writer.h"

#include "platform/file_access.h"
#include "shared/date_time.h"

namespace qv {

std::string BackupPathOf(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + ".bak";
    }
    return path.substr(0, dot) + ".bak";
}

LogWriter::LogWriter(LogFiles& files, SystemLog& systemLog, const Clock& clock,
                     std::function<std::string()> logFile)
    : m_files(files), m_systemLog(systemLog), m_clock(clock), m_logFile(std::move(logFile)) {}

void LogWriter::Write(std::string_view message, LogLevel level) {
    std::string line = FormatTimeStamp(m_clock.Now()) + "\t(s)\t" + std::string(message);
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    std::lock_guard lock(m_mutex);
    std::string path = m_logFile();
    if (m_files.Size(path) > kRotateAbove) {
        std::string backup = BackupPathOf(path);
        if (m_files.Exists(backup) && !m_files.Remove(backup)) {
            m_systemLog.Report("Не могу удалить \".Bak\" Log-файла", true);
            Report(line, level);
            return;
        }
        if (!m_files.Rename(path, backup)) {
            m_systemLog.Report("Не могу переименовать Log-файл в \".Bak\"", true);
            Report(line, level);
            return;
        }
    }
    // The desktop manager appends to the same log.
    auto result = m_files.Append(path, line + "\r\n", kGroupWritableMode);
    switch (result.outcome) {
        case LogFiles::Outcome::Written:
            break;
        case LogFiles::Outcome::CannotOpen:
            m_systemLog.Report("Не могу открыть на запись файл: " + path, true);
            break;
        case LogFiles::Outcome::ShortWrite:
            m_systemLog.Report("Ошибка записи в файл: " + path, true);
            break;
        case LogFiles::Outcome::Failed:
            m_systemLog.Report("Ошибка записи в файл: " + path, true);
            m_systemLog.Report("(478) " + result.message, true);
            break;
    }
    if (level == LogLevel::Error)
        Report(line, level);
}

}  // namespace qv
