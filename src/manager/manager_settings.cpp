/*
 * Reads and writes the manager's main settings: a table reader fills ManagerSettings, and a
 * settings document receives them. ManagerSettingsStore ties both to the shared file. ReadFile
 * reads the file once. Load then reloads the pass phrase, works out the read-only state, writes a
 * missing "Programm Path" and fills the settings. Save and SaveNutServer change the file through
 * SettingsStore::Update and return false when it reports an error.
 */
#include "manager/manager_settings.h"

#include "platform/file_access.h"
#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "shared/settings_table_reader.h"
#include "shared/text.h"

#include <exception>

namespace qv {

void ReadManagerSettings(const SettingsReader& reader, const Paths& paths,
                         std::string_view passphrase, ManagerSettings& s) {
    using namespace setting;
    SettingsTableReader read(reader, paths, passphrase);
    read.Read(kDebug, s.debug);
    read.Read(kProgrammPath, s.programPath);
    // The program path just read is handed to the reader before the remaining values are read.
    read.SetProgramPath(s.programPath);
    read.Read(kLanguage, s.language);
    read.Read(kAutoRun, s.autoRun);
    read.Read(kRunMinimize, s.runMinimize);
    read.Read(kAsService, s.asService);
    read.Read(kAsServer, s.asServer);
    read.Read(kCommunicationPort, s.communicationPort);
    read.Read(kServerPassword, s.serverPassword);
    read.Read(kListenAddresses, s.listenAddresses);
    read.Read(kAdvancedInterface, s.advancedInterface);
    // The service's default port is no choice of the user's: without one the manager searches.
    s.port = reader.String(kPort).value_or("");
    // A missing interval keeps the editor's.
    if (auto interval = reader.Integer(kInterval))
        s.interval = RangeOf(kInterval).Clamp(*interval);
    // Each name is paired with a pointer to its field, and read.Read fills that field through the
    // pointer.
    for (auto [name, field] : {std::pair{kTimeOutShutdown, &s.timeOutShutdown},
                               {kTimeOutNotification, &s.timeline.notification},
                               {kTimeOutClientsShutdown, &s.timeline.clients},
                               {kTimeOutServerShutdown, &s.timeline.server},
                               {kTimeOutUpsShutdown, &s.timeline.ups},
                               {kTimeOutPowerOn, &s.timeOutPowerOn}})
        read.Read(name, *field);
    read.Read(kShutdownMode, s.shutdownMode);
}

void WriteManagerSettings(const ManagerSettings& s, std::string_view passphrase,
                          SettingsDocument& document) {
    using namespace setting;
    // Booleans are stored as a Dword, 1 or 0.
    auto flag = [&](std::string_view name, bool on) { document.SetDword(name, on ? 1 : 0); };
    // A number the editor shows clamped keeps its stored value until the person changes it.
    auto number = [&](std::string_view name, std::int32_t value) {
        // If the range were 1..60 and the file held 90, the editor shows 60. Saving 60 then keeps
        // 90, while saving 30 writes 30. A stored value of any other type is replaced.
        const SettingValue* stored = document.Find(name);
        if (stored && stored->type == SettingValue::Type::Dword &&
            RangeOf(name).Clamp(stored->number) == value)
            return;
        document.SetDword(name, value);
    };
    flag(kAutoRun, s.autoRun);
    flag(kAsService, s.asService);
    flag(kRunMinimize, s.runMinimize);
    flag(kAsServer, s.asServer);
    number(kCommunicationPort, s.communicationPort);
    // A password that is blank after trimming removes the key; any other password is encrypted
    // under the current pass phrase.
    if (Trim(s.serverPassword).empty()) {
        document.Delete(kServerPassword);
    } else {
        document.SetString(kServerPassword, EncryptPassword(s.serverPassword, passphrase));
    }
    document.SetString(kListenAddresses, s.listenAddresses);
    flag(kAdvancedInterface, s.advancedInterface);
    // Written even when empty, which on the next read asks for the port search again.
    document.SetString(kPort, s.port);
    number(kLanguage, s.language);
    number(kInterval, s.interval);
    number(kTimeOutShutdown, s.timeOutShutdown);
    number(kTimeOutNotification, s.timeline.notification);
    number(kTimeOutClientsShutdown, s.timeline.clients);
    number(kTimeOutServerShutdown, s.timeline.server);
    number(kTimeOutUpsShutdown, s.timeline.ups);
    number(kTimeOutPowerOn, s.timeOutPowerOn);
    number(kShutdownMode, s.shutdownMode);
}

std::string ReadOnlySettingsMessage(const std::string& settingsFile) {
    return "Only root and members of the group \"" + std::string(kAdminGroup) +
           "\" may change the settings in " + settingsFile +
           ". They are shown here but cannot be changed.";
}

// m_passphrase is initialized from m_paths, so m_paths must stay declared before it.
ManagerSettingsStore::ManagerSettingsStore(Paths paths, LogSink& log, WriteCheck mayWriteIn)
    : m_paths(std::move(paths)),
      m_log(log),
      m_mayWriteIn(std::move(mayWriteIn)),
      m_passphrase(LoadPassphrase(m_paths)) {}

SettingsFileRead ManagerSettingsStore::ReadFile() const {
    std::vector<std::string> problems;
    // Problems with the file are collected here instead of thrown, so Load and LoadNutServer can
    // log them and still use what was read.
    SettingsReader reader = SettingsStore(m_paths).Read(problems);
    return {std::move(reader), std::move(problems)};
}

void ManagerSettingsStore::Load(const SettingsFileRead& read, ManagerSettings& settings) {
    std::string passphraseError;
    // The pass phrase is reloaded at each load; a failure is logged and the load goes on.
    m_passphrase = LoadPassphrase(m_paths, &passphraseError);
    if (!passphraseError.empty())
        m_log.Error("(1169): " + passphraseError);
    // Cleared before the check, so a later load by a user who has gained write access drops the
    // old message.
    m_readOnly.reset();
    if (!m_mayWriteIn(m_paths.configDir))
        m_readOnly = ReadOnlySettingsMessage(m_paths.SettingsFile());

    for (const std::string& problem : read.problems)
        m_log.Error("(1169): " + problem);
    try {
        // A file with an unreadable line is not rewritten: its problem is logged once above.
        if (read.problems.empty() && !read.reader.String(setting::kProgrammPath) && !m_readOnly) {
            std::string error = SettingsStore(m_paths).Update([this](SettingsDocument& document) {
                document.SetString(setting::kProgrammPath, m_paths.ProgramPath());
            });
            if (!error.empty())
                m_log.Error("(1169): " + error);
        }
        // Inside the try, a value of the wrong type stops reading at that key; fields read before
        // it keep their new values.
        ReadManagerSettings(read.reader, m_paths, m_passphrase, settings);
    } catch (const std::exception& error) {
        m_log.Error(std::string("(1169): ") + error.what());
    }
}

bool ManagerSettingsStore::Save(const ManagerSettings& settings) {
    std::string error = SettingsStore(m_paths).Update([&](SettingsDocument& document) {
        WriteManagerSettings(settings, m_passphrase, document);
    });
    if (!error.empty())
        m_log.Error("(1311): " + error);
    return error.empty();
}

NutServerSettings ManagerSettingsStore::LoadNutServer() const {
    SettingsFileRead read = ReadFile();
    for (const std::string& problem : read.problems)
        m_log.Error("(1169): " + problem);
    try {
        return ReadNutServerSettings(read.reader, m_paths, m_passphrase);
    } catch (const std::exception& error) {
        m_log.Error(std::string("(1169): ") + error.what());
        // An empty reader gives every NUT server value its table default.
        return ReadNutServerSettings(SettingsReader({}), m_paths, m_passphrase);
    }
}

bool ManagerSettingsStore::SaveNutServer(const NutServerSettings& settings) {
    std::string error = SettingsStore(m_paths).Update([&](SettingsDocument& document) {
        WriteNutServerSettings(settings, m_passphrase, document);
    });
    if (!error.empty())
        m_log.Error("(1311): " + error);
    return error.empty();
}

}  // namespace qv
