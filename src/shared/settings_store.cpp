/*
 * Puts the settings file behind typed reads and locked updates. Read loads the file without a
 * lock, parses it and returns a SettingsReader holding that snapshot. Its String, Integer, Flag
 * and Encrypted all go through Typed, which looks the name up and checks its stored type. Update
 * takes the lock file first, then reads, parses, applies the caller's change and writes the result
 * back whole. Reading only after locking keeps one writer's update from being lost to another's.
 */
#include "shared/settings_store.h"

#include "platform/file_access.h"
#include "platform/file_io.h"
#include "shared/password_cipher.h"

namespace qv {

SettingTypeError::SettingTypeError(std::string_view name)
    : std::runtime_error("Invalid data type for \"" + std::string(name) + "\"") {}

const SettingValue* SettingsReader::Typed(std::string_view name, SettingValue::Type type) const {
    const SettingValue* value = m_document.Find(name);
    // A missing name gives nullptr, and so nullopt in the callers; a present value of the other
    // type throws instead.
    if (value && value->type != type)
        throw SettingTypeError(name);
    return value;
}

std::optional<std::string> SettingsReader::String(std::string_view name) const {
    const SettingValue* value = Typed(name, SettingValue::Type::String);
    if (!value)
        return std::nullopt;
    return value->text;
}

std::optional<std::int32_t> SettingsReader::Integer(std::string_view name) const {
    const SettingValue* value = Typed(name, SettingValue::Type::Dword);
    if (!value)
        return std::nullopt;
    return value->number;
}

std::optional<bool> SettingsReader::Flag(std::string_view name) const {
    const SettingValue* value = Typed(name, SettingValue::Type::Dword);
    if (!value)
        return std::nullopt;
    return value->number != 0;
}

std::optional<std::string> SettingsReader::Encrypted(std::string_view name,
                                                     std::string_view passphrase) const {
    const SettingValue* value = Typed(name, SettingValue::Type::String);
    if (!value)
        return std::nullopt;
    return DecryptPassword(value->text, passphrase);
}

SettingsReader SettingsStore::Read(std::vector<std::string>& problems) const {
    const std::string file = m_paths.SettingsFile();
    std::string error;
    std::optional<std::string> text = ReadWholeFile(file, &error);
    // A read error is reported, but parsing still goes on with whatever text came back, or with
    // none.
    if (!error.empty())
        problems.push_back(file + ": " + error);
    std::vector<std::string> lineProblems;
    // Parsed into a separate list so that each line problem can be prefixed with the file name.
    SettingsDocument document = SettingsDocument::Parse(text.value_or(""), lineProblems);
    for (const auto& problem : lineProblems)
        problems.push_back(file + ": " + problem);
    return SettingsReader(std::move(document));
}

std::string SettingsStore::Update(const std::function<void(SettingsDocument&)>& change) {
    const std::string lockFile = m_paths.SettingsLockFile();
    // The lock file is opened for writing by every administrator, whoever created it.
    FileLock lock(lockFile, kGroupWritableMode, AdminGroupId());
    if (!lock.Locked())
        return lockFile + ": " + lock.Error();

    const std::string file = m_paths.SettingsFile();
    std::string error;
    std::optional<std::string> text = ReadWholeFile(file, &error);
    // Unlike Read, any read error stops the update before anything is written.
    if (!error.empty())
        return file + ": " + error;
    std::vector<std::string> problems;
    SettingsDocument document = SettingsDocument::Parse(text.value_or(""), problems);
    // Only the first problem is returned, though all of them block the write.
    if (!problems.empty())
        return file + ": " + problems.front();

    change(document);
    std::string updated = document.Serialize();
    // An unchanged text is not rewritten. A missing file has no text, which never equals a string,
    // so it is created even with no values; a CR LF file is rewritten with LF even when no value
    // changed.
    if (text == updated)
        return {};
    error = ReplaceFileAtomically(file, updated, kGroupWritableMode, AdminGroupId());
    return error.empty() ? std::string() : file + ": " + error;
}

}  // namespace qv
