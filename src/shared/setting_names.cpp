/*
 * Holds the table of every setting: its stored kind, how its default is formed and the range a
 * dword may take. Lookups walk the table by name without regard to case. The default functions
 * either fill a text default from the installation's directories or the program path in force, or
 * give a fixed number. KnownSetting throws for a name missing from the table, while FindSetting
 * returns null.
 */
#include "shared/setting_names.h"

#include "shared/text.h"

#include <array>
#include <stdexcept>

namespace qv {

namespace {

using Kind = SettingKind;
using Default = SettingDefault;
namespace s = setting;

// Each entry fills SettingInfo in field order: name, kind, default kind, text, number, range. An
// entry with only a name and kind has no default and the full int32 range. Text settings leave
// number at 0, and dword settings leave text empty with {}. Example: Interval's range is 1 to 30,
// so Clamp turns a stored 45 into 30. This order is the order AllSettings gives.
constexpr std::array kSettings = {
    SettingInfo{s::kProgrammPath, Kind::String, Default::InProgramDir, ""},
    SettingInfo{s::kLogFile, Kind::String, Default::InLogDir, "QVM.log"},
    SettingInfo{s::kDebug, Kind::Flag, Default::Fixed, {}, 0},
    SettingInfo{s::kLanguage, Kind::Integer, Default::Fixed, {}, 1033},
    SettingInfo{s::kAutoRun, Kind::Flag, Default::Fixed, {}, 0},
    SettingInfo{s::kRunMinimize, Kind::Flag, Default::Fixed, {}, 0},
    SettingInfo{s::kAsService, Kind::Flag, Default::Fixed, {}, 0},
    SettingInfo{s::kAsServer, Kind::Flag, Default::Fixed, {}, 0},
    SettingInfo{s::kCommunicationPort, Kind::Integer, Default::Fixed, {}, 9706, {0, 65535}},
    SettingInfo{s::kServerPassword, Kind::Encrypted, Default::Fixed, ""},
    SettingInfo{s::kAdvancedInterface, Kind::Flag, Default::Fixed, {}, 0},
    SettingInfo{s::kPort, Kind::String, Default::Fixed, "COM1"},
    SettingInfo{s::kInterval, Kind::Integer, Default::Fixed, {}, 1, {1, 30}},
    SettingInfo{s::kTimeOutShutdown, Kind::Integer, Default::None, {}, 0, {1, 60}},
    SettingInfo{s::kTimeOutNotification, Kind::Integer, Default::None, {}, 0, {0, 5}},
    SettingInfo{s::kTimeOutClientsShutdown, Kind::Integer, Default::None, {}, 0, {1, 178}},
    SettingInfo{s::kTimeOutServerShutdown, Kind::Integer, Default::None, {}, 0, {1, 179}},
    SettingInfo{s::kTimeOutUpsShutdown, Kind::Integer, Default::None, {}, 0, {1, 180}},
    SettingInfo{s::kTimeOutPowerOn, Kind::Integer, Default::None, {}, 0, {0, 9999}},
    SettingInfo{s::kShutdownMode, Kind::Integer, Default::Fixed, {}, 0, {0, 2}},
    SettingInfo{s::kSmtpHost, Kind::String},
    SettingInfo{s::kSmtpPort, Kind::String},
    SettingInfo{s::kSmtpLogin, Kind::String},
    SettingInfo{s::kSmtpEmailFrom, Kind::String},
    SettingInfo{s::kSmtpPassword, Kind::Encrypted},
    SettingInfo{s::kSmtpAuth, Kind::Integer, Default::None, {}, 0, {0, 5}},
    SettingInfo{s::kIcqServer, Kind::String},
    SettingInfo{s::kIcqPort, Kind::String},
    SettingInfo{s::kIcqUin, Kind::String},
    SettingInfo{s::kIcqPassword, Kind::Encrypted},
    SettingInfo{s::kProxyType, Kind::Integer, Default::None, {}, 0, {0, 4}},
    SettingInfo{s::kProxyAuth, Kind::Flag},
    SettingInfo{s::kProxyServer, Kind::String},
    SettingInfo{s::kProxyPort, Kind::String},
    SettingInfo{s::kProxyUser, Kind::String},
    SettingInfo{s::kProxyPassword, Kind::Encrypted},
    SettingInfo{s::kSaveEvents, Kind::Flag},
    SettingInfo{s::kMaxSizeEvents, Kind::Integer, Default::None, {}, 0, {0, 9999999}},
    SettingInfo{s::kPathFileEvents, Kind::String, Default::AfterProgramPath, "Events.txt"},
    SettingInfo{s::kSaveData, Kind::Flag},
    SettingInfo{s::kMaxSizeData,
                Kind::Integer,
                Default::None,
                {},
                0,
                {0, std::numeric_limits<std::int32_t>::max()}},
    SettingInfo{s::kPathFileData, Kind::String, Default::AfterProgramPath, "Data.txt"},
    SettingInfo{s::kPowerControl, Kind::String, Default::Fixed, "logind"},
    SettingInfo{s::kPowerOffCommand, Kind::String, Default::Fixed, ""},
    SettingInfo{s::kSuspendCommand, Kind::String, Default::Fixed, ""},
    SettingInfo{s::kHibernateCommand, Kind::String, Default::Fixed, ""},
    SettingInfo{s::kUdpPort, Kind::Integer, Default::Fixed, {}, 9705, {0, 65535}},
    SettingInfo{s::kMaxConnections, Kind::Integer, Default::Fixed, {}, 100},
    SettingInfo{s::kListenAddresses, Kind::String, Default::Fixed, "127.0.0.1 ::1"},
    SettingInfo{s::kNutServer, Kind::Flag, Default::Fixed, {}, 0},
    SettingInfo{s::kNutPort, Kind::Integer, Default::Fixed, {}, 3493, {0, 65535}},
    SettingInfo{s::kNutListenAddresses, Kind::String, Default::Fixed, "127.0.0.1 ::1"},
    SettingInfo{s::kNutUpsName, Kind::String, Default::Fixed, "ups"},
    SettingInfo{s::kNutUpsDescription, Kind::String, Default::Fixed, "Quorvane Manager UPS"},
    SettingInfo{s::kNutUser, Kind::String, Default::Fixed, ""},
    SettingInfo{s::kNutPassword, Kind::Encrypted, Default::Fixed, ""},
    SettingInfo{s::kNutLogoutWait, Kind::Integer, Default::Fixed, {}, 15, {0, 600}},
    SettingInfo{s::kUpdateServer, Kind::String, Default::Fixed, "https://quorvane.example/"},
    SettingInfo{s::kHomePage, Kind::String, Default::Fixed, "https://quorvane.example/"},
    SettingInfo{s::kSupportEmail, Kind::String, Default::Fixed, "support@quorvane.example"},
};

// Decides whether DefaultText or DefaultNumber answers for a setting; Integer and Flag are the
// dword kinds.
bool IsText(SettingKind kind) {
    return kind == Kind::String || kind == Kind::Encrypted;
}

}  // namespace

// A span over the static table, so it stays valid for the whole run.
std::span<const SettingInfo> AllSettings() {
    return kSettings;
}

// Linear search in table order using IEquals, so "logfile" finds LogFile; the first match is
// returned.
const SettingInfo* FindSetting(std::string_view name) {
    for (const auto& info : kSettings) {
        if (IEquals(info.name, name))
            return &info;
    }
    return nullptr;
}

// A name read from outside should go through FindSetting, which gives null instead of throwing.
const SettingInfo& KnownSetting(std::string_view name) {
    const SettingInfo* info = FindSetting(name);
    if (!info)
        throw std::logic_error("no setting " + std::string(name) + " in the settings table");
    return *info;
}

// A dword setting gets nothing before its default kind is looked at. Example: with programPath
// "/opt/qv/", Path File Events becomes "/opt/qv/Events.txt", with no separator added. InLogDir
// adds one, so logDir "/var/log/qv" and LogFile give "/var/log/qv/QVM.log". Programm Path's text
// is empty, so its default is ProgramPath() itself.
std::optional<std::string> DefaultText(const SettingInfo& info, const Paths& paths,
                                       std::string_view programPath) {
    if (!IsText(info.kind))
        return std::nullopt;
    switch (info.defaultKind) {
        case Default::None:
            return std::nullopt;
        case Default::Fixed:
            return std::string(info.text);
        case Default::InProgramDir:
            return paths.ProgramPath() + std::string(info.text);
        case Default::AfterProgramPath:
            return std::string(programPath) + std::string(info.text);
        case Default::InLogDir:
            return paths.logDir + "/" + std::string(info.text);
    }
    // Reached only for a default kind outside the enumerators.
    return std::nullopt;
}

// Only Fixed yields a number. Example: Communication Port gives 9706, but TimeOut Shutdown gives
// nothing, since its default kind is None even though its number field is 0.
std::optional<std::int32_t> DefaultNumber(const SettingInfo& info) {
    if (IsText(info.kind) || info.defaultKind != Default::Fixed)
        return std::nullopt;
    return info.number;
}

std::string_view KindName(SettingKind kind) {
    switch (kind) {
        case Kind::String:
            return "string";
        case Kind::Integer:
            return "integer (dword)";
        case Kind::Flag:
            return "flag (dword)";
        case Kind::Encrypted:
            return "encrypted string";
    }
    // A kind outside the enumerators gives an empty name.
    return {};
}

}  // namespace qv
