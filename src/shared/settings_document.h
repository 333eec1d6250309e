#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The settings file is the Windows registry export text format:
//   REGEDIT4
//   <empty line>
//   [HKEY_LOCAL_MACHINE\Software\Quorvane\Settings]
//   "Port"="COM1"
//   "Interval"=dword:00000001
inline constexpr std::string_view kSettingsHeader = "REGEDIT4";
inline constexpr std::string_view kSettingsKey = "HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings";

// One value as the registry types it: a text (REG_SZ) or a signed 32-bit number (REG_DWORD).
struct SettingValue {
    enum class Type { String, Dword };
    Type type = Type::String;
    std::string text;         // a String's bytes
    std::int32_t number = 0;  // a Dword's number
};

struct NamedSetting {
    std::string name;  // spelled as first written
    SettingValue value;
};

// The values of the settings key, in file order, parsed from and written to the file's text.
// Names compare without regard to ASCII case, as registry value names do.
class SettingsDocument {
  public:
    // Keeps every value it can read. Each line it cannot read adds one problem naming the line
    // and the reason ("line 7: missing closing quote"). Accepts CR LF or LF line ends, skips
    // empty lines and ";" comment lines; a later value of the same name replaces an earlier one.
    // In quoted texts "\\" and "\"" stand for a backslash and a double quote, "\n" and "\r"
    // for a line feed and a carriage return.
    static SettingsDocument Parse(std::string_view text, std::vector<std::string>& problems);

    // The file's text with LF line ends; a dword is written as 8 hexadecimal digits (the
    // number's unsigned bit pattern). Comment lines are kept before the value they stood
    // before (those above the key line come right after it); unreadable lines are not kept.
    std::string Serialize() const;

    const SettingValue* Find(std::string_view name) const;
    // A new name goes at the end with the spelling given; an existing one keeps its place and
    // spelling and takes the new value and type.
    void SetString(std::string_view name, std::string_view text);
    void SetDword(std::string_view name, std::int32_t number);
    // False when there was no such value.
    bool Delete(std::string_view name);

    std::vector<NamedSetting>::const_iterator begin() const { return m_values.begin(); }
    std::vector<NamedSetting>::const_iterator end() const { return m_values.end(); }
    std::size_t Size() const { return m_values.size(); }

  private:
    void Set(std::string_view name, SettingValue value);

    std::vector<NamedSetting> m_values;
    // A ";" line of the file and the index of the value it stands before (the values' count
    // for the lines after the last one).
    struct Comment {
        std::size_t beforeValue;
        std::string line;
    };
    std::vector<Comment> m_comments;
};

}  // namespace qv
