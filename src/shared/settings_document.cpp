/*
 * Turns the text of a registry-export settings file into a SettingsDocument and back again. Parse
 * reads line by line, checks the header and tracks which bracketed key is current. It hands each
 * quoted value line to ReadValueLine, which uses ReadQuoted and ReadValue and stores the result
 * through SetString or SetDword. Comment lines are kept with the count of values read before them.
 * Serialize writes a fixed header and key line, then each value preceded by the comments whose
 * index it has reached. Quoted and ReadQuoted share kEscapes, so what one writes the other reads
 * back.
 */
#include "shared/settings_document.h"

#include "shared/text.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";
// Eight hex digits hold exactly 32 bits: ReadValue rejects longer digit runs, and Serialize pads
// every dword to this width.
constexpr size_t kDwordDigits = 8;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The escapes of quoted texts: the character after the backslash, and the byte it stands for.
struct Escape {
    char written;
    char byte;
};
// Searched by written character when reading and by byte when writing; both columns hold distinct
// characters, so each lookup finds at most one entry.
constexpr Escape kEscapes[] = {{'\\', '\\'}, {'"', '"'}, {'n', '\n'}, {'r', '\r'}};

// Reads a quoted text starting at line[pos] == '"'; on success `pos` is just past the closing
// quote. Returns the reason when it cannot.
std::string ReadQuoted(std::string_view line, size_t& pos, std::string& out) {
    // Starts one past the opening quote; the loop ends at the closing quote or runs off the end of
    // the line.
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return {};
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the last character has nothing to escape and falls through to the
        // missing-quote reason.
        if (++pos == line.size())
            break;
        auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                   [&](const Escape& e) { return e.written == line[pos]; });
        if (escape == std::end(kEscapes))
            return "unknown escape \\" + EscapeControlBytes(line.substr(pos, 1));
        out.push_back(escape->byte);
    }
    // Reached when the line ends before a closing quote, including after a trailing backslash.
    return "missing closing quote";
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                   [&](const Escape& e) { return e.byte == c; });
        // A byte found in the table is written as a backslash and its letter: a line feed becomes
        // \n and a quote \", so the value stays on one line and inside its quotes.
        if (escape != std::end(kEscapes))
            out.push_back('\\');
        out.push_back(escape != std::end(kEscapes) ? escape->written : c);
    }
    out.push_back('"');
    return out;
}

// The value after "NAME"=, or the reason it cannot be read.
std::string ReadValue(std::string_view text, SettingValue& value) {
    if (!text.empty() && text.front() == '"') {
        size_t pos = 0;
        value.type = SettingValue::Type::String;
        if (std::string error = ReadQuoted(text, pos, value.text); !error.empty())
            return error;
        // The quoted text must end the line: "a"x is rejected even though its quote closes.
        return pos == text.size() ? std::string() : "text after the closing quote";
    }
    if (IStartsWith(text, kDwordPrefix)) {
        std::string_view digits = text.substr(kDwordPrefix.size());
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
            return "bad dword digits";
        }
        if (digits.size() > kDwordDigits)
            return "dword value longer than 8 digits";
        std::uint32_t bits = 0;
        for (char c : digits) {
            // Each digit shifts in four bits: "0000000a" gives 10, and "ffffffff" gives
            // 0xffffffff, which is stored as the signed number -1.
            bits = bits << 4 | static_cast<std::uint32_t>(c <= '9'   ? c - '0'
                                                          : c <= 'F' ? c - 'A' + 10
                                                                     : c - 'a' + 10);
        }
        value.type = SettingValue::Type::Dword;
        value.number = static_cast<std::int32_t>(bits);
        return {};
    }
    // These forms get their own reason so the message tells an unsupported type apart from text
    // that is not a value at all.
    if (IStartsWith(text, "hex") || text == "-")
        return "unsupported value type";
    return "unreadable value";
}

// One "NAME"=VALUE line of the settings key; the reason when it cannot be read.
std::string ReadValueLine(std::string_view line, SettingsDocument& document) {
    size_t pos = 0;
    std::string name;
    if (std::string error = ReadQuoted(line, pos, name); !error.empty())
        return error;
    // The "=" must follow the closing quote directly; a space before it is reported.
    if (pos == line.size() || line[pos] != '=')
        return "missing \"=\" after the name";
    SettingValue value;
    if (std::string error = ReadValue(line.substr(pos + 1), value); !error.empty())
        return error;
    // Going through SetString or SetDword means a repeated name replaces the earlier value, in its
    // first place and spelling.
    if (value.type == SettingValue::Type::String) {
        document.SetString(name, value.text);
    } else {
        document.SetDword(name, value.number);
    }
    return {};
}

}  // namespace

SettingsDocument SettingsDocument::Parse(std::string_view text,
                                         std::vector<std::string>& problems) {
    SettingsDocument document;
    // Values are taken only under Settings: None holds until the first key line, and Other follows
    // a bad or unknown key, so the values below it are reported instead of stored.
    enum class Section { None, Settings, Other } section = Section::None;
    // Counts lines from 1, for the problem messages only.
    int number = 0;
    auto problem = [&](const std::string& reason) {
        problems.push_back("line " + std::to_string(number) + ": " + reason);
    };
    while (!text.empty()) {
        // Splits at LF; removing the CR of a CR LF end is left to Trim, and the last line may have
        // no LF.
        size_t end = text.find('\n');
        std::string line = Trim(text.substr(0, end));
        // Without an LF the whole rest is consumed, which ends the loop; an empty text yields no
        // lines at all, and so no header problem.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        // Only the first line may be the header; when it is not, the problem is reported and the
        // line is still parsed, so a file starting with the key line keeps its values.
        if (number == 1 && line == kSettingsHeader)
            continue;
        if (number == 1)
            problem("missing REGEDIT4 header");
        if (line.empty())
            continue;
        if (line.front() == ';') {
            // Records how many values came before it: a comment after two values gets 2. Comments
            // are kept wherever they stand, even under an unknown key.
            document.m_comments.push_back({document.m_values.size(), line});
            continue;
        }
        if (line.front() == '[') {
            // A "[" without its "]" still switches to Other, so the values below it cannot end up
            // in the previous key.
            if (line.back() != ']') {
                problem("missing closing bracket");
                section = Section::Other;
            } else if (std::string key = line.substr(1, line.size() - 2);
                       IEquals(key, kSettingsKey)) {
                section = Section::Settings;
            } else {
                problem("unknown key " + EscapeControlBytes(key));
                section = Section::Other;
            }
        } else if (line.front() != '"') {
            // Anything that is not blank, a comment, a key line or a quoted name.
            problem("unreadable line");
        } else if (section != Section::Settings) {
            problem("value outside the settings key");
        } else if (std::string error = ReadValueLine(line, document); !error.empty()) {
            problem(error);
        }
    }
    // Problems are appended to the caller's vector, which is never cleared here.
    return document;
}

std::string SettingsDocument::Serialize() const {
    // Header, blank line and key line are always written, even for a document with no values.
    std::string text = std::string(kSettingsHeader) + "\n\n[" + std::string(kSettingsKey) + "]\n";
    auto comment = m_comments.begin();
    // Resumes from where the previous call stopped and writes each comment whose beforeValue is at
    // most index, so m_comments must stay in ascending beforeValue order. Comments that followed
    // the last value hold the old value count, so a value added later is written after them.
    auto commentsBefore = [&](std::size_t index) {
        for (; comment != m_comments.end() && comment->beforeValue <= index; ++comment)
            text += comment->line + "\n";
    };
    for (std::size_t index = 0; index < m_values.size(); ++index) {
        commentsBefore(index);
        const auto& [name, value] = m_values[index];
        text += Quoted(name) + "=";
        if (value.type == SettingValue::Type::String) {
            text += Quoted(value.text);
        } else {
            char digits[kDwordDigits + 1];
            // The unsigned bit pattern: -1 gives ffffffff and 10 gives 0000000a; the buffer holds
            // eight digits and the terminator.
            std::snprintf(digits, sizeof digits, "%08x", static_cast<std::uint32_t>(value.number));
            text += kDwordPrefix;
            text += digits;
        }
        text += "\n";
    }
    // Writes the comments after the last value, or every comment when there are no values.
    commentsBefore(m_values.size());
    return text;
}

const SettingValue* SettingsDocument::Find(std::string_view name) const {
    // A linear, case-insensitive scan; the returned pointer points into m_values and stays usable
    // only until a value is added or deleted.
    for (const auto& entry : m_values) {
        if (IEquals(entry.name, name))
            return &entry.value;
    }
    return nullptr;
}

void SettingsDocument::Set(std::string_view name, SettingValue value) {
    for (auto& entry : m_values) {
        // A match keeps its stored spelling; only the value and its type change.
        if (IEquals(entry.name, name)) {
            entry.value = std::move(value);
            return;
        }
    }
    m_values.push_back(NamedSetting{std::string(name), std::move(value)});
}

void SettingsDocument::SetString(std::string_view name, std::string_view text) {
    Set(name, SettingValue{SettingValue::Type::String, std::string(text), 0});
}

void SettingsDocument::SetDword(std::string_view name, std::int32_t number) {
    Set(name, SettingValue{SettingValue::Type::Dword, {}, number});
}

bool SettingsDocument::Delete(std::string_view name) {
    auto found = std::find_if(m_values.begin(), m_values.end(),
                              [&](const NamedSetting& entry) { return IEquals(entry.name, name); });
    if (found == m_values.end())
        return false;
    // The comments above it now stand above the value that follows.
    auto index = static_cast<std::size_t>(found - m_values.begin());
    // For values A, B, C with a comment before C (index 2), deleting B (index 1) makes it 1, so it
    // still precedes C. A comment before B keeps index 1 and now precedes C.
    for (auto& comment : m_comments) {
        if (comment.beforeValue > index)
            --comment.beforeValue;
    }
    m_values.erase(found);
    return true;
}

}  // namespace qv
