#pragma once

#include "shared/language_file.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr int kFirstEventId = 1;
inline constexpr int kLastEventId = 21;
// The Windows identifier of US English, the built-in language, and its name in the menu.
inline constexpr int kEnglishLanguageId = 1033;
inline constexpr std::string_view kEnglishLanguageName = "English";

// One event of the catalogue: its number, its language constant and its built-in English text.
struct EventCatalogueEntry {
    int id;
    std::string_view constant;
    std::string_view text;
};

// The events 1..21 in number order.
std::span<const EventCatalogueEntry> EventCatalogue();

// The built-in English text of an event; empty for a number outside the catalogue.
std::string_view EnglishEventText(int eventId);

// The language constant of an event: "C_" and the number in two digits ("C_05").
std::string EventConstantName(int eventId);

// The event a constant names ("C_01".."C_21", any case), or nothing.
std::optional<int> EventOfConstant(std::string_view constant);

// The texts in the chosen language: the "*.lng" files of a directory, with English built in.
// A language file may lack texts; those stay English (or, for controls, the built-in caption).
class LanguageTexts {
  public:
    struct Language {
        int id = 0;
        std::string name;
        std::string path;  // empty for the built-in English
    };

    // Reads every "*.lng" file (any case of the extension) in `directory`, in name order, and
    // replaces the known languages by those found. Returns the problems met, each naming its
    // file (and line): unreadable or malformed files are skipped, as are files for English
    // (built in) and files repeating the identifier of an earlier file.
    std::vector<std::string> Scan(const std::string& directory);
    // The same over several directories, in file name order; a file of an earlier directory
    // hides one of the same name in a later one (a home's own file over the installed one).
    std::vector<std::string> Scan(const std::vector<std::string>& directories);

    // The languages found by the last Scan, in file name order.
    std::vector<Language> Languages() const;
    // The entries of the manager's language menu: the built-in English, then Languages().
    std::vector<Language> MenuLanguages() const;

    // Chooses the language of the texts; English for 1033 or an identifier no file has.
    void Select(int languageId);
    int SelectedId() const { return m_selectedId; }

    // The event's text in the chosen language, or its English text where the language file
    // lacks the constant; empty for a number outside the catalogue.
    std::string Text(int eventId) const;

    // A constant by name (any case), an event's or the manager's: the chosen language's text,
    // else the built-in English; empty for a name neither has.
    std::string Constant(std::string_view name) const;

    // The chosen language's text for a control's property (names in any case); nothing when the
    // language has none, so that the control keeps its built-in text.
    std::optional<std::string> ControlText(std::string_view control,
                                           std::string_view property) const;

  private:
    struct Loaded {
        Language language;
        LanguageFile texts;
    };
    // The chosen language's texts; nothing for English.
    const LanguageFile* Selected() const;

    std::vector<Loaded> m_languages;
    int m_selectedId = kEnglishLanguageId;
};

}  // namespace qv
