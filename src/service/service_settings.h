#pragma once

#include "platform/log_sink.h"
#include "platform/paths.h"
#include "shared/settings_store.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// The service's copy of its settings, passwords held decrypted. Values the load does not find
// keep what they had unless the settings table gives them a default; DefaultSettings gives the
// values before the first load.
struct Settings {
    bool Debug = false;
    int Language = 0;
    std::string ProgrammPath;  // the program directory with its trailing "/"
    bool AsServer = false;
    int CommunicationPort = 0;
    std::string ServerPassword;
    std::string Port;
    int IntervalMs = 0;
    int TimeOutShutdown = 0;
    int TimeOutNotification = 0;
    int TimeOutClientsShutdown = 0;
    int TimeOutServerShutdown = 0;
    int TimeOutUpsShutdown = 0;
    int TimeOutPowerOn = 0;
    std::string SMTPHost, SMTPPort, SMTPLogin, SMTPEmailFrom, SMTPPassword;
    int SMTPAuth = 0;
    std::string ICQServer, ICQPort, ICQUIN, ICQPassword;
    int ProxyType = 0;
    bool ProxyAuth = false;
    std::string ProxyServer, ProxyPort, ProxyUser, ProxyPassword;
    bool SaveEvents = false;
    int MaxSizeEvents = 0;
    std::string PathFileEvents;
    bool SaveData = false;
    int MaxSizeData = 0;
    std::string PathFileData;
    int ShutdownMode = 0;
    // The Linux system's own settings.
    std::string PowerControl;
    std::string PowerOffCommand, SuspendCommand, HibernateCommand;
    int UdpPort = 0;
    int MaxConnections = 0;
    std::string ListenAddresses;
    // The listener for Network UPS Tools' clients.
    bool NutServer = false;
    int NutPort = 0;
    std::string NutListenAddresses;
    std::string NutUpsName;
    std::string NutUpsDescription;
    std::string NutUser;
    std::string NutPassword;
    int NutLogoutWaitSeconds = 0;
};

// Reads the settings in the service's order into `settings` (the reading steps of ALoadSettings).
// A value of the wrong type throws SettingTypeError at that value; what was read before stays.
// Every value's type and default come from the settings table. Hooks of the load (each may be
// empty): `debugRead` takes "Debug" as soon as it is read, so that the load's own information
// lines follow it; `writeProgramPath` creates "Programm Path" when it is missing.
struct SettingsLoadHooks {
    std::function<void(bool)> debugRead;
    std::function<void(const std::string&)> writeProgramPath;
};

void ReadServiceSettings(const SettingsReader& reader, const Paths& paths,
                         std::string_view passphrase, Settings& settings, LogSink& log,
                         const SettingsLoadHooks& hooks);

// The settings of an empty file: the table's defaults, "Programm Path" the program directory.
Settings DefaultSettings(const Paths& paths);

}  // namespace qv
