/*
 * Tests ParseLanguageFile, which reads a language file's text into a LanguageFileParse. The result
 * holds the [Language] ID and Name, event texts numbered from C_nn keys, other C_ constants,
 * CONTROL.PROPERTY texts, a problem list and a usable flag. The second argument appears only in
 * problem messages. A problem reads "name:line: message" for a bad line or "name: message" for the
 * whole file, and whole-file problems come after the line ones. Bad lines are skipped and the rest
 * still used, but without a valid ID and a Name in [Language] the result is not usable.
 */
#include "shared/language_file.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Problems = std::vector<std::string>;

TEST(ParseLanguageFile, ReadsAGoodFile) {
    // Covers the lenient parts: bytes ahead of the first comment, CRLF line ends, blank lines,
    // comments starting with ';' or '#', spaces around keys and values, lower-case section and key
    // names, and a value that itself holds '=', since a line is split at its first '=' only.
    LanguageFileParse parse = ParseLanguageFile(
        "\xEF\xBB\xBF; German texts\r\n"
        "[Language]\r\n"
        "ID = 1031\r\n"
        "Name=Deutsch\r\n"
        "Author=someone\r\n"
        "\r\n"
        "[constants]\r\n"
        "  # another comment\r\n"
        "C_01=Dienst gestartet  \r\n"
        "c_19 = USV in Ordnung\r\n"
        "C_10=Netzausfall = sofort\r\n"
        "C_22=not an event\r\n"
        "Other=ignored\r\n"
        "[TfmMainQVM]\r\n"
        "btSave1.Caption=Speichern\r\n"
        "C_02=not in [Constants]",
        "de.lng");
    EXPECT_TRUE(parse.usable);
    EXPECT_EQ(parse.problems, Problems{});
    EXPECT_EQ(parse.file.id, 1031);
    EXPECT_EQ(parse.file.name, "Deutsch");
    // Only C_nn keys under [Constants] become event texts; Other, C_22 and the C_02 under another
    // section are left out, and neither they nor the unknown [TfmMainQVM] section count as
    // problems. The map is ordered by number, so 10 comes before 19.
    EXPECT_EQ(parse.file.eventTexts,
              (std::map<int, std::string>{
                  {1, "Dienst gestartet"}, {10, "Netzausfall = sofort"}, {19, "USV in Ordnung"}}));
}

TEST(ParseLanguageFile, EmptyConstantsCountAsMissing) {
    // A value that is empty or only spaces is trimmed to nothing and dropped as if the key were
    // absent, with no problem reported.
    LanguageFileParse parse =
        ParseLanguageFile("[Language]\nID=1049\nName=X\n[Constants]\nC_01=\nC_02=  \nC_03=y", "x");
    EXPECT_EQ(parse.file.eventTexts, (std::map<int, std::string>{{3, "y"}}));
}

TEST(ParseLanguageFile, ReportsMalformedLinesWithTheirNumbers) {
    // The trailing numbers are the line numbers, counted from 1, that the expected messages must
    // carry.
    LanguageFileParse parse = ParseLanguageFile(
        "Name=before any section\n"  // 1
        "[Language\n"                // 2
        "[Language]\n"               // 3
        "ID=1049\n"                  // 4
        "Name=Russian\n"             // 5
        "just words\n"               // 6
        "=no name\n"                 // 7
        "ID=1050\n"                  // 8
        "Name=Other\n"               // 9
        "[Constants]\n"              // 10
        "C_05=first\n"               // 11
        "C_05=second\n",             // 12
        "ru.lng");
    // For a repeated key the message names the later line, and the earlier value stays: ID 1049,
    // Name Russian and C_05=first are what the checks below find.
    EXPECT_EQ(parse.problems, (Problems{
                                  "ru.lng:1: \"Name\" stands before any [Section]",
                                  "ru.lng:2: a section name lacks its \"]\"",
                                  "ru.lng:6: not a [Section], NAME=VALUE or comment line",
                                  "ru.lng:7: a value without a name",
                                  "ru.lng:8: ID given twice; the first is kept",
                                  "ru.lng:9: Name given twice; the first is kept",
                                  "ru.lng:12: C_05 given twice; the first is kept",
                              }));
    EXPECT_TRUE(parse.usable);  // the bad lines are skipped, the rest is used
    EXPECT_EQ(parse.file.id, 1049);
    EXPECT_EQ(parse.file.name, "Russian");
    EXPECT_EQ(parse.file.eventTexts.at(5), "first");
}

TEST(ParseLanguageFile, AFileWithoutIdOrNameIsNotUsable) {
    struct Case {
        const char* text;
        Problems problems;
    } cases[] = {
        {"[Language]\nName=X\n", {"f: no valid ID in [Language]"}},
        {"[Language]\nID=1049\n", {"f: no Name in [Language]"}},
        {"[Language]\nID=abc\nName=X\n",
         {"f:2: \"abc\" is not a language identifier (1..65535)", "f: no valid ID in [Language]"}},
        {"[Language]\nID=0\nName=X\n",
         {"f:2: \"0\" is not a language identifier (1..65535)", "f: no valid ID in [Language]"}},
        {"[Language]\nID=65536\nName=X\n",
         {"f:2: \"65536\" is not a language identifier (1..65535)",
          "f: no valid ID in [Language]"}},
        {"[Other]\nID=1049\nName=X\n",
         {"f: no valid ID in [Language]", "f: no Name in [Language]"}},
        {"", {"f: no valid ID in [Language]", "f: no Name in [Language]"}},
    };
    for (const auto& c : cases) {
        LanguageFileParse parse = ParseLanguageFile(c.text, "f");
        EXPECT_FALSE(parse.usable) << c.text;
        EXPECT_EQ(parse.problems, c.problems) << c.text;
    }
    // 65535, the top of the accepted range, is usable, which bounds the range against the 65536
    // case above.
    EXPECT_TRUE(ParseLanguageFile("[Language]\nID=65535\nName=X", "f").usable);
}

TEST(ParseLanguageFile, KeepsTheManagersConstantsAndControlTexts) {
    // Besides numbered event texts, [Constants] keeps other C_ keys with at least one character
    // after the prefix; C_ alone, keys without the prefix and empty values are dropped without a
    // problem. [Controls] keeps each CONTROL.PROPERTY key with its value trimmed and split at the
    // first '='.
    LanguageFileParse parse = ParseLanguageFile(
        "[Language]\nID=1049\nName=Russian\n"
        "[Constants]\n"
        "C_01=event one\n"
        "C_Minimize=still running\n"
        "C_Not_Yet_Known=kept for a later manager\n"
        "C_=no name after the prefix\n"
        "Other=not a constant\n"
        "C_Shutdown=\n"  // empty: the English text stays
        "[Controls]\n"
        "btSave1.Caption=Save it\n"
        "tsEvents.Caption = Events = all of them \n"
        "chSaveEvents.Hint=Keep a history\n"
        "cbShutdownMode.Items.Text=Power off\n"
        "_x9.Caption=underscores and digits\n"
        "lbEmpty.Caption=\n",
        "ru.lng");
    EXPECT_EQ(parse.problems, Problems{});
    EXPECT_EQ(parse.file.eventTexts, (std::map<int, std::string>{{1, "event one"}}));
    using Texts = std::map<std::string, std::string, ILess>;
    EXPECT_EQ(parse.file.constants, (Texts{{"C_Minimize", "still running"},
                                           {"C_Not_Yet_Known", "kept for a later manager"}}));
    EXPECT_EQ(parse.file.controlTexts, (Texts{
                                           {"btSave1.Caption", "Save it"},
                                           {"tsEvents.Caption", "Events = all of them"},
                                           {"chSaveEvents.Hint", "Keep a history"},
                                           {"cbShutdownMode.Items.Text", "Power off"},
                                           {"_x9.Caption", "underscores and digits"},
                                       }));
}

TEST(ParseLanguageFile, ReportsMalformedControlKeys) {
    // Keys refused for their shape: no dot, an empty part before, between or after the dots, a
    // space or hyphen, a part that starts with a digit, and a byte outside ASCII.
    const char* badKeys[] = {
        "btSave1",     ".Caption",     "btSave1.",    "bt..Caption", "bt Save.Caption",
        "1bt.Caption", "bt-1.Caption", "bt.Caption.", "bt.Cap tion", "\xD0\x9A.Caption",
    };
    std::string text = "[Controls]\n";
    Problems expected;
    int lineNumber = 1;
    for (const char* key : badKeys) {
        text += std::string(key) + "=text\n";
        expected.push_back("f:" + std::to_string(++lineNumber) + ": \"" + key +
                           "\" is not a CONTROL.PROPERTY name");
    }
    text += "good.Caption=kept\n";
    LanguageFileParse parse = ParseLanguageFile(text, "f");
    // With no [Language] section, both whole-file problems follow all the line problems.
    expected.insert(expected.end(), {"f: no valid ID in [Language]", "f: no Name in [Language]"});
    EXPECT_EQ(parse.problems, expected);
    // Of all the keys, only the well-formed last one is kept.
    EXPECT_EQ(parse.file.controlTexts,
              (std::map<std::string, std::string, ILess>{{"good.Caption", "kept"}}));
}

TEST(ParseLanguageFile, NamesMatchWithoutRegardToCase) {
    // Section names, keys and the C_ prefix all match in any case: id and NAME fill the [Language]
    // fields, and c_05 becomes event 5.
    LanguageFileParse parse = ParseLanguageFile(
        "[LANGUAGE]\nid=1049\nNAME=Russian\n"  // 1-3
        "[constants]\n"                        // 4
        "c_minimize=first\n"                   // 5
        "C_MINIMIZE=second\n"                  // 6
        "c_05=event five\n"                    // 7
        "[CONTROLS]\n"                         // 8
        "BTSAVE1.CAPTION=first\n"              // 9
        "btSave1.Caption=second\n"             // 10
        "btSave1.Hint=\n"                      // 11: empty, as if missing
        "btsave1.hint=filled\n",               // 12
        "f");
    EXPECT_EQ(parse.problems, (Problems{
                                  "f:6: C_MINIMIZE given twice; the first is kept",
                                  "f:10: btSave1.Caption given twice; the first is kept",
                              }));
    EXPECT_TRUE(parse.usable);
    EXPECT_EQ(parse.file.eventTexts.at(5), "event five");
    // A lookup in any case finds the value from the first line.
    EXPECT_EQ(parse.file.constants.at("C_Minimize"), "first");
    EXPECT_EQ(parse.file.controlTexts.at("btSave1.Caption"), "first");
    EXPECT_EQ(parse.file.controlTexts.at("BtSave1.HINT"), "filled");
}

}  // namespace
}  // namespace qv
