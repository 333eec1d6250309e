// The settings file as a hand edit or a damaged disk may leave it. Whatever was read must
// survive a write and a read: the written text reads back without a problem into the same
// names, types and values in the same order, and writes again as the same text.
//
// Input: the file's bytes.

#include "fuzz/fuzz_check.h"
#include "shared/settings_document.h"
#include "shared/text.h"

#include <string>
#include <vector>

namespace qv::fuzz {
namespace {

bool SameValues(const SettingsDocument& a, const SettingsDocument& b) {
    if (a.Size() != b.Size())
        return false;
    auto other = b.begin();
    for (const NamedSetting& setting : a) {
        const NamedSetting& copy = *other++;
        if (setting.name != copy.name || setting.value.type != copy.value.type)
            return false;
        bool same = setting.value.type == SettingValue::Type::String
                        ? setting.value.text == copy.value.text
                        : setting.value.number == copy.value.number;
        if (!same)
            return false;
    }
    return true;
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::vector<std::string> problems;
    SettingsDocument document = SettingsDocument::Parse(fuzz::AsText(data, size), problems);
    for (const std::string& problem : problems)
        QV_FUZZ_CHECK(problem.starts_with("line "));
    // One value per name, found by its name in any case.
    for (const NamedSetting& setting : document) {
        QV_FUZZ_CHECK(document.Find(setting.name) == &setting.value);
        QV_FUZZ_CHECK(document.Find(ToUpperAscii(setting.name)) == &setting.value);
    }

    std::string written = document.Serialize();
    std::vector<std::string> rereadProblems;
    SettingsDocument reread = SettingsDocument::Parse(written, rereadProblems);
    QV_FUZZ_CHECK(rereadProblems.empty());
    QV_FUZZ_CHECK(fuzz::SameValues(document, reread));
    QV_FUZZ_CHECK(reread.Serialize() == written);
    return 0;
}
