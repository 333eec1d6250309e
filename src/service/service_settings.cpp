/*
 * Fills a Settings value from a settings document, entry by entry in a fixed order, through a
 * table reader that holds the passphrase and supplies each entry's type and default.
 * ReadServiceSettings is the whole load. Its optional hooks let the caller act on "Debug" before
 * the load writes its first log line, and store a program path the document lacked.
 * DefaultSettings runs the same load over an empty document with a log that drops everything, so
 * the defaults follow the same table and order as a real load.
 */
#include "service/service_settings.h"

#include "shared/setting_names.h"
#include "shared/settings_table_reader.h"

#include <algorithm>

namespace qv {

namespace {

// The log of a load nobody reads: the defaults before the first load.
class SilentLog final : public LogSink {
  public:
    void Error(std::string_view) override {}
    void Info(std::string_view) override {}
    // Reports debug as off, so this log never asks for debug output.
    bool Debug() const override { return false; }
};

}  // namespace

void ReadServiceSettings(const SettingsReader& reader, const Paths& paths,
                         std::string_view passphrase, Settings& s, LogSink& log,
                         const SettingsLoadHooks& hooks) {
    using namespace setting;
    SettingsTableReader read(reader, paths, passphrase);

    // "Debug" is read first and handed to the hook before "Loading Settings..." is logged, so the
    // caller can apply it to the load's own lines. Each hook is called only when set.
    read.Read(kDebug, s.Debug);
    if (hooks.debugRead)
        hooks.debugRead(s.Debug);
    log.Info("Loading Settings...");

    read.Read(kLanguage, s.Language);

    // Presence must be checked before the Read, because Read leaves s.ProgrammPath holding a value
    // either way. The hook then writes the value back only when the document had none.
    const bool programPathStored = reader.String(kProgrammPath).has_value();
    read.Read(kProgrammPath, s.ProgrammPath);
    if (!programPathStored && hooks.writeProgramPath)
        hooks.writeProgramPath(s.ProgrammPath);
    // The reader learns the program path here, before any of the reads that follow.
    read.SetProgramPath(s.ProgrammPath);

    read.Read(kAsServer, s.AsServer);
    read.Read(kCommunicationPort, s.CommunicationPort);
    read.Read(kServerPassword, s.ServerPassword);

    read.Read(kPort, s.Port);

    // Stored in seconds and held in milliseconds. It starts at 1, so a load that leaves it
    // untouched gives 1000 ms; a stored 5 gives 5000.
    int intervalSeconds = 1;
    read.Read(kInterval, intervalSeconds);
    s.IntervalMs = intervalSeconds * 1000;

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
    read.Read(kListenAddresses, s.ListenAddresses);

    read.Read(kNutServer, s.NutServer);
    read.Read(kNutPort, s.NutPort);
    read.Read(kNutListenAddresses, s.NutListenAddresses);
    read.Read(kNutUpsName, s.NutUpsName);
    read.Read(kNutUpsDescription, s.NutUpsDescription);
    read.Read(kNutUser, s.NutUser);
    read.Read(kNutPassword, s.NutPassword);
    // The range: long enough for any client to shut down, short enough for the UPS's battery.
    read.Read(kNutLogoutWait, s.NutLogoutWaitSeconds);
}

Settings DefaultSettings(const Paths& paths) {
    Settings settings;
    SilentLog log;
    // An empty document, an empty passphrase and no hooks: every Read takes the table's default,
    // and nothing is written back.
    ReadServiceSettings(SettingsReader(SettingsDocument{}), paths, "", settings, log, {});
    return settings;
}

}  // namespace qv
