/*
 * Appends one "time stamp, tab, text, CRLF" line per Save, taking the file from the options
 * callback when set, else from Configure. Before writing, a file past its limit is renamed to the
 * backup path after any older backup is removed; a failure there is logged and the line is
 * dropped.
 */
#include "notify/history_writer.h"

#include "notify/log_writer.h"
#include "shared/date_time.h"

namespace qv {

HistoryWriter::HistoryWriter(LogFiles& files, LogSink& log, const Clock& clock,
                             HistoryWriterOptions options)
    : m_files(files), m_log(log), m_clock(clock), m_options(std::move(options)) {}

void HistoryWriter::Save(std::string_view text) {
    const HistoryFile file = m_options.file ? m_options.file() : m_file;
    const std::string& path = file.path;
    std::string line = FormatTimeStamp(m_clock.Now()) + "\t" + std::string(text) + "\r\n";
    // A limit of 512 KiB rotates once the file exceeds 524288 bytes; widening to long long before
    // multiplying keeps a large limit from overflowing int.
    if (file.limitKiB > 0 && m_files.Size(path) > static_cast<long long>(file.limitKiB) * 1024) {
        std::string backup = BackupPathOf(path);
        if (m_files.Exists(backup) && !m_files.Remove(backup)) {
            m_log.Error("Can Not delete \".Bak\" Data History");
            return;
        }
        if (!m_files.Rename(path, backup)) {
            m_log.Error("Can Not rename \".Bak\" Data History");
            return;
        }
    }
    // After a rotation this creates a fresh file with the configured mode.
    auto result = m_files.Append(path, line, m_options.mode);
    switch (result.outcome) {
        case LogFiles::Outcome::Written:
            break;
        case LogFiles::Outcome::CannotOpen:
            m_log.Error("Can Not open file for write: " + path);
            break;
        case LogFiles::Outcome::ShortWrite:
            m_log.Error("Write Error in File: " + path);
            break;
        case LogFiles::Outcome::Failed:
            m_log.Error(m_options.writeErrorPrefix + result.message);
            break;
    }
}

}  // namespace qv
