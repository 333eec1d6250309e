#include "shared/event_texts.h"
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
    ASSERT_EQ(EventCatalogue().size(), std::size(texts));
    for (int id = kFirstEventId; id <= kLastEventId; ++id) {
        const auto& entry = EventCatalogue()[static_cast<size_t>(id - 1)];
        EXPECT_EQ(entry.id, id);
        EXPECT_EQ(entry.constant, EventConstantName(id));
        EXPECT_EQ(entry.text, texts[id - 1]);
        EXPECT_EQ(EnglishEventText(id), texts[id - 1]);
        EXPECT_EQ(EventOfConstant(entry.constant), id);
    }
    EXPECT_EQ(EnglishEventText(0), "");
    EXPECT_EQ(EnglishEventText(22), "");
}

TEST(EventCatalogue, ConstantNamesHaveTwoDigits) {
    EXPECT_EQ(EventConstantName(1), "C_01");
    EXPECT_EQ(EventConstantName(21), "C_21");
    EXPECT_EQ(EventOfConstant("c_07"), 7);
    for (const char* other : {"C_1", "C_00", "C_22", "C_010", "X_01", ""}) {
        EXPECT_FALSE(EventOfConstant(other).has_value()) << other;
    }
}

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
    Write("notes.txt", "[Language]\nID=1050\nName=not a language file\n");
    EXPECT_EQ(m_texts.Scan(m_dir.Path()), std::vector<std::string>{});
    auto languages = m_texts.Languages();
    ASSERT_EQ(languages.size(), 2u);
    EXPECT_EQ(languages[0].id, 1031);
    EXPECT_EQ(languages[0].name, "Deutsch");
    EXPECT_EQ(languages[0].path, m_dir.File("German.LNG"));
    EXPECT_EQ(languages[1].id, 1049);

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
    Write("a_good.lng", "[Language]\nID=1049\nName=Russian\n[Constants]\nC_01=ru\nbroken\n");
    Write("b_same_id.lng", "[Language]\nID=1049\nName=Again\n[Constants]\nC_01=again\n");
    Write("c_english.lng", "[Language]\nID=1033\nName=English\n[Constants]\nC_01=replaced\n");
    Write("d_no_id.lng", "[Language]\nName=Nothing\n");
    std::filesystem::create_directory(m_dir.File("e_directory.lng"));
    EXPECT_EQ(
        m_texts.Scan(m_dir.Path()),
        (std::vector<std::string>{
            m_dir.File("a_good.lng") + ":6: not a [Section], NAME=VALUE or comment line",
            m_dir.File("b_same_id.lng") + ": ID 1049 is already given by " +
                m_dir.File("a_good.lng") + "; the file is not used",
            m_dir.File("c_english.lng") + ": English (1033) is built in; the file is not used",
            m_dir.File("d_no_id.lng") + ": no valid ID in [Language]",
            m_dir.File("e_directory.lng") + ": Is a directory",
        }));
    ASSERT_EQ(m_texts.Languages().size(), 1u);
    m_texts.Select(1049);
    EXPECT_EQ(m_texts.Text(1), "ru");
    m_texts.Select(1033);
    EXPECT_EQ(m_texts.Text(1), "Server Service Started");
}

TEST_F(LanguageTextsTest, RescanForgetsRemovedLanguages) {
    Write("ru.lng", "[Language]\nID=1049\nName=Russian\n[Constants]\nC_01=ru\n");
    m_texts.Scan(m_dir.Path());
    m_texts.Select(1049);
    std::filesystem::remove(m_dir.File("ru.lng"));
    EXPECT_EQ(m_texts.Scan(m_dir.Path()), std::vector<std::string>{});
    EXPECT_TRUE(m_texts.Languages().empty());
    EXPECT_EQ(m_texts.Text(1), "Server Service Started");
}

TEST(LanguageTextsScan, ReportsAMissingDirectory) {
    LanguageTexts texts;
    test::TempDir dir;
    auto problems = texts.Scan(dir.File("missing"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], dir.File("missing") + ": No such file or directory");
}

TEST(ShippedLanguages, RussianHasEveryEventText) {
    LanguageTexts texts;
    EXPECT_EQ(texts.Scan(test::SourcePath("resources/languages")), std::vector<std::string>{});
    texts.Select(1049);
    ASSERT_EQ(texts.SelectedId(), 1049);
    for (const auto& entry : EventCatalogue()) {
        std::string text = texts.Text(entry.id);
        EXPECT_FALSE(text.empty()) << entry.constant;
        EXPECT_NE(text, entry.text) << entry.constant << " is not translated";
    }
    EXPECT_EQ(texts.Text(1), "Служба сервера запущена");
}

}  // namespace
}  // namespace qv
