#include "notify/history_writer.h"

#include "notify/log_writer.h"
#include "shared/date_time.h"

namespace qv {

HistoryWriter::HistoryWriter(LogFiles& files, LogSink& log, const Clock& clock,
                             std::string errorName, mode_t mode)
    : m_files(files), m_log(log), m_clock(clock), m_errorName(std::move(errorName)), m_mode(mode) {}

void HistoryWriter::Save(std::string_view text) {
    std::string line = FormatTimeStamp(m_clock.Now()) + "\t" + std::string(text) + "\r\n";
    if (m_limitKiB > 0 && m_files.Size(m_path) > static_cast<long long>(m_limitKiB) * 1024) {
        std::string backup = BackupPathOf(m_path);
        if (m_files.Exists(backup) && !m_files.Remove(backup)) {
            m_log.Error("Can Not delete \".Bak\" Data History");
            return;
        }
        if (!m_files.Rename(m_path, backup)) {
            m_log.Error("Can Not rename \".Bak\" Data History");
            return;
        }
    }
    auto result = m_files.Append(m_path, line, m_mode);
    switch (result.outcome) {
        case LogFiles::Outcome::Written:
            break;
        case LogFiles::Outcome::CannotOpen:
            m_log.Error("Can Not open file for write: " + m_path);
            break;
        case LogFiles::Outcome::ShortWrite:
            m_log.Error("Write Error in File: " + m_path);
            break;
        case LogFiles::Outcome::Failed:
            m_log.Error("Error " + m_errorName + ": " + result.message);
            break;
    }
}

}  // namespace qv
