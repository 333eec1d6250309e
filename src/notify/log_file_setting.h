#pragma once

#include "platform/file_io.h"
#include "platform/paths.h"
#include "shared/settings_store.h"

#include <optional>
#include <string>

namespace qv {

// Where the service's log goes: the setting "LogFile", written with the log directory's
// "QVM.log" when it is missing. Asked before every log line, so it reads the settings file again
// only when the file has changed since the last look.
class LogFileSetting {
  public:
    explicit LogFileSetting(const Paths& paths);

    std::string Path();

  private:
    std::string Read();

    Paths m_paths;
    SettingsStore m_store;
    std::string m_fallback;
    std::optional<FileStamp> m_stamp;
    std::optional<std::string> m_path;
};

}  // namespace qv
