#pragma once

#include "platform/clock.h"
#include "platform/log_files.h"
#include "platform/log_sink.h"

#include <string>

namespace qv {

// The events history and the data history: one time-stamped line per text, rotated to the
// backup once the file passes its limit (in KiB; 0 or less = no limit). Failures go to the log.
class HistoryWriter {
  public:
    // `errorName` names the operation in the log line of a write error, e.g. "SaveDataHistory";
    // `mode` is the mode of a file it creates.
    HistoryWriter(LogFiles& files, LogSink& log, const Clock& clock, std::string errorName,
                  mode_t mode);

    void Configure(std::string path, int limitKiB) {
        m_path = std::move(path);
        m_limitKiB = limitKiB;
    }
    const std::string& Path() const { return m_path; }

    void Save(std::string_view text);

  private:
    LogFiles& m_files;
    LogSink& m_log;
    const Clock& m_clock;
    std::string m_errorName;
    mode_t m_mode;
    std::string m_path;
    int m_limitKiB = 0;
};

}  // namespace qv
