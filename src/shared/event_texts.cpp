/*
 * Keeps the built-in English catalogue of events 1..21 and converts between event numbers and
 * their "C_NN" constants. LanguageTexts::Scan lists the language files of one or more directories,
 * parses each, and keeps one entry per language identifier. Select then picks which entry Text,
 * Constant and ControlText read from, and each falls back to the built-in English when the
 * selected file lacks the text. Scan leaves the selection alone, so a selected language that a
 * rescan no longer finds simply reads as English until Select is called again.
 */
#include "shared/event_texts.h"

#include "platform/file_io.h"
#include "shared/language_constants.h"
#include "shared/text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace qv {

namespace {

// The trailing blanks of events 19 and 21 belong to their texts.
constexpr EventCatalogueEntry kCatalogue[] = {
    {1, "C_01", "Server Service Started"},
    {2, "C_02", "Server Service Stopped"},
    {3, "C_03", "Server Shutdown in 1 minute"},
    {4, "C_04", "Shutdown Canceled"},
    {5, "C_05", "Shutdown Active"},
    {6, "C_06", "Diagnostic Test Starting"},
    {7, "C_07", "Diagnostic Test Performed"},
    {8, "C_08", "UPS communication Lost"},
    {9, "C_09", "UPS communication Established"},
    {10, "C_10", "Utility Fail(Immediate)"},
    {11, "C_11", "Utility Restored"},
    {12, "C_12", "UPS Mode is AVR"},
    {13, "C_13", "UPS Mode is Normal"},
    {14, "C_14", "UPS Type is Line-Interactive"},
    {15, "C_15", "UPS Type is On-Line"},
    {16, "C_16", "Battery Low"},
    {17, "C_17", "Battery Normal"},
    {18, "C_18", "UPS Failed"},
    {19, "C_19", "UPS Ok "},
    {20, "C_20", "Server Shutdown by Scheduler"},
    {21, "C_21", "Server Manual Shutdown "},
};

// Text lookups index kCatalogue by eventId - kFirstEventId, so the table must stay in number order
// with no gaps; event 5 is index 4.
bool IsEventId(int eventId) {
    return eventId >= kFirstEventId && eventId <= kLastEventId;
}

constexpr std::string_view kLanguageExtension = ".lng";

}  // namespace

std::span<const EventCatalogueEntry> EventCatalogue() {
    return kCatalogue;
}

std::string_view EnglishEventText(int eventId) {
    // Any number outside 1..21 yields an empty view rather than indexing past the table.
    return IsEventId(eventId) ? kCatalogue[eventId - kFirstEventId].text : std::string_view();
}

std::string EventConstantName(int eventId) {
    char name[16];
    // Two digits with a leading zero, so 5 gives "C_05" and 21 gives "C_21"; the 16-byte buffer
    // holds any int.
    std::snprintf(name, sizeof name, "C_%02d", eventId);
    return name;
}

// Exact match apart from case: "c_05" gives 5, but "C_5" gives nothing because the catalogue
// spells it "C_05".
std::optional<int> EventOfConstant(std::string_view constant) {
    for (const auto& entry : kCatalogue) {
        if (IEquals(entry.constant, constant))
            return entry.id;
    }
    return std::nullopt;
}

std::vector<std::string> LanguageTexts::Scan(const std::string& directory) {
    // The one-directory form only wraps the list form.
    return Scan(std::vector<std::string>{directory});
}

std::vector<std::string> LanguageTexts::Scan(const std::vector<std::string>& directories) {
    std::vector<std::string> problems;
    // By file name: a file of an earlier directory hides one of the same name in a later one.
    std::map<std::string, std::string> byName;
    for (const std::string& directory : directories) {
        std::error_code error;
        // The error_code form does not throw: a missing or unreadable directory ends its own
        // listing, adds one problem, and the names it already gave stay.
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            std::string name = it->path().filename().string();
            // The name must be longer than ".lng", so a file called just ".lng" is skipped; the
            // extension is compared without case, so "RU.LNG" counts.
            if (name.size() > kLanguageExtension.size() &&
                IEquals(std::string_view(name).substr(name.size() - kLanguageExtension.size()),
                        kLanguageExtension)) {
                byName.emplace(name, it->path().string());
            }
        }
        if (error)
            problems.push_back(directory + ": " + error.message());
    }
    std::vector<std::string> paths;
    for (const auto& [name, path] : byName)
        paths.push_back(path);

    // The old languages are dropped only here, after the listing, and even when every file then
    // fails; only English is left in that case.
    m_languages.clear();
    for (const auto& path : paths) {
        std::string readError;
        auto text = ReadWholeFile(path, &readError);
        if (!text) {
            problems.push_back(path + ": " + readError);
            continue;
        }
        LanguageFileParse parse = ParseLanguageFile(*text, path);
        // A file's parse problems are reported even when the file is still usable.
        problems.insert(problems.end(), parse.problems.begin(), parse.problems.end());
        if (!parse.usable)
            continue;
        int id = parse.file.id;
        // Rejecting 1033 keeps English always on the built-in texts: Selected finds no loaded
        // entry for it and returns null.
        if (id == kEnglishLanguageId) {
            problems.push_back(path + ": English (1033) is built in; the file is not used");
            continue;
        }
        // Files arrive in name order, so of two files with one identifier the earlier name wins.
        auto earlier =
            std::find_if(m_languages.begin(), m_languages.end(),
                         [id](const Loaded& loaded) { return loaded.language.id == id; });
        if (earlier != m_languages.end()) {
            problems.push_back(path + ": ID " + std::to_string(id) + " is already given by " +
                               earlier->language.path + "; the file is not used");
            continue;
        }
        // The name is copied out first because parse.file is moved into the same entry, and the
        // Language and the LanguageFile each keep their own copy.
        std::string name = parse.file.name;
        m_languages.push_back({{id, std::move(name), path}, std::move(parse.file)});
    }
    return problems;
}

std::vector<LanguageTexts::Language> LanguageTexts::Languages() const {
    std::vector<Language> languages;
    for (const auto& loaded : m_languages)
        languages.push_back(loaded.language);
    return languages;
}

std::vector<LanguageTexts::Language> LanguageTexts::MenuLanguages() const {
    // English always heads the menu, with an empty path because it has no file.
    std::vector<Language> languages{{kEnglishLanguageId, std::string(kEnglishLanguageName), {}}};
    for (const auto& loaded : m_languages)
        languages.push_back(loaded.language);
    return languages;
}

void LanguageTexts::Select(int languageId) {
    bool known = std::any_of(m_languages.begin(), m_languages.end(), [&](const Loaded& loaded) {
        return loaded.language.id == languageId;
    });
    // An identifier no loaded file has falls back to English rather than leaving a selection that
    // matches nothing.
    m_selectedId = known ? languageId : kEnglishLanguageId;
}

// A linear search over the loaded languages; null means English, either chosen or fallen back to.
const LanguageFile* LanguageTexts::Selected() const {
    for (const auto& loaded : m_languages) {
        if (loaded.language.id == m_selectedId)
            return &loaded.texts;
    }
    return nullptr;
}

// Event texts come from the file's eventTexts map; the parser stores "C_01".."C_21" there, not
// among the other constants.
std::string LanguageTexts::Text(int eventId) const {
    if (const LanguageFile* selected = Selected()) {
        auto text = selected->eventTexts.find(eventId);
        if (text != selected->eventTexts.end())
            return text->second;
    }
    return std::string(EnglishEventText(eventId));
}

std::string LanguageTexts::Constant(std::string_view name) const {
    // Event constants go through Text so that they are looked up by number in eventTexts; "c_05"
    // and "C_05" give the same text.
    if (auto eventId = EventOfConstant(name))
        return Text(*eventId);
    if (const LanguageFile* selected = Selected()) {
        // The constants map compares names without case, so the lookup ignores case too.
        auto text = selected->constants.find(name);
        if (text != selected->constants.end())
            return text->second;
    }
    return std::string(EnglishConstant(name));
}

std::optional<std::string> LanguageTexts::ControlText(std::string_view control,
                                                      std::string_view property) const {
    const LanguageFile* selected = Selected();
    if (!selected)
        return std::nullopt;
    // The key is rebuilt as "control.property", the same form the parser stores; the map's ILess
    // makes the match case-insensitive.
    auto text = selected->controlTexts.find(std::string(control) + "." + std::string(property));
    if (text == selected->controlTexts.end())
        return std::nullopt;
    return text->second;
}

}  // namespace qv
