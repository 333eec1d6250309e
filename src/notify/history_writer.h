#pragma once

#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/log_files.h"
#include "platform/log_sink.h"

#include <functional>
#include <string>

namespace qv {

// Where a history goes: its path and its rotation limit in KiB (0 or less = no limit).
struct HistoryFile {
    std::string path;
    int limitKiB = 0;
};

// Where the writers of the two programs differ; the defaults are the service's events history.
struct HistoryWriterOptions {
    // Put before the message of an error while writing: the service's "Error SaveEventsHistory: "
    // and "Error SaveDataHistory: ", the manager's "(1709) ".
    std::string writeErrorPrefix = "Error SaveEventsHistory: ";
    // The mode of a file it creates.
    mode_t mode = kGroupWritableMode;
    // Set, asked for the file at each line (the manager's history page as it stands); unset,
    // the file is the one given to Configure.
    std::function<HistoryFile()> file;
};

// The events history and the data history: one time-stamped line per text, rotated to the
// backup once the file passes its limit. Failures go to the log.
class HistoryWriter {
  public:
    HistoryWriter(LogFiles& files, LogSink& log, const Clock& clock,
                  HistoryWriterOptions options = {});

    void Configure(std::string path, int limitKiB) { m_file = {std::move(path), limitKiB}; }

    void Save(std::string_view text);

  private:
    LogFiles& m_files;
    LogSink& m_log;
    const Clock& m_clock;
    HistoryWriterOptions m_options;
    HistoryFile m_file;
};

}  // namespace qv
