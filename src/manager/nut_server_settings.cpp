/*
 * Converts the NUT server settings between stored values and the struct the manager's dialog
 * edits. Reading goes through a SettingsTableReader built with the passphrase. Writing sets each
 * value in a SettingsDocument, encrypting the password with that same passphrase.
 */
#include "manager/nut_server_settings.h"

#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "shared/settings_table_reader.h"
#include "shared/text.h"

namespace qv {

NutServerSettings ReadNutServerSettings(const SettingsReader& reader, const Paths& paths,
                                        std::string_view passphrase) {
    using namespace setting;
    SettingsTableReader read(reader, paths, passphrase);
    NutServerSettings s;
    read.Read(kNutServer, s.on);
    read.Read(kNutPort, s.port);
    read.Read(kNutListenAddresses, s.listenAddresses);
    read.Read(kNutUpsName, s.upsName);
    read.Read(kNutUpsDescription, s.upsDescription);
    read.Read(kNutUser, s.user);
    read.Read(kNutPassword, s.password);
    read.Read(kNutLogoutWait, s.logoutWait);
    return s;
}

void WriteNutServerSettings(const NutServerSettings& s, std::string_view passphrase,
                            SettingsDocument& document) {
    using namespace setting;
    // The flag is stored as a number: 1 for on, 0 for off.
    document.SetDword(kNutServer, s.on ? 1 : 0);
    document.SetDword(kNutPort, s.port);
    document.SetString(kNutListenAddresses, s.listenAddresses);
    document.SetString(kNutUpsName, s.upsName);
    document.SetString(kNutUpsDescription, s.upsDescription);
    document.SetString(kNutUser, s.user);
    // A password of spaces only counts as none. Its stored value is deleted rather than an
    // encrypted blank being kept.
    if (Trim(s.password).empty()) {
        document.Delete(kNutPassword);
    } else {
        // Only a non-blank password gets here, and the untrimmed text is what gets encrypted.
        document.SetString(kNutPassword, EncryptPassword(s.password, passphrase));
    }
    document.SetDword(kNutLogoutWait, s.logoutWait);
}

}  // namespace qv
