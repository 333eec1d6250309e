#pragma once

#include "manager/nut_server_settings.h"
#include "manager/timeline_rules.h"
#include "platform/file_io.h"
#include "platform/log_sink.h"
#include "platform/paths.h"
#include "shared/event_texts.h"
#include "shared/settings_store.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The main settings as the manager's pages show them; the initial values are the editors'.
struct ManagerSettings {
    bool debug = false;
    std::string programPath;  // "Programm Path"
    int language = kEnglishLanguageId;
    bool autoRun = false;
    bool runMinimize = false;
    bool asService = false;
    bool asServer = false;
    int communicationPort = 9706;
    std::string serverPassword;  // held decrypted
    std::string listenAddresses = "127.0.0.1 ::1";
    bool advancedInterface = false;
    std::string port;  // empty when none is stored: the port search is asked for
    int interval = 1;  // seconds between polls
    int timeOutShutdown = 2;
    TimelineDelays timeline;
    int timeOutPowerOn = 0;
    int shutdownMode = 0;
    bool operator==(const ManagerSettings&) const = default;
};

// Reads the main settings in the manager's order into `settings`: "Debug", "Programm Path",
// "Language", the start flags, the server's values, "Advanced Interface", "Port", "Interval",
// the six timeouts and "Shutdown Mode". A missing value takes the table's default, except
// "Port" (empty), "Interval" and the timeouts, which keep what the editors show. A value of the
// other type throws SettingTypeError there; what was read before stays.
void ReadManagerSettings(const SettingsReader& reader, const Paths& paths,
                         std::string_view passphrase, ManagerSettings& settings);

// Writes the main settings in the save's order. The server password is stored encrypted, or
// deleted when it is blank after trimming.
void WriteManagerSettings(const ManagerSettings& settings, std::string_view passphrase,
                          SettingsDocument& document);

// The settings file as one settings load read it, with what was wrong in it.
struct SettingsFileRead {
    SettingsReader reader;
    std::vector<std::string> problems;
};

// The manager's load and save of its main settings in the settings file it shares with the
// service. Errors go to the log as "(1169): " (load) and "(1311): " (save).
class ManagerSettingsStore {
  public:
    // Whether this user may replace files in a directory; tests replace the system's answer.
    using WriteCheck = std::function<bool(const std::string& directory)>;

    // The pass phrase is read here already, so that a save before the first load encrypts
    // under the installation's key.
    ManagerSettingsStore(Paths paths, LogSink& log, WriteCheck mayWriteIn = MayWriteIn);

    // Reads the settings file; one read serves the whole settings load.
    SettingsFileRead ReadFile() const;
    // Reads the pass phrase and the settings as `read` holds them into `settings`, logs the
    // file's problems, writes "Programm Path" when it is missing from a file read without
    // problems, and finds out whether this user may save.
    void Load(const SettingsFileRead& read, ManagerSettings& settings);
    void Load(ManagerSettings& settings) { Load(ReadFile(), settings); }
    // False when the save failed (logged).
    bool Save(const ManagerSettings& settings);

    // The listener for Network UPS Tools clients as the file holds it now; errors logged as
    // the load's, the table's defaults in their place.
    NutServerSettings LoadNutServer() const;
    // False when the save failed (logged as the save's).
    bool SaveNutServer(const NutServerSettings& settings);

    // The message for a user who may not change the settings (outside the group "quorvane");
    // nothing when the user may.
    std::optional<std::string> ReadOnlyMessage() const { return m_readOnly; }

  private:
    Paths m_paths;
    LogSink& m_log;
    WriteCheck m_mayWriteIn;
    std::string m_passphrase;
    std::optional<std::string> m_readOnly;
};

// The text that tells a user why the settings cannot be changed, naming the file and the group.
std::string ReadOnlySettingsMessage(const std::string& settingsFile);

}  // namespace qv
