/*
 * Parses a language file line by line, and the last [Section] header seen decides which reader
 * takes each NAME=VALUE line. Malformed lines add a problem tagged with file and line and are
 * otherwise ignored, so one bad line never stops the parse. At the end the file counts as usable
 * only with a valid ID and a non-empty Name. Each Parser serves one Run, which moves its result
 * out.
 */
#include "shared/language_file.h"

#include "shared/event_texts.h"
#include "shared/text.h"

#include <algorithm>

namespace qv {

namespace {

// Removed only at the very start of the text, not at the start of later lines.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Language identifiers must fit 1..65535; 0 is reserved for "no valid ID seen".
constexpr int kLargestLanguageId = 0xFFFF;
constexpr std::string_view kConstantPrefix = "C_";

// None holds until the first header, and Other covers unknown sections, whose lines are skipped
// without a problem.
enum class Section { None, Language, Constants, Controls, Other };

Section SectionNamed(std::string_view name) {
    if (IEquals(name, "Language"))
        return Section::Language;
    if (IEquals(name, "Constants"))
        return Section::Constants;
    if (IEquals(name, "Controls"))
        return Section::Controls;
    return Section::Other;
}

// ASCII only: a letter or underscore first, then letters, digits or underscores; "1abc" and an
// empty part are refused.
bool IsIdentifier(std::string_view name) {
    auto isLetter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    auto isLetterOrDigit = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9'); };
    return !name.empty() && isLetter(name.front()) &&
           std::all_of(name.begin(), name.end(), isLetterOrDigit);
}

// CONTROL.PROPERTY, the property itself perhaps dotted ("cbPort.Items.Text").
bool IsControlKey(std::string_view key) {
    // parts counts the dots already passed, so a key needs at least one: "btSave1.Caption" ends
    // with parts 1 and passes, while "btSave1" ends with parts 0 and fails.
    size_t parts = 0;
    for (size_t start = 0;; ++parts) {
        size_t dot = key.find('.', start);
        // With no further dot, dot - start wraps to a huge count, which substr clamps to the rest
        // of the key; an empty part, as in "a..b" or "a.", fails here.
        if (!IsIdentifier(key.substr(start, dot - start)))
            return false;
        if (dot == std::string_view::npos)
            return parts >= 1;
        start = dot + 1;
    }
}

class Parser {
  public:
    explicit Parser(std::string_view fileName) : m_fileName(fileName) {}

    LanguageFileParse Run(std::string_view text) {
        if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            text.remove_prefix(kByteOrderMark.size());
        }
        int lineNumber = 0;
        while (!text.empty()) {
            // The last line is read even without a final LF, and a trailing LF adds no empty line
            // because the loop stops once the text is empty.
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ReadLine(Trim(line), ++lineNumber);
        }
        // Zero stands for no valid ID, because ReadLanguageKey accepts only 1..65535.
        if (m_result.file.id == 0)
            FileProblem("no valid ID in [Language]");
        if (m_result.file.name.empty())
            FileProblem("no Name in [Language]");
        m_result.usable = m_result.file.id != 0 && !m_result.file.name.empty();
        return std::move(m_result);
    }

  private:
    void ReadLine(const std::string& line, int lineNumber) {
        if (line.empty() || line.front() == ';' || line.front() == '#')
            return;
        if (line.front() == '[') {
            // A header without its "]" is reported and the current section stays in force.
            if (line.back() != ']')
                return LineProblem(lineNumber, "a section name lacks its \"]\"");
            // The name is trimmed inside the brackets, so "[ Language ]" works; "[]" gives an
            // empty name, which falls into Other.
            m_section = SectionNamed(Trim(std::string_view(line).substr(1, line.size() - 2)));
            return;
        }
        // Only the first "=" splits, so "C_01=a=b" has the value "a=b".
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return LineProblem(lineNumber, "not a [Section], NAME=VALUE or comment line");
        }
        std::string name = Trim(std::string_view(line).substr(0, equals));
        std::string value = Trim(std::string_view(line).substr(equals + 1));
        if (name.empty())
            return LineProblem(lineNumber, "a value without a name");
        switch (m_section) {
            case Section::None:
                return LineProblem(
                    lineNumber, "\"" + EscapeControlBytes(name) + "\" stands before any [Section]");
            case Section::Language:
                return ReadLanguageKey(name, value, lineNumber);
            case Section::Constants:
                return ReadConstant(name, value, lineNumber);
            case Section::Controls:
                return ReadControlText(name, value, lineNumber);
            case Section::Other:
                // Lines of unknown sections are accepted silently.
                return;
        }
    }

    void ReadLanguageKey(const std::string& name, const std::string& value, int lineNumber) {
        if (IEquals(name, "ID")) {
            if (m_seenId)
                return LineProblem(lineNumber, "ID given twice; the first is kept");
            // m_seenId is set before the value is checked, so an invalid first ID leaves id 0, and
            // every later ID line is refused as a repeat; the file is then unusable.
            m_seenId = true;
            auto id = ParseInt(value);
            if (!id || *id < 1 || *id > kLargestLanguageId) {
                return LineProblem(lineNumber, "\"" + EscapeControlBytes(value) +
                                                   "\" is not a language identifier (1..65535)");
            }
            m_result.file.id = *id;
        } else if (IEquals(name, "Name")) {
            // The test is on emptiness, so an empty "Name=" line does not block a later Name;
            // other keys of [Language] are ignored.
            if (!m_result.file.name.empty()) {
                return LineProblem(lineNumber, "Name given twice; the first is kept");
            }
            m_result.file.name = value;
        }
    }

    void ReadConstant(const std::string& name, const std::string& value, int lineNumber) {
        // A bare "C_", a name without the prefix (which matches in any case), and an empty value
        // are all skipped without a problem; an empty value counts as missing.
        if (name.size() == kConstantPrefix.size() || !IStartsWith(name, kConstantPrefix) ||
            value.empty()) {
            return;
        }
        // Event constants are keyed by number, so "c_05" after "C_05" is a repeat, reported under
        // the spelling "C_05".
        if (auto eventId = EventOfConstant(name)) {
            if (!m_result.file.eventTexts.emplace(*eventId, value).second)
                Repeated(EventConstantName(*eventId), lineNumber);
        } else if (!m_result.file.constants.emplace(name, value).second) {
            Repeated(name, lineNumber);
        }
    }

    void ReadControlText(const std::string& name, const std::string& value, int lineNumber) {
        if (!IsControlKey(name)) {
            return LineProblem(
                lineNumber, "\"" + EscapeControlBytes(name) + "\" is not a CONTROL.PROPERTY name");
        }
        // The key is checked even when its value is empty, but an empty value is then skipped
        // silently.
        if (!value.empty() && !m_result.file.controlTexts.emplace(name, value).second)
            Repeated(name, lineNumber);
    }

    void Repeated(const std::string& name, int lineNumber) {
        LineProblem(lineNumber, EscapeControlBytes(name) + " given twice; the first is kept");
    }

    void LineProblem(int lineNumber, const std::string& problem) {
        m_result.problems.push_back(std::string(m_fileName) + ":" + std::to_string(lineNumber) +
                                    ": " + problem);
    }
    void FileProblem(const std::string& problem) {
        m_result.problems.push_back(std::string(m_fileName) + ": " + problem);
    }

    // A view of the caller's name; the Parser must not outlive it, which holds because
    // ParseLanguageFile uses a temporary Parser.
    std::string_view m_fileName;
    Section m_section = Section::None;
    bool m_seenId = false;
    LanguageFileParse m_result;
};

}  // namespace

LanguageFileParse ParseLanguageFile(std::string_view text, std::string_view fileName) {
    // A fresh Parser for each call keeps the section, seen-ID and result state from leaking
    // between files.
    return Parser(fileName).Run(text);
}

}  // namespace qv
