#pragma once

#include "platform/paths.h"
#include "shared/settings_store.h"

#include <string>
#include <string_view>

namespace qv {

// The service's listener for Network UPS Tools clients as the manager's dialog edits it.
struct NutServerSettings {
    bool on = false;  // "NUT Server"
    int port = 0;
    std::string listenAddresses;
    std::string upsName;
    std::string upsDescription;
    std::string user;
    std::string password;  // held decrypted
    int logoutWait = 0;    // seconds
    bool operator==(const NutServerSettings&) const = default;
};

// Reads the "NUT ..." settings; a missing value takes the table's default, a number is clamped
// into the table's range. A value of the other type throws SettingTypeError.
NutServerSettings ReadNutServerSettings(const SettingsReader& reader, const Paths& paths,
                                        std::string_view passphrase);

// Writes the "NUT ..." settings. The password is stored encrypted, or deleted when it is blank
// after trimming.
void WriteNutServerSettings(const NutServerSettings& settings, std::string_view passphrase,
                            SettingsDocument& document);

}  // namespace qv
