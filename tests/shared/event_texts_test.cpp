/*
 * Checks the built-in English texts and the loading of language files. EventCatalogue lists events
 * 1 to 21 with C_NN constant names, ManagerConstants lists the manager's own named texts, and
 * EnglishConstant finds either kind in any case. LanguageTexts scans one or more directories for
 * .lng files, reports each bad file as a problem line while keeping the rest, and answers Text,
 * Constant and ControlText for the selected language. Where the selected file lacks an entry it
 * falls back to the built-in English; the last tests load the shipped Russian file from the source
 * tree.
 */
#include "shared/event_texts.h"
#include "shared/control_translation.h"
#include "shared/language_constants.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qv {
namespace {

TEST(EventCatalogue, HoldsTheTwentyOneEventsWithTheirEnglishTexts) {
    const char* texts[] = {
        "Server Service Started",
        "Server Service Stopped",
        "Server Shutdown in 1 minute",
        "Shutdown Canceled",
        "Shutdown Active",
        "Diagnostic Test Starting",
        "Diagnostic Test Performed",
        "UPS communication Lost",
        "UPS communication Established",
        "Utility Fail(Immediate)",
        "Utility Restored",
        "UPS Mode is AVR",
        "UPS Mode is Normal",
        "UPS Type is Line-Interactive",
        "UPS Type is On-Line",
        "Battery Low",
        "Battery Normal",
        "UPS Failed",
        "UPS Ok ",
        "Server Shutdown by Scheduler",
        "Server Manual Shutdown ",
    };
    // The catalogue must be exactly as long as the expected list, so an added or lost event fails
    // before the per-id checks.
    ASSERT_EQ(EventCatalogue().size(), std::size(texts));
    for (int id = kFirstEventId; id <= kLastEventId; ++id) {
        // Entries are kept in id order, the entry for an id at index id - 1, which this index
        // relies on.
        const auto& entry = EventCatalogue()[static_cast<size_t>(id - 1)];
        EXPECT_EQ(entry.id, id);
        EXPECT_EQ(entry.constant, EventConstantName(id));
        // Trailing blanks, as in "UPS Ok ", belong to the texts and must be kept.
        EXPECT_EQ(entry.text, texts[id - 1]);
        EXPECT_EQ(EnglishEventText(id), texts[id - 1]);
        EXPECT_EQ(EventOfConstant(entry.constant), id);
    }
    // Ids outside 1 to 21 give an empty text rather than an error.
    EXPECT_EQ(EnglishEventText(0), "");
    EXPECT_EQ(EnglishEventText(22), "");
}

TEST(EventCatalogue, ConstantNamesHaveTwoDigits) {
    EXPECT_EQ(EventConstantName(1), "C_01");
    EXPECT_EQ(EventConstantName(21), "C_21");
    // Lookup by constant ignores case, but the number must be exactly two digits between 01 and
    // 21.
    EXPECT_EQ(EventOfConstant("c_07"), 7);
    for (const char* other : {"C_1", "C_00", "C_22", "C_010", "X_01", ""}) {
        EXPECT_FALSE(EventOfConstant(other).has_value()) << other;
    }
}

TEST(ManagerConstants, HoldTheManagersTextsInEnglish) {
    const std::pair<const char*, const char*> expected[] = {
        {"C_Advanced_Interface", "Quorvane Manager (Advanced Interface)"},
        {"C_Novice_Interface", "Quorvane Manager (Simple Interface)"},
        {"C_CloseProgram", "Are you sure,  to exit from program"},
        {"C_Minimize", "Quorvane Manager is still running"},
        {"C_Shutdown", "Windows Shutdown after (sec):"},
        {"C_Confirm_Delete_SCH", "Are you sure, to delete task"},
        {"C_LastVersion", "You have last version QV Manager"},
        {"C_LoadNewVersion", "Do you want to load the last version of the program?"},
        {"C_ErrorLoadVersion", "Error check version"},
        {"C_TestMessageSent", "Test message sent"},
        {"C_TestProgramDone", "Test program finished"},
        {"C_ProgramCannotRun", "Cannot run the command line:"},
        {"C_ProgramTimedOut", "The program was stopped at its time limit!"},
        {"C_ProgramStopped", "The program was stopped: the manager is closing!"},
    };
    // Each entry is compared by position, so the order of ManagerConstants is checked too.
    ASSERT_EQ(ManagerConstants().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(ManagerConstants()[i].name, expected[i].first);
        EXPECT_EQ(ManagerConstants()[i].english, expected[i].second);
        EXPECT_EQ(EnglishConstant(expected[i].first), expected[i].second);
        // Manager constants are found in any case, and EnglishConstant answers event constants
        // such as C_05 as well.
        EXPECT_EQ(EnglishConstant(ToUpperAscii(expected[i].first)), expected[i].second);
    }
    EXPECT_EQ(EnglishConstant("C_05"), "Shutdown Active");
    EXPECT_EQ(EnglishConstant("c_21"), "Server Manual Shutdown ");
    // An unknown name, an event number past 21, a bare prefix, an empty name and a name lacking
    // the C_ prefix all give an empty string.
    for (const char* unknown : {"C_Unknown", "C_22", "C_", "", "Minimize"})
        EXPECT_EQ(EnglishConstant(unknown), "") << unknown;
}

// Each test gets a fresh temporary directory and an empty LanguageTexts, so a scan sees only the
// files that test writes.
class LanguageTextsTest : public ::testing::Test {
  protected:
    void Write(const std::string& name, const std::string& text) {
        test::WriteFile(m_dir.File(name), text);
    }
    test::TempDir m_dir;
    LanguageTexts m_texts;
};

TEST_F(LanguageTextsTest, ScansSelectsAndFallsBackToEnglish) {
    Write("German.LNG", "[Language]\nID=1031\nName=Deutsch\n[Constants]\nC_01=Dienst gestartet\n");
    Write("Russian.lng", "[Language]\nID=1049\nName=Russian\n[Constants]\nC_02=Stopped (ru)\n");
    // A file without the .lng extension is passed over silently, giving neither a problem line nor
    // a language; the extension matches in any case, as German.LNG shows.
    Write("notes.txt", "[Language]\nID=1050\nName=not a language file\n");
    EXPECT_EQ(m_texts.Scan(m_dir.Path()), std::vector<std::string>{});
    auto languages = m_texts.Languages();
    // Languages lists only the scanned files, not the built-in English.
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0].id, 1031);
    EXPECT_EQ(languages[0].name, "Deutsch");
    EXPECT_EQ(languages[0].path, m_dir.File("German.LNG"));
    EXPECT_EQ(languages[1].id, 1049);

    // Selecting an unknown id gives English, 1033; an event text the selected file lacks falls
    // back to its English text one constant at a time, and id 22 is empty in every language.
    struct Case {
        int select;
        int selected;
        int eventId;
        const char* text;
    } cases[] = {
        {1049, 1049, 2, "Stopped (ru)"},
        {1049, 1049, 1, "Server Service Started"},  // the file lacks C_01
        {1031, 1031, 1, "Dienst gestartet"},
        {1031, 1031, 21, "Server Manual Shutdown "},
        {1033, 1033, 2, "Server Service Stopped"},
        {9999, 1033, 2, "Server Service Stopped"},  // unknown: English
        {1049, 1049, 22, ""},
    };
    for (const auto& c : cases) {
        m_texts.Select(c.select);
        EXPECT_EQ(m_texts.SelectedId(), c.selected) << c.select;
        EXPECT_EQ(m_texts.Text(c.eventId), c.text) << c.select << " " << c.eventId;
    }
}

TEST_F(LanguageTextsTest, SkipsAndReportsBadFiles) {
    // The stray "broken" line, sixth in the file, is reported with its position, yet the file is
    // still used: its C_01 text is read, as the end of the test shows.
    Write("a_good.lng", "[Language]\nID=1049\nName=Russian\n[Constants]\nC_01=ru\nbroken\n");
    // A file whose ID is already taken is not used, and its message names the file that took the
    // ID first in file name order.
    Write("b_same_id.lng", "[Language]\nID=1049\nName=Again\n[Constants]\nC_01=again\n");
    Write("c_english.lng", "[Language]\nID=1033\nName=English\n[Constants]\nC_01=replaced\n");
    Write("d_no_id.lng", "[Language]\nName=Nothing\n");
    std::filesystem::create_directory(m_dir.File("e_directory.lng"));
    // Problems come in file name order, hence the a_ to e_ prefixes; a directory named like a
    // language file is refused as not a regular file.
    EXPECT_EQ(
        m_texts.Scan(m_dir.Path()),
        (std::vector<std::string>{
            m_dir.File("a_good.lng") + ":6: not a [Section], NAME=VALUE or comment line",
            m_dir.File("b_same_id.lng") + ": ID 1049 is already given by " +
                m_dir.File("a_good.lng") + "; the file is not used",
            m_dir.File("c_english.lng") + ": English (1033) is built in; the file is not used",
            m_dir.File("d_no_id.lng") + ": no valid ID in [Language]",
            m_dir.File("e_directory.lng") + ": not a regular file",
        }));
    ASSERT_EQ(m_texts.Languages().size(), 1u);
    m_texts.Select(1049);
    EXPECT_EQ(m_texts.Text(1), "ru");
    // The file claiming ID 1033 was refused, so English keeps its built-in text.
    m_texts.Select(1033);
    EXPECT_EQ(m_texts.Text(1), "Server Service Started");
}

TEST_F(LanguageTextsTest, RescanForgetsRemovedLanguages) {
    Write("ru.lng", "[Language]\nID=1049\nName=Russian\n[Constants]\nC_01=ru\n");
    // The first scan finds one language, which is then selected before its file is removed.
    m_texts.Scan(m_dir.Path());
    m_texts.Select(1049);
    std::filesystem::remove(m_dir.File("ru.lng"));
    EXPECT_EQ(m_texts.Scan(m_dir.Path()), std::vector<std::string>{});
    EXPECT_TRUE(m_texts.Languages().empty());
    // With the selected language gone after the rescan, Text gives the English text.
    EXPECT_EQ(m_texts.Text(1), "Server Service Started");
}

TEST_F(LanguageTextsTest, ConstantsAndControlTextsFallBackToTheBuiltInOnes) {
    Write("ru.lng",
          "[Language]\nID=1049\nName=Russian\n"
          "[Constants]\nC_05=ru five\nC_Minimize=ru minimize\nC_Later=ru later\n"
          "[Controls]\nbtSave1.Caption=ru save\ntb1.Caption=ru main\n");
    ASSERT_EQ(m_texts.Scan(m_dir.Path()), std::vector<std::string>{});

    // Constant ignores case: the selected file's value wins, otherwise the built-in English one,
    // and a name only the file knows gives an empty text with English selected.
    struct ConstantCase {
        const char* name;
        const char* russian;
        const char* english;
    } constants[] = {
        {"C_Minimize", "ru minimize", "Quorvane Manager is still running"},
        {"c_MINIMIZE", "ru minimize", "Quorvane Manager is still running"},
        {"C_CloseProgram", "Are you sure,  to exit from program",  // the file lacks it
         "Are you sure,  to exit from program"},
        {"C_05", "ru five", "Shutdown Active"},
        {"C_06", "Diagnostic Test Starting", "Diagnostic Test Starting"},
        {"C_Later", "ru later", ""},  // only a file knows it
        {"C_Nowhere", "", ""},
    };
    // ControlText is keyed by control and property in any case and gives no value when the
    // selected file lacks that pair; with English selected every case here expects no value.
    struct ControlCase {
        const char* control;
        const char* property;
        std::optional<std::string> russian;
    } controls[] = {
        {"btSave1", "Caption", "ru save"}, {"BTSAVE1", "caption", "ru save"},
        {"btSave1", "Hint", std::nullopt}, {"tb1", "Caption", "ru main"},
        {"tb2", "Caption", std::nullopt},
    };
    for (int language : {1049, 1033}) {
        m_texts.Select(language);
        bool russian = language == 1049;
        for (const auto& c : constants) {
            EXPECT_EQ(m_texts.Constant(c.name), russian ? c.russian : c.english)
                << language << " " << c.name;
        }
        for (const auto& c : controls) {
            EXPECT_EQ(m_texts.ControlText(c.control, c.property),
                      russian ? c.russian : std::nullopt)
                << language << " " << c.control << "." << c.property;
        }
    }
}

// MenuLanguages puts the built-in English first with an empty path, followed by the scanned
// languages, each with its file's path.
TEST_F(LanguageTextsTest, TheMenuOffersEnglishFirst) {
    Write("b.lng", "[Language]\nID=1049\nName=Russian\n");
    Write("a.lng", "[Language]\nID=1031\nName=Deutsch\n");
    m_texts.Scan(m_dir.Path());
    std::vector<std::pair<int, std::string>> menu;
    for (const auto& language : m_texts.MenuLanguages())
        menu.emplace_back(language.id, language.name + " " + language.path);
    EXPECT_EQ(menu, (std::vector<std::pair<int, std::string>>{
                        {1033, "English "},
                        {1031, "Deutsch " + m_dir.File("a.lng")},
                        {1049, "Russian " + m_dir.File("b.lng")},
                    }));
}

TEST(LanguageTextsScan, ReportsAMissingDirectory) {
    LanguageTexts texts;
    test::TempDir dir;
    auto problems = texts.Scan(dir.File("missing"));
    ASSERT_EQ(problems.size(), 1u);
    // The problem text is the path followed by the system's message for a missing entry.
    EXPECT_EQ(problems[0], dir.File("missing") + ": No such file or directory");
}

// The installed files and a home's own: the home's file of the same name wins, the rest are
// read from both, in file name order.
TEST(LanguageTextsScan, ReadsSeveralDirectoriesTheEarlierWinningByFileName) {
    test::TempDir home, installed;
    test::WriteFile(home.File("German.lng"), "[Language]\nID=1031\nName=Mein Deutsch\n");
    test::WriteFile(installed.File("German.lng"), "[Language]\nID=1031\nName=Deutsch\n");
    test::WriteFile(installed.File("Russian.lng"), "[Language]\nID=1049\nName=Russian\n");
    test::WriteFile(home.File("Spanish.lng"), "[Language]\nID=1034\nName=Espanol\n");
    LanguageTexts texts;
    // Directories are read in the order given and a file name already found in an earlier one is
    // skipped, so the home's German.lng hides the installed one; the missing third directory is
    // reported but does not stop the scan.
    EXPECT_EQ(texts.Scan({home.Path(), installed.Path(), home.File("missing")}),
              std::vector<std::string>{home.File("missing") + ": No such file or directory"});
    std::vector<std::string> found;
    for (const auto& language : texts.Languages())
        found.push_back(language.name + " " + language.path);
    // The languages come in file name order across both directories, not in directory or ID order:
    // German, Russian, then Spanish with ID 1034.
    EXPECT_EQ(found, (std::vector<std::string>{"Mein Deutsch " + home.File("German.lng"),
                                               "Russian " + installed.File("Russian.lng"),
                                               "Espanol " + home.File("Spanish.lng")}));
}

TEST(ShippedLanguages, RussianHasEveryEventText) {
    LanguageTexts texts;
    // SourcePath points the scan at the language files in the source tree, which must load without
    // a single problem.
    EXPECT_EQ(texts.Scan(test::SourcePath("resources/languages")), std::vector<std::string>{});
    texts.Select(1049);
    ASSERT_EQ(texts.SelectedId(), 1049);
    for (const auto& entry : EventCatalogue()) {
        std::string text = texts.Text(entry.id);
        EXPECT_FALSE(text.empty()) << entry.constant;
        // Each Russian text must differ from its English one, so a line copied over from English
        // fails as untranslated.
        EXPECT_NE(text, entry.text) << entry.constant << " is not translated";
    }
    EXPECT_EQ(texts.Text(1), "Служба сервера запущена");
}

TEST(ShippedLanguages, RussianTranslatesEveryManagerConstantAndOnlyTranslatableControls) {
    std::string path = test::SourcePath("resources/languages/Russian.lng");
    // ParseLanguageFile reads one file's text directly, without a scan; the path is passed along
    // for its problem messages.
    LanguageFileParse parse = ParseLanguageFile(test::ReadFile(path), path);
    EXPECT_EQ(parse.problems, std::vector<std::string>{});
    for (const auto& constant : ManagerConstants()) {
        auto text = parse.file.constants.find(constant.name);
        ASSERT_NE(text, parse.file.constants.end()) << constant.name;
        EXPECT_NE(text->second, constant.english) << constant.name << " is not translated";
    }
    // Since every manager constant was found above, an equal count means the file's constants are
    // exactly those, with none extra.
    EXPECT_EQ(parse.file.constants.size(), ManagerConstants().size()) << "an unknown constant";
    EXPECT_FALSE(parse.file.controlTexts.empty());
    for (const auto& [key, text] : parse.file.controlTexts) {
        // The key splits at its first dot, so a dotted property such as Items.Text stays whole.
        size_t dot = key.find('.');
        EXPECT_TRUE(IsTranslatable(key.substr(0, dot), key.substr(dot + 1))) << key;
    }
}

}  // namespace
}  // namespace qv
