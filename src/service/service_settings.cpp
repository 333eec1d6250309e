#include "service/service_settings.h"

#include "shared/setting_names.h"

#include <algorithm>

namespace qv {

namespace {

// Reading helpers that leave the field alone when the value is missing.
struct Reader {
    const SettingsReader& reader;
    std::string_view passphrase;

    void Text(std::string_view name, std::string& field) const {
        if (auto value = reader.String(name))
            field = *value;
    }
    void Number(std::string_view name, int& field) const {
        if (auto value = reader.Integer(name))
            field = *value;
    }
    void Flag(std::string_view name, bool& field) const {
        if (auto value = reader.Flag(name))
            field = *value;
    }
    void Secret(std::string_view name, std::string& field) const {
        if (auto value = reader.Encrypted(name, passphrase))
            field = *value;
    }
};

}  // namespace

void ReadServiceSettings(const SettingsReader& reader, const Paths& paths,
                         std::string_view passphrase, Settings& s, LogSink& log,
                         const SettingsLoadHooks& hooks) {
    using namespace setting;
    Reader read{reader, passphrase};

    s.Debug = reader.Flag(kDebug).value_or(false);
    hooks.debugRead(s.Debug);
    log.Info("Loading Settings...");

    s.Language = 1033;
    read.Number(kLanguage, s.Language);

    auto programPath = reader.String(kProgrammPath);
    if (!programPath) {
        programPath = paths.ProgramPath();
        hooks.writeProgramPath(*programPath);
    }
    s.ProgrammPath = *programPath;

    s.AsServer = reader.Flag(kAsServer).value_or(false);
    s.CommunicationPort = reader.Integer(kCommunicationPort).value_or(9706);
    s.ServerPassword = reader.Encrypted(kServerPassword, passphrase).value_or("");

    s.Port = reader.String(kPort).value_or("COM1");

    // A period below one second would poll the UPS without pause; one above a day would overflow
    // the period in milliseconds.
    s.IntervalMs =
        std::clamp(reader.Integer(kInterval).value_or(1), 1, kLongestIntervalSeconds) * 1000;

    read.Number(kTimeOutShutdown, s.TimeOutShutdown);
    read.Number(kTimeOutNotification, s.TimeOutNotification);
    read.Number(kTimeOutClientsShutdown, s.TimeOutClientsShutdown);
    read.Number(kTimeOutServerShutdown, s.TimeOutServerShutdown);
    read.Number(kTimeOutUpsShutdown, s.TimeOutUpsShutdown);
    read.Number(kTimeOutPowerOn, s.TimeOutPowerOn);

    read.Text(kSmtpHost, s.SMTPHost);
    read.Text(kSmtpPort, s.SMTPPort);
    read.Text(kSmtpLogin, s.SMTPLogin);
    read.Text(kSmtpEmailFrom, s.SMTPEmailFrom);
    read.Secret(kSmtpPassword, s.SMTPPassword);
    read.Number(kSmtpAuth, s.SMTPAuth);
    read.Text(kIcqServer, s.ICQServer);
    read.Text(kIcqPort, s.ICQPort);
    read.Text(kIcqUin, s.ICQUIN);
    read.Secret(kIcqPassword, s.ICQPassword);
    read.Number(kProxyType, s.ProxyType);
    read.Flag(kProxyAuth, s.ProxyAuth);
    read.Text(kProxyServer, s.ProxyServer);
    read.Text(kProxyPort, s.ProxyPort);
    read.Text(kProxyUser, s.ProxyUser);
    read.Secret(kProxyPassword, s.ProxyPassword);

    read.Flag(kSaveEvents, s.SaveEvents);
    read.Number(kMaxSizeEvents, s.MaxSizeEvents);
    s.PathFileEvents = reader.String(kPathFileEvents).value_or(s.ProgrammPath + "Events.txt");
    read.Flag(kSaveData, s.SaveData);
    read.Number(kMaxSizeData, s.MaxSizeData);
    s.PathFileData = reader.String(kPathFileData).value_or(s.ProgrammPath + "Data.txt");

    s.ShutdownMode = reader.Integer(kShutdownMode).value_or(0);

    s.PowerControl = reader.String(kPowerControl).value_or("logind");
    s.PowerOffCommand = reader.String(kPowerOffCommand).value_or("");
    s.SuspendCommand = reader.String(kSuspendCommand).value_or("");
    s.HibernateCommand = reader.String(kHibernateCommand).value_or("");
    s.UdpPort = reader.Integer(kUdpPort).value_or(9705);
    s.MaxConnections = reader.Integer(kMaxConnections).value_or(100);
}

}  // namespace qv
