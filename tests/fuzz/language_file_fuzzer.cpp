// "*.lng" files as anyone who can write the program directory may leave them.
//
// Input: the file's bytes.

#include "fuzz/fuzz_check.h"
#include "shared/control_translation.h"
#include "shared/event_texts.h"
#include "shared/language_file.h"

#include <string>

// Parses the input as a language file and checks what it keeps: it is usable exactly when it has a
// nonzero id and a name, its texts are trimmed single lines, and every problem begins with the
// file name given to the parser. The return value of IsTranslatable is discarded, so each kept
// control key is only run through it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    LanguageFileParse parse = ParseLanguageFile(fuzz::AsText(data, size), "Fuzz.lng");
    const LanguageFile& file = parse.file;
    QV_FUZZ_CHECK(parse.usable == (file.id != 0 && !file.name.empty()));
    QV_FUZZ_CHECK(file.id == 0 || (file.id >= 1 && file.id <= 65535));
    QV_FUZZ_CHECK(fuzz::IsTrimmed(file.name) && file.name.find('\n') == std::string::npos);
    for (const auto& [eventId, text] : file.eventTexts) {
        QV_FUZZ_CHECK(eventId >= 1 && eventId <= 21);
        QV_FUZZ_CHECK(!text.empty() && fuzz::IsTrimmed(text));
        QV_FUZZ_CHECK(text.find('\n') == std::string::npos);
    }
    // Texts kept are whole values of one line, never empty (an empty one counts as missing).
    auto isValue = [](const std::string& text) {
        return !text.empty() && fuzz::IsTrimmed(text) && text.find('\n') == std::string::npos;
    };
    for (const auto& [name, text] : file.constants) {
        // The size above 2 demands at least one character after "C_", so "C_" alone fails while
        // "C_X" passes.
        QV_FUZZ_CHECK(name.size() > 2 && IStartsWith(name, "C_") && !EventOfConstant(name));
        QV_FUZZ_CHECK(fuzz::IsTrimmed(name) && name.find('=') == std::string::npos);
        QV_FUZZ_CHECK(isValue(text));
    }
    for (const auto& [key, text] : file.controlTexts) {
        size_t dot = key.find('.');
        // The first dot must have a character on each side: "a.b" passes, while ".b" and "a."
        // fail.
        QV_FUZZ_CHECK(dot != std::string::npos && dot > 0 && dot + 1 < key.size());
        QV_FUZZ_CHECK(key.find_first_of(" =\t\r\n") == std::string::npos);
        QV_FUZZ_CHECK(isValue(text));
        (void)IsTranslatable(key.substr(0, dot), key.substr(dot + 1));
    }
    for (const std::string& problem : parse.problems)
        QV_FUZZ_CHECK(problem.starts_with("Fuzz.lng:"));
    return 0;
}
