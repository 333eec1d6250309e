#include "service/service_settings.h"

#include "shared/setting_names.h"

#include <algorithm>
#include <type_traits>

namespace qv {

namespace {

// Reads values by the settings table: the stored type the table gives, and the table's default
// when the value is missing; a value without a default leaves its field as it was.
class TableReader {
  public:
    TableReader(const SettingsReader& reader, const Paths& paths, std::string_view passphrase)
        : m_reader(reader), m_paths(paths), m_passphrase(passphrase) {}

    // The "Programm Path" in force, the base of the defaults that follow it.
    void SetProgramPath(std::string path) { m_programPath = std::move(path); }

    void Read(std::string_view name, std::string& field) const {
        const SettingInfo& info = KnownSetting(name);
        auto value = info.kind == SettingKind::Encrypted ? m_reader.Encrypted(name, m_passphrase)
                                                         : m_reader.String(name);
        if (!value)
            value = DefaultText(info, m_paths, m_programPath);
        if (value)
            field = std::move(*value);
    }
    void Read(std::string_view name, int& field) const { ReadDword(name, field); }
    void Read(std::string_view name, bool& field) const { ReadDword(name, field); }

  private:
    template <typename Field>
    void ReadDword(std::string_view name, Field& field) const {
        const SettingInfo& info = KnownSetting(name);
        std::optional<std::int32_t> value;
        if (info.kind == SettingKind::Flag) {
            if (auto flag = m_reader.Flag(name))
                value = *flag ? 1 : 0;
        } else {
            value = m_reader.Integer(name);
        }
        if (!value)
            value = DefaultNumber(info);
        if (!value)
            return;
        if constexpr (std::is_same_v<Field, bool>) {
            field = *value != 0;
        } else {
            field = *value;
        }
    }

    const SettingsReader& m_reader;
    const Paths& m_paths;
    std::string_view m_passphrase;
    std::string m_programPath;
};

// The log of a load nobody reads: the defaults before the first load.
class SilentLog final : public LogSink {
  public:
    void Error(std::string_view) override {}
    void Info(std::string_view) override {}
    bool Debug() const override { return false; }
};

}  // namespace

void ReadServiceSettings(const SettingsReader& reader, const Paths& paths,
                         std::string_view passphrase, Settings& s, LogSink& log,
                         const SettingsLoadHooks& hooks) {
    using namespace setting;
    TableReader read(reader, paths, passphrase);

    read.Read(kDebug, s.Debug);
    if (hooks.debugRead)
        hooks.debugRead(s.Debug);
    log.Info("Loading Settings...");

    read.Read(kLanguage, s.Language);

    const bool programPathStored = reader.String(kProgrammPath).has_value();
    read.Read(kProgrammPath, s.ProgrammPath);
    if (!programPathStored && hooks.writeProgramPath)
        hooks.writeProgramPath(s.ProgrammPath);
    read.SetProgramPath(s.ProgrammPath);

    read.Read(kAsServer, s.AsServer);
    read.Read(kCommunicationPort, s.CommunicationPort);
    read.Read(kServerPassword, s.ServerPassword);

    read.Read(kPort, s.Port);

    // A period below one second would poll the UPS without pause; one above a day would overflow
    // the period in milliseconds.
    int intervalSeconds = 0;
    read.Read(kInterval, intervalSeconds);
    s.IntervalMs = std::clamp(intervalSeconds, 1, kLongestIntervalSeconds) * 1000;

    read.Read(kTimeOutShutdown, s.TimeOutShutdown);
    read.Read(kTimeOutNotification, s.TimeOutNotification);
    read.Read(kTimeOutClientsShutdown, s.TimeOutClientsShutdown);
    read.Read(kTimeOutServerShutdown, s.TimeOutServerShutdown);
    read.Read(kTimeOutUpsShutdown, s.TimeOutUpsShutdown);
    read.Read(kTimeOutPowerOn, s.TimeOutPowerOn);

    read.Read(kSmtpHost, s.SMTPHost);
    read.Read(kSmtpPort, s.SMTPPort);
    read.Read(kSmtpLogin, s.SMTPLogin);
    read.Read(kSmtpEmailFrom, s.SMTPEmailFrom);
    read.Read(kSmtpPassword, s.SMTPPassword);
    read.Read(kSmtpAuth, s.SMTPAuth);
    read.Read(kIcqServer, s.ICQServer);
    read.Read(kIcqPort, s.ICQPort);
    read.Read(kIcqUin, s.ICQUIN);
    read.Read(kIcqPassword, s.ICQPassword);
    read.Read(kProxyType, s.ProxyType);
    read.Read(kProxyAuth, s.ProxyAuth);
    read.Read(kProxyServer, s.ProxyServer);
    read.Read(kProxyPort, s.ProxyPort);
    read.Read(kProxyUser, s.ProxyUser);
    read.Read(kProxyPassword, s.ProxyPassword);

    read.Read(kSaveEvents, s.SaveEvents);
    read.Read(kMaxSizeEvents, s.MaxSizeEvents);
    read.Read(kPathFileEvents, s.PathFileEvents);
    read.Read(kSaveData, s.SaveData);
    read.Read(kMaxSizeData, s.MaxSizeData);
    read.Read(kPathFileData, s.PathFileData);

    read.Read(kShutdownMode, s.ShutdownMode);

    read.Read(kPowerControl, s.PowerControl);
    read.Read(kPowerOffCommand, s.PowerOffCommand);
    read.Read(kSuspendCommand, s.SuspendCommand);
    read.Read(kHibernateCommand, s.HibernateCommand);
    read.Read(kUdpPort, s.UdpPort);
    read.Read(kMaxConnections, s.MaxConnections);
}

Settings DefaultSettings(const Paths& paths) {
    Settings settings;
    SilentLog log;
    ReadServiceSettings(SettingsReader(SettingsDocument{}), paths, "", settings, log, {});
    return settings;
}

}  // namespace qv
