#pragma once

#include "platform/paths.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// The names of the settings, spelled once. The names are also the file's value names.
namespace setting {
inline constexpr std::string_view kProgrammPath = "Programm Path";
inline constexpr std::string_view kLogFile = "LogFile";
inline constexpr std::string_view kDebug = "Debug";
inline constexpr std::string_view kLanguage = "Language";
inline constexpr std::string_view kAutoRun = "Auto Run";
inline constexpr std::string_view kRunMinimize = "Run Minimize";
inline constexpr std::string_view kAsService = "As Service";
inline constexpr std::string_view kAsServer = "As Server";
inline constexpr std::string_view kCommunicationPort = "Communication Port";
inline constexpr std::string_view kServerPassword = "ServerPassword";
inline constexpr std::string_view kAdvancedInterface = "Advanced Interface";
inline constexpr std::string_view kPort = "Port";
inline constexpr std::string_view kInterval = "Interval";
inline constexpr std::string_view kTimeOutShutdown = "TimeOut Shutdown";
inline constexpr std::string_view kTimeOutNotification = "TimeOut Notification";
inline constexpr std::string_view kTimeOutClientsShutdown = "TimeOut Clients Shutdown";
inline constexpr std::string_view kTimeOutServerShutdown = "TimeOut Server Shutdown";
inline constexpr std::string_view kTimeOutUpsShutdown = "TimeOut UPS Shutdown";
inline constexpr std::string_view kTimeOutPowerOn = "TimeOut Power-On";
inline constexpr std::string_view kShutdownMode = "Shutdown Mode";
inline constexpr std::string_view kSmtpHost = "SMTPHost";
inline constexpr std::string_view kSmtpPort = "SMTPPort";
inline constexpr std::string_view kSmtpLogin = "SMTPLogin";
inline constexpr std::string_view kSmtpEmailFrom = "SMTPEmailFrom";
inline constexpr std::string_view kSmtpPassword = "SMTPPassword";
inline constexpr std::string_view kSmtpAuth = "SMTPAuth";
inline constexpr std::string_view kIcqServer = "ICQServer";
inline constexpr std::string_view kIcqPort = "ICQPort";
inline constexpr std::string_view kIcqUin = "ICQUIN";
inline constexpr std::string_view kIcqPassword = "ICQPassword";
inline constexpr std::string_view kProxyType = "ProxyType";
inline constexpr std::string_view kProxyAuth = "ProxyAuth";
inline constexpr std::string_view kProxyServer = "ProxyServer";
inline constexpr std::string_view kProxyPort = "ProxyPort";
inline constexpr std::string_view kProxyUser = "ProxyUser";
inline constexpr std::string_view kProxyPassword = "ProxyPassword";
inline constexpr std::string_view kSaveEvents = "Save Events";
inline constexpr std::string_view kMaxSizeEvents = "Max Size Events";
inline constexpr std::string_view kPathFileEvents = "Path File Events";
inline constexpr std::string_view kSaveData = "Save Data";
inline constexpr std::string_view kMaxSizeData = "Max Size Data";
inline constexpr std::string_view kPathFileData = "Path File Data";
// Settings of the Linux system: which power-control backend powers the host off, suspends or
// hibernates it, the commands of the command backend, the port of the UDP listener and how many
// network clients the command server takes at once.
inline constexpr std::string_view kPowerControl = "Power Control";
inline constexpr std::string_view kPowerOffCommand = "Power Off Command";
inline constexpr std::string_view kSuspendCommand = "Suspend Command";
inline constexpr std::string_view kHibernateCommand = "Hibernate Command";
inline constexpr std::string_view kUdpPort = "UDP Port";
inline constexpr std::string_view kMaxConnections = "Max Connections";
// Where the command server and the UDP echo listen: IP addresses, or "*" for all.
inline constexpr std::string_view kListenAddresses = "Listen Addresses";
// The listener for clients of Network UPS Tools' network protocol: on or off, its port (1 to
// 65535) and addresses (as "Listen Addresses"), the name clients give the UPS ("NAME@host") and
// its description, the one user who may command it with its password, and the seconds (0 to
// 600) the end of a countdown waits for logged-in clients to log out before the host and the
// UPS go down.
inline constexpr std::string_view kNutServer = "NUT Server";
inline constexpr std::string_view kNutPort = "NUT Port";
inline constexpr std::string_view kNutListenAddresses = "NUT Listen Addresses";
inline constexpr std::string_view kNutUpsName = "NUT UPS Name";
inline constexpr std::string_view kNutUpsDescription = "NUT UPS Description";
inline constexpr std::string_view kNutUser = "NUT User";
inline constexpr std::string_view kNutPassword = "NUT Password";
inline constexpr std::string_view kNutLogoutWait = "NUT Logout Wait";
// The manager's links: the update server (holding "user_files/version" and the setup download),
// the home page, and the support mailbox. An address without a scheme is taken as HTTPS.
inline constexpr std::string_view kUpdateServer = "Update Server";
inline constexpr std::string_view kHomePage = "Home Page";
inline constexpr std::string_view kSupportEmail = "Support Email";
}  // namespace setting

// How a value is stored: String and Encrypted as text (Encrypted holding EncryptPassword's
// Base64), Integer and Flag as dwords (a Flag is true when non-zero).
enum class SettingKind { String, Integer, Flag, Encrypted };

// What a program uses when the value is missing.
enum class SettingDefault {
    None,              // no default: the program keeps what it had (empty or zero at its start)
    Fixed,             // `text` (String, Encrypted: the clear text) or `number` (Integer, Flag)
    InProgramDir,      // Paths::ProgramPath() followed by `text`
    AfterProgramPath,  // the "Programm Path" in force followed by `text`
    InLogDir,          // Paths::logDir, "/" and `text`
};

// The numbers a dword setting may hold, both ends included: the service and the manager clamp
// what they read into it, the manager's editors show it, and qvctl refuses a number outside.
struct SettingRange {
    std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
    std::int32_t maximum = std::numeric_limits<std::int32_t>::max();

    std::int32_t Clamp(std::int32_t number) const { return std::clamp(number, minimum, maximum); }
    bool Holds(std::int32_t number) const { return number >= minimum && number <= maximum; }
};

struct SettingInfo {
    std::string_view name;
    SettingKind kind;
    SettingDefault defaultKind = SettingDefault::None;
    std::string_view text = {};
    std::int32_t number = 0;
    SettingRange range = {};
};

// Every setting, in the order of the settings table.
std::span<const SettingInfo> AllSettings();

// The setting of that name (compared without regard to case), or nullptr.
const SettingInfo* FindSetting(std::string_view name);

// The setting of that name, which must be in the table: a name spelled outside `setting` is a
// programming error (std::logic_error).
const SettingInfo& KnownSetting(std::string_view name);

// The default of a text setting (String, Encrypted) with the installation's directories and the
// "Programm Path" in force filled in; nothing for a setting without a default or of another
// kind.
std::optional<std::string> DefaultText(const SettingInfo& info, const Paths& paths,
                                       std::string_view programPath);
// The range of a setting in the table.
inline SettingRange RangeOf(std::string_view name) {
    return KnownSetting(name).range;
}
// The default of a dword setting (Integer, Flag); nothing without one or for another kind.
std::optional<std::int32_t> DefaultNumber(const SettingInfo& info);

// How the kind is stored, for messages: "string", "integer (dword)", "flag (dword)",
// "encrypted string".
std::string_view KindName(SettingKind kind);

}  // namespace qv
