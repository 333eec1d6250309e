/*
 * Stores and restores the SMTP and ICQ account fields in the settings. Each save makes all its
 * writes inside one store.Update call and returns that call's message. Each read fills the given
 * account from a settings reader and overwrites only the fields whose values exist, so the
 * caller's values stay for missing ones. Passwords go through SetPassword and ReadPassword, which
 * use the same passphrase.
 */
#include "manager/account_settings.h"

#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "shared/text.h"

namespace qv {

namespace {

// A password that is empty or only whitespace removes the stored setting instead of saving an
// encrypted blank; any other password is encrypted untrimmed, so its leading and trailing spaces
// survive.
void SetPassword(SettingsDocument& settings, std::string_view name, const std::string& password,
                 std::string_view passphrase) {
    if (Trim(password).empty()) {
        settings.Delete(name);
    } else {
        settings.SetString(name, EncryptPassword(password, passphrase));
    }
}

// Each value that exists replaces the field; a missing one leaves it as it is.
void ReadString(const SettingsReader& settings, std::string_view name, std::string& field) {
    if (auto value = settings.String(name))
        field = *value;
}

void ReadPassword(const SettingsReader& settings, std::string_view name,
                  std::string_view passphrase, std::string& field) {
    // Encrypted decrypts with the passphrase; when it yields no value the field keeps what it
    // held.
    if (auto value = settings.Encrypted(name, passphrase))
        field = *value;
}

}  // namespace

std::string SaveSmtpAccount(SettingsStore& store, const SmtpAccount& account,
                            std::string_view passphrase) {
    // The lambda captures by reference; this is sound because it runs inside Update, while account
    // and passphrase are still alive.
    return store.Update([&](SettingsDocument& settings) {
        settings.SetString(setting::kSmtpHost, account.host);
        settings.SetString(setting::kSmtpPort, account.port);
        settings.SetString(setting::kSmtpLogin, account.login);
        settings.SetString(setting::kSmtpEmailFrom, account.from);
        // Auth is stored as a number; ReadSmtpAccount turns a missing one into 0.
        settings.SetDword(setting::kSmtpAuth, account.auth);
        SetPassword(settings, setting::kSmtpPassword, account.password, passphrase);
    });
}

void ReadSmtpAccount(const SettingsReader& settings, std::string_view passphrase,
                     SmtpAccount& account) {
    ReadString(settings, setting::kSmtpHost, account.host);
    ReadString(settings, setting::kSmtpPort, account.port);
    ReadString(settings, setting::kSmtpLogin, account.login);
    ReadString(settings, setting::kSmtpEmailFrom, account.from);
    ReadPassword(settings, setting::kSmtpPassword, passphrase, account.password);
    // Unlike the string fields, a missing auth value resets the field to 0 instead of leaving it
    // as it was.
    account.auth = settings.Integer(setting::kSmtpAuth).value_or(0);
}

std::string SaveIcqAccount(SettingsStore& store, const IcqAccount& account,
                           std::string_view passphrase) {
    return store.Update([&](SettingsDocument& settings) {
        settings.SetString(setting::kIcqServer, account.server);
        settings.SetString(setting::kIcqPort, account.port);
        settings.SetString(setting::kIcqUin, account.uin);
        SetPassword(settings, setting::kIcqPassword, account.password, passphrase);
        settings.SetDword(setting::kProxyType, account.proxy.type);
        // The boolean is stored as 1 or 0 and read back through Flag.
        settings.SetDword(setting::kProxyAuth, account.proxy.auth ? 1 : 0);
        settings.SetString(setting::kProxyServer, account.proxy.host);
        settings.SetString(setting::kProxyPort, account.proxy.port);
        settings.SetString(setting::kProxyUser, account.proxy.user);
        SetPassword(settings, setting::kProxyPassword, account.proxy.password, passphrase);
    });
}

void ReadIcqAccount(const SettingsReader& settings, std::string_view passphrase,
                    IcqAccount& account) {
    ReadString(settings, setting::kIcqServer, account.server);
    ReadString(settings, setting::kIcqPort, account.port);
    ReadString(settings, setting::kIcqUin, account.uin);
    ReadPassword(settings, setting::kIcqPassword, passphrase, account.password);
    account.proxy.type = settings.Integer(setting::kProxyType).value_or(0);
    // Only an existing flag changes auth and a missing one keeps the account's value, whereas a
    // missing proxy type above becomes 0.
    if (auto auth = settings.Flag(setting::kProxyAuth))
        account.proxy.auth = *auth;
    ReadString(settings, setting::kProxyServer, account.proxy.host);
    ReadString(settings, setting::kProxyPort, account.proxy.port);
    ReadString(settings, setting::kProxyUser, account.proxy.user);
    ReadPassword(settings, setting::kProxyPassword, passphrase, account.proxy.password);
}

}  // namespace qv
