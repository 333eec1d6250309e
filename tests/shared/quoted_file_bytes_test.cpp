// Error texts that quote bytes of a file show its control bytes escaped: a zero byte must not
// cut the text short where it is read through what() or a C string, and a line break must not
// start a forged line in a log.

#include "shared/events_collection.h"
#include "shared/language_file.h"
#include "shared/settings_document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

using namespace std::string_literals;

// The first error each reader reports for a file, "" when there is none.
std::string EventsError(std::string_view text) {
    TEventsCollection events;
    try {
        events.LoadFromText(text);
    } catch (const XmlProcessingError& error) {
        return error.what();
    }
    return {};
}

std::string SettingsError(std::string_view text) {
    std::vector<std::string> problems;
    SettingsDocument::Parse(text, problems);
    return problems.empty() ? std::string() : problems.front();
}

std::string LanguageError(std::string_view text) {
    auto parse = ParseLanguageFile(text, "Test.lng");
    return parse.problems.empty() ? std::string() : parse.problems.front();
}

std::string Events(const std::string& item) {
    return "<?xml version = \"1.0\"?><Events-list><Events>" + item + "</Events></Events-list>";
}

const std::string kSettingsStart =
    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n";

TEST(QuotedFileBytes, ControlBytesAreEscapedInErrorTexts) {
    struct Case {
        const char* name;
        std::string (*errorOf)(std::string_view);
        std::string input;
        std::string expected;
    } cases[] = {
        // A character escape can put a zero byte anywhere in a value.
        {"integer with an escaped zero byte", EventsError, Events("<EventID>1&#x00;2</EventID>"),
         "('1\\x002' is not a valid integer value)Error Processing XML - EventID"},
        {"integer with a raw line break and tab", EventsError, Events("<Delay1>1\r\n2\t3</Delay1>"),
         "('1\\r\\n2\\t3' is not a valid integer value)Error Processing XML - Delay1"},
        {"boolean with escaped control bytes", EventsError,
         Events("<Enable1>T&#x1F;r&#x7F;ue</Enable1>"),
         "('T\\x1Fr\\x7Fue' is not a valid boolean value)Error Processing XML - Enable1"},
        {"bytes above 127 stay as they are", EventsError, Events("<EventID>1\xE9</EventID>"),
         "('1\xE9' is not a valid integer value)Error Processing XML - EventID"},
        // The broken escape's digits are bytes that the escape after it made.
        {"broken escape followed by an escaped byte", EventsError,
         Events("<Message1>&#x&#x01;Z</Message1>"),
         "('&#x\\x01Z' is not a valid character escape)Error Processing XML - Message1"},
        {"unknown settings key", SettingsError, "REGEDIT4\n[Other\0Key\x1B]\n"s,
         "line 2: unknown key Other\\x00Key\\x1B"},
        {"unknown escape of a zero byte", SettingsError,
         kSettingsStart + "\"Port\"=\"COM1\\\0\"\n"s, "line 4: unknown escape \\\\x00"},
        {"language value before any section", LanguageError, "A\0B=1\n"s,
         "Test.lng:1: \"A\\x00B\" stands before any [Section]"},
        {"language identifier", LanguageError, "[Language]\nID=10\x01\x33\nName=X\n"s,
         "Test.lng:2: \"10\\x013\" is not a language identifier (1..65535)"},
        {"language control key", LanguageError, "[Controls]\nbt\0.Caption=x\n"s,
         "Test.lng:2: \"bt\\x00.Caption\" is not a CONTROL.PROPERTY name"},
        {"repeated language constant", LanguageError, "[Constants]\nC_\x1Bx=a\nC_\x1Bx=b\n"s,
         "Test.lng:3: C_\\x1Bx given twice; the first is kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.errorOf(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace qv
