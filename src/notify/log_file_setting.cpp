#include "notify/log_file_setting.h"

#include "shared/setting_names.h"

#include <exception>
#include <vector>

namespace qv {

LogFileSetting::LogFileSetting(const Paths& paths)
    : m_paths(paths), m_store(paths), m_fallback(paths.logDir + "/QVM.log") {}

std::string LogFileSetting::Path() {
    std::optional<FileStamp> stamp = StampOf(m_paths.SettingsFile());
    if (m_path && stamp && stamp == m_stamp)
        return *m_path;
    std::string path = Read();
    // Taken after Read, which may have written the file.
    m_stamp = StampOf(m_paths.SettingsFile());
    m_path = path;
    return path;
}

std::string LogFileSetting::Read() {
    std::vector<std::string> problems;
    try {
        if (auto path = m_store.Read(problems).String(setting::kLogFile))
            return *path;
        m_store.Update([&](SettingsDocument& document) {
            if (!document.Find(setting::kLogFile))
                document.SetString(setting::kLogFile, m_fallback);
        });
    } catch (const std::exception&) {
        // A "LogFile" of the wrong type: the log still goes to its usual place.
    }
    return m_fallback;
}

}  // namespace qv
