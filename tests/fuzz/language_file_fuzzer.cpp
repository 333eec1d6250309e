// "*.lng" files as anyone who can write the program directory may leave them.
//
// Input: the file's bytes.

#include "fuzz/fuzz_check.h"
#include "shared/language_file.h"

#include <string>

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
    for (const std::string& problem : parse.problems)
        QV_FUZZ_CHECK(problem.starts_with("Fuzz.lng:"));
    return 0;
}
