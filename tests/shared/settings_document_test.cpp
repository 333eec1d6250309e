/*
 * Tests SettingsDocument, an ordered list of named string and dword values read from and written
 * to REGEDIT4 text under one settings key. Parse adds "line N: reason" messages to the caller's
 * problems vector and keeps every line it could read. Serialize writes LF endings, lowercase
 * eight-digit dwords and the key header in a fixed spelling. Names match without regard to case,
 * but the first spelling and position are kept, and comment lines keep their place among the
 * values.
 */
#include "shared/settings_document.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Type = SettingValue::Type;

// In the file, backslashes and quotes inside strings are escaped with a backslash, and the C++
// literal doubles them again, so the path value reads back with single backslashes.
const char kSample[] =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
    "\"Port\"=\"COM1\"\n"
    "\"Interval\"=dword:00000001\n"
    "\"Programm Path\"=\"C:\\\\Program Files\\\\Quorvane\\\\\"\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\n"
    "\"Negative\"=dword:fffffff6\n"
    "\"Empty\"=\"\"\n";

// Iteration yields entries in stored order, which after Parse is file order.
std::vector<std::string> NamesOf(const SettingsDocument& document) {
    std::vector<std::string> names;
    for (const auto& entry : document)
        names.push_back(entry.name);
    return names;
}

TEST(SettingsDocument, ParsesTypedValuesInFileOrder) {
    std::vector<std::string> problems;
    auto document = SettingsDocument::Parse(kSample, problems);
    // gtest evaluates problems.front() only when the expectation fails, that is, when problems is
    // not empty.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(NamesOf(document), (std::vector<std::string>{"Port", "Interval", "Programm Path",
                                                           "Quote", "Negative", "Empty"}));
    ASSERT_NE(document.Find("Port"), nullptr);
    EXPECT_EQ(document.Find("Port")->type, Type::String);
    EXPECT_EQ(document.Find("Port")->text, "COM1");
    EXPECT_EQ(document.Find("Interval")->type, Type::Dword);
    EXPECT_EQ(document.Find("Interval")->number, 1);
    EXPECT_EQ(document.Find("Programm Path")->text, "C:\\Program Files\\Quorvane\\");
    EXPECT_EQ(document.Find("Quote")->text, "say \"hi\"");
    // The eight digits are a signed 32-bit pattern: 0xfffffff6 is 4294967286, and subtracting 2^32
    // gives -10.
    EXPECT_EQ(document.Find("Negative")->number, -10);
    EXPECT_EQ(document.Find("Empty")->text, "");
    EXPECT_EQ(document.Find("Missing"), nullptr);
}

TEST(SettingsDocument, SerializeGivesBackTheSameText) {
    std::vector<std::string> problems;
    // The sample is already in canonical form, so writing the parsed document must give identical
    // text.
    EXPECT_EQ(SettingsDocument::Parse(kSample, problems).Serialize(), kSample);
}

TEST(SettingsDocument, AcceptsCrLfAndCommentsAndWritesLf) {
    std::vector<std::string> problems;
    // A lowercase key header, CRLF endings, blanks around a line and an uppercase DWORD are all
    // accepted.
    auto document = SettingsDocument::Parse(
        "REGEDIT4\r\n\r\n; written by "
        "hand\r\n[hkey_local_machine\\software\\quorvane\\settings]\r\n"
        "\"Port\"=\"COM2\"\r\n  \"Interval\"=DWORD:0000000A  \r\n",
        problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(document.Find("Port")->text, "COM2");
    EXPECT_EQ(document.Find("Interval")->number, 10);
    // The comment that stood before the key header comes out after it, and 0000000A is written as
    // 0000000a.
    EXPECT_EQ(document.Serialize(),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
              "; written by hand\n\"Port\"=\"COM2\"\n\"Interval\"=dword:0000000a\n");
}

TEST(SettingsDocument, CommentsStayWithTheValuesTheyStandBeforeThroughChanges) {
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n";
    std::vector<std::string> problems;
    auto document = SettingsDocument::Parse("REGEDIT4\n\n" + key +
                                                "; the UPS\n\"Port\"=\"COM2\"\n"
                                                "; poll slowly\n\"Interval\"=dword:00000005\n"
                                                "; end\n",
                                            problems);
    ASSERT_TRUE(problems.empty());
    // New names are appended after the last line, so the trailing "; end" comment stays before the
    // added value.
    document.SetString("Programm Path", "/p/");  // what the service adds
    document.SetDword("Interval", 2);
    EXPECT_EQ(document.Serialize(), "REGEDIT4\n\n" + key +
                                        "; the UPS\n\"Port\"=\"COM2\"\n"
                                        "; poll slowly\n\"Interval\"=dword:00000002\n"
                                        "; end\n\"Programm Path\"=\"/p/\"\n");
    // Deleting a value keeps the comment that stood before it, so "; the UPS" now sits directly
    // before "; poll slowly".
    document.Delete("Port");
    EXPECT_EQ(document.Serialize(), "REGEDIT4\n\n" + key +
                                        "; the UPS\n; poll slowly\n\"Interval\"=dword:00000002\n"
                                        "; end\n\"Programm Path\"=\"/p/\"\n");
}

TEST(SettingsDocument, EveryByteOfNamesAndTextsSurvivesARoundTrip) {
    // Each string serves as a value and, after "text ", as a name. The set covers escapes, control
    // characters, bytes above 0x7f, an embedded NUL (hence the explicit length of 8), surrounding
    // blanks and the empty string.
    const std::string awkward[] = {
        "back\\slash",
        "quo\"te",
        "line\nfeed",
        "carriage\rreturn",
        "\\\"\\n",
        "high \xe4\xff bytes",
        std::string("nul\0byte", 8),
        "  blanks  ",
        "",
    };
    SettingsDocument document;
    for (size_t i = 0; i < std::size(awkward); ++i) {
        document.SetString("text " + awkward[i], awkward[i]);
    }
    std::vector<std::string> problems;
    auto again = SettingsDocument::Parse(document.Serialize(), problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(again.Size(), std::size(awkward));
    for (const auto& text : awkward) {
        const SettingValue* value = again.Find("text " + text);
        ASSERT_NE(value, nullptr) << text;
        EXPECT_EQ(value->text, text);
    }
}

TEST(SettingsDocument, DwordsKeepTheirSignedValueAsEightHexDigits) {
    struct Case {
        std::int32_t number;
        const char* written;
    } cases[] = {
        {0, "dword:00000000"},  {1, "dword:00000001"},         {9706, "dword:000025ea"},
        {-1, "dword:ffffffff"}, {INT32_MIN, "dword:80000000"}, {INT32_MAX, "dword:7fffffff"},
    };
    for (const auto& c : cases) {
        SettingsDocument document;
        document.SetDword("N", c.number);
        std::string text = document.Serialize();
        EXPECT_NE(text.find(std::string("\"N\"=") + c.written + "\n"), std::string::npos) << text;
        std::vector<std::string> problems;
        EXPECT_EQ(SettingsDocument::Parse(text, problems).Find("N")->number, c.number);
    }
}

TEST(SettingsDocument, ShorterDwordDigitsAreRead) {
    std::vector<std::string> problems;
    auto document = SettingsDocument::Parse(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n\"N\"=dword:1f\n", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(document.Find("N")->number, 31);
}

// Each bad line gives one problem with its number and reason; the good lines around it are kept.
TEST(SettingsDocument, BadLinesAreReportedAndTheOtherValuesKept) {
    // In "\"Bad=\"x\"" the quoted name closes after Bad=, so x stands where = is needed. Nine hex
    // digits are rejected for their length alone.
    struct Case {
        const char* line;
        const char* problem;
    } cases[] = {
        {"\"Bad\"=\"no end", "line 5: missing closing quote"},
        {"\"Bad=\"x\"", "line 5: missing \"=\" after the name"},
        {"\"Bad", "line 5: missing closing quote"},
        {"\"Bad\"=dword:12x4", "line 5: bad dword digits"},
        {"\"Bad\"=dword:", "line 5: bad dword digits"},
        {"\"Bad\"=dword:-0000001", "line 5: bad dword digits"},
        {"\"Bad\"=dword:123456789", "line 5: dword value longer than 8 digits"},
        {"\"Bad\"=\"x\" trailing", "line 5: text after the closing quote"},
        {"\"Bad\"=\"a\\tb\"", "line 5: unknown escape \\t"},
        {"\"Bad\"=hex:01,02", "line 5: unsupported value type"},
        {"\"Bad\"=-", "line 5: unsupported value type"},
        {"\"Bad\"=42", "line 5: unreadable value"},
        {"garbage here", "line 5: unreadable line"},
        {"@=\"default\"", "line 5: unreadable line"},
        {"[HKEY_LOCAL_MACHINE\\Software\\Quorvane", "line 5: missing closing bracket"},
    };
    for (const auto& c : cases) {
        std::string text = std::string(
                               "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
                               "\"Before\"=\"1\"\n") +
                           c.line + "\n";
        // After a broken section header the values no longer belong to the key.
        bool keyLost = std::string(c.line).front() == '[';
        // An "After" line behind a broken header would be reported as outside the settings key,
        // which would add a second problem.
        text += keyLost ? "" : "\"After\"=dword:00000002\n";
        std::vector<std::string> problems;
        auto document = SettingsDocument::Parse(text, problems);
        EXPECT_EQ(problems, std::vector<std::string>{c.problem}) << c.line;
        ASSERT_NE(document.Find("Before"), nullptr) << c.line;
        EXPECT_EQ(document.Find("Before")->text, "1");
        EXPECT_EQ(document.Find("Bad"), nullptr) << c.line;
        if (!keyLost) {
            ASSERT_NE(document.Find("After"), nullptr) << c.line;
            EXPECT_EQ(document.Find("After")->number, 2);
        }
    }
}

TEST(SettingsDocument, ValuesOutsideTheSettingsKeyAreReported) {
    std::vector<std::string> problems;
    auto document = SettingsDocument::Parse(
        "REGEDIT4\n"
        "\"Early\"=\"x\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
        "\"Foreign\"=\"y\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
        "\"Port\"=\"COM3\"\n",
        problems);
    // Parsing goes on after each problem. The early value, the foreign key header and the value
    // under that key each give one message, and only the value under the settings key is kept.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "line 2: value outside the settings key",
                            "line 3: unknown key HKEY_LOCAL_MACHINE\\Software\\Other",
                            "line 4: value outside the settings key",
                        }));
    EXPECT_EQ(NamesOf(document), std::vector<std::string>{"Port"});
}

TEST(SettingsDocument, MissingHeaderIsReportedOnLineOne) {
    std::vector<std::string> problems;
    auto document = SettingsDocument::Parse(
        "[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n\"Port\"=\"USB\"\n", problems);
    // The missing header is reported, but the values after it are still read.
    EXPECT_EQ(problems, std::vector<std::string>{"line 1: missing REGEDIT4 header"});
    EXPECT_EQ(document.Find("Port")->text, "USB");
    problems.clear();
    // Empty input also lacks a header, yet it gives no problem.
    SettingsDocument::Parse("", problems);
    EXPECT_TRUE(problems.empty()) << "an empty file is an empty key";
}

TEST(SettingsDocument, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    SettingsDocument document;
    document.SetString("Port", "COM1");
    document.SetDword("Interval", 1);
    // Setting an existing name in another case replaces the value but keeps the first spelling and
    // position.
    document.SetString("PORT", "USB");
    EXPECT_EQ(NamesOf(document), (std::vector<std::string>{"Port", "Interval"}));
    EXPECT_EQ(document.Find("port")->text, "USB");
    // Setting a string on a dword name changes that value's type in place.
    document.SetString("iNTERVAL", "now a text");
    EXPECT_EQ(document.Find("Interval")->type, Type::String);
    EXPECT_EQ(NamesOf(document), (std::vector<std::string>{"Port", "Interval"}));
    // Delete returns true only when it removed a value; the second call finds nothing.
    EXPECT_TRUE(document.Delete("pOrT"));
    EXPECT_FALSE(document.Delete("Port"));
    EXPECT_EQ(NamesOf(document), std::vector<std::string>{"Interval"});
}

TEST(SettingsDocument, LaterDuplicateReplacesTheEarlierValue) {
    std::vector<std::string> problems;
    auto document = SettingsDocument::Parse(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
        "\"Port\"=\"COM1\"\n\"Debug\"=dword:00000000\n\"port\"=\"COM4\"\n",
        problems);
    EXPECT_TRUE(problems.empty());
    // A later duplicate in the file is not a problem; it replaces the value and keeps the first
    // spelling and slot.
    EXPECT_EQ(NamesOf(document), (std::vector<std::string>{"Port", "Debug"}));
    EXPECT_EQ(document.Find("Port")->text, "COM4");
}

}  // namespace
}  // namespace qv
