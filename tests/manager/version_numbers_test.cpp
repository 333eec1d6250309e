// Version texts read as numbers, and the newest version read from the update server's file.
#include "manager/version_numbers.h"
#include "manager/version_file.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Leading and trailing whitespace is dropped and missing trailing numbers count as 0. Each number
// may go up to 4294967295. Empty parts, a fifth part, signs, inner spaces, letters and a larger
// number make the text unreadable.
TEST(VersionNumbers, TextsWithOneToFourNumbersAreRead) {
    struct Case {
        const char* text;
        std::optional<VersionNumbers> numbers;
    } cases[] = {
        {"2.1.0.17", VersionNumbers{2, 1, 0, 17}},
        {" 2.0.0.10\r\n", VersionNumbers{2, 0, 0, 10}},
        {"3", VersionNumbers{3, 0, 0, 0}},
        {"1.4", VersionNumbers{1, 4, 0, 0}},
        {"0.0.0.0", VersionNumbers{0, 0, 0, 0}},
        {"4294967295.0.0.1", VersionNumbers{4294967295u, 0, 0, 1}},
        {"", std::nullopt},
        {"2.1.0.17.1", std::nullopt},
        {"2.1.", std::nullopt},
        {".2.1", std::nullopt},
        {"2..1", std::nullopt},
        {"2.-1", std::nullopt},
        {"2.+1", std::nullopt},
        {"2. 1", std::nullopt},
        {"2.1a", std::nullopt},
        {"v2.1", std::nullopt},
        {"4294967296", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersion(c.text), c.numbers) << '"' << c.text << '"';
}

TEST(VersionNumbers, NumbersCompareAsNumbersNotAsTexts) {
    EXPECT_LT(*ParseVersion("2.0.0.9"), *ParseVersion("2.0.0.10"));
    EXPECT_LT(*ParseVersion("2.0.0.1"), *ParseVersion("2.0.0.10"));
    EXPECT_LT(*ParseVersion("1.9.9.9"), *ParseVersion("2"));
    EXPECT_EQ(*ParseVersion("2.1"), *ParseVersion("2.1.0.0"));
}

// Section and key names match in any case, and spaces around names and values are dropped. The key
// counts only inside the SETTINGS section, after its header. The key name must match exactly,
// lines starting with ";" are skipped, and a header without "]" opens no section.
TEST(VersionFile, TheNewestVersionIsTheSettingsSectionsKey) {
    struct Case {
        const char* file;
        std::optional<std::string> version;
    } cases[] = {
        {"[SETTINGS]\r\nQVManager=2.1.0.17\r\n", "2.1.0.17"},
        {"[settings]\nqvmanager = 2.1.0.17 \n", "2.1.0.17"},
        {"; newest\n[Other]\nQVManager=9.9\n[ SETTINGS ]\nName=x\nQVManager=1.2", "1.2"},
        {"[Other]\nQVManager=9.9\n", std::nullopt},
        {"QVManager=9.9\n[SETTINGS]\n", std::nullopt},
        {"[SETTINGS]\nQVManagerOld=9.9\n;QVManager=9.9\n", std::nullopt},
        {"[SETTINGS\nQVManager=9.9\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewestVersionIn(c.file), c.version) << c.file;
}

}  // namespace
}  // namespace qv
