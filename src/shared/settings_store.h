#pragma once

#include "platform/paths.h"
#include "shared/settings_document.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A value read as one type but stored as the other; what() is `Invalid data type for "NAME"`
// with the name as asked.
class SettingTypeError : public std::runtime_error {
  public:
    explicit SettingTypeError(std::string_view name);
};

// Typed reads of one snapshot of the settings, value by value as from a registry key. A missing
// value gives nothing, never an error; a value of the other type throws SettingTypeError.
class SettingsReader {
  public:
    explicit SettingsReader(SettingsDocument document) : m_document(std::move(document)) {}

    std::optional<std::string> String(std::string_view name) const;
    std::optional<std::int32_t> Integer(std::string_view name) const;
    // A dword; true when non-zero.
    std::optional<bool> Flag(std::string_view name) const;
    // A text holding EncryptPassword's form, decrypted with `passphrase`.
    std::optional<std::string> Encrypted(std::string_view name, std::string_view passphrase) const;

    const SettingsDocument& Document() const { return m_document; }

  private:
    const SettingValue* Typed(std::string_view name, SettingValue::Type type) const;

    SettingsDocument m_document;
};

// The settings file of one installation (Paths::SettingsFile()). Writers take an exclusive lock
// (Paths::SettingsLockFile()), re-read the file and replace it whole, so no writer loses
// another's update; readers take no lock, since the file is only ever replaced whole.
class SettingsStore {
  public:
    explicit SettingsStore(Paths paths) : m_paths(std::move(paths)) {}

    // The file's values. A missing file reads as empty and is not created. Each unreadable line
    // (or an unreadable file) adds a problem text naming the file; the rest is still read.
    SettingsReader Read(std::vector<std::string>& problems) const;

    // Under the lock: reads the file, lets `change` edit it, writes it back (mode 0660 when new,
    // group "quorvane" when that group exists). Creates the file when missing. Returns "" or
    // the error text; on an error the file is left as it was. A file with unreadable lines is
    // not rewritten (the error names the first one), so that a hand edit with a mistake is not
    // silently dropped.
    std::string Update(const std::function<void(SettingsDocument&)>& change);

  private:
    Paths m_paths;
};

}  // namespace qv
