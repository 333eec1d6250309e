/*
 * Reads one named setting into a caller's field according to its KnownSetting entry. The entry's
 * kind picks encrypted or plain text, and flag or number; missing values fall back to the table
 * defaults. The int and bool overloads share the number path through Dword.
 */
#include "shared/settings_table_reader.h"

#include "shared/setting_names.h"

namespace qv {

void SettingsTableReader::Read(std::string_view name, std::string& field) const {
    const SettingInfo& info = KnownSetting(name);
    auto value = info.kind == SettingKind::Encrypted ? m_reader.Encrypted(name, m_passphrase)
                                                     : m_reader.String(name);
    if (!value)
        value = DefaultText(info, m_paths, m_programPath);
    if (value)
        field = std::move(*value);
}

void SettingsTableReader::Read(std::string_view name, int& field) const {
    if (auto value = Dword(name))
        field = KnownSetting(name).range.Clamp(*value);
}

void SettingsTableReader::Read(std::string_view name, bool& field) const {
    if (auto value = Dword(name))
        field = *value != 0;
}

std::optional<std::int32_t> SettingsTableReader::Dword(std::string_view name) const {
    const SettingInfo& info = KnownSetting(name);
    std::optional<std::int32_t> value;
    if (info.kind == SettingKind::Flag) {
        if (auto flag = m_reader.Flag(name))
            value = *flag ? 1 : 0;
    } else {
        value = m_reader.Integer(name);
    }
    return value ? value : DefaultNumber(info);
}

}  // namespace qv
