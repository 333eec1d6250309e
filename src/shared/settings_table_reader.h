#pragma once

#include "platform/paths.h"
#include "shared/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Reads values by the settings table: the stored type the table gives, and the table's default
// when the value is missing; a value without a default leaves its field as it was. A number is
// clamped into the table's range. A value of the other type throws SettingTypeError. Encrypted
// values are read decrypted.
class SettingsTableReader {
  public:
    SettingsTableReader(const SettingsReader& reader, const Paths& paths,
                        std::string_view passphrase)
        : m_reader(reader), m_paths(paths), m_passphrase(passphrase) {}

    // The "Programm Path" in force, the base of the defaults that follow it.
    void SetProgramPath(std::string path) { m_programPath = std::move(path); }

    void Read(std::string_view name, std::string& field) const;
    void Read(std::string_view name, int& field) const;
    void Read(std::string_view name, bool& field) const;

  private:
    // The stored number (a flag as 0 or 1), else the table's default.
    std::optional<std::int32_t> Dword(std::string_view name) const;

    const SettingsReader& m_reader;
    const Paths& m_paths;
    std::string_view m_passphrase;
    std::string m_programPath;
};

}  // namespace qv
