// qvctl events, run as the built program against a temporary home.
#include "shared/events_collection.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class QvctlEvents : public ::testing::Test {
  protected:
    // Every call names the temporary home and the events subcommand, so tests pass only the rest.
    test::ProcessResult Qvctl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {test::BuiltProgram("src/tools/qvctl/qvctl"), "--home",
                                         m_home.Path(), "events"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::RunProcess(argv);
    }
    // An ASSERT failing inside this helper ends only the helper, not the calling test; a
    // successful set prints nothing.
    void Set(const std::vector<std::string>& values) {
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), values.begin(), values.end());
        auto result = Qvctl(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // Parses the saved file with TEventsCollection rather than through qvctl, so the stored file
    // is checked independently of qvctl's own reading.
    TEventsCollection Stored() {
        TEventsCollection events;
        events.LoadFromFile(EventsFile());
        return events;
    }
    std::string EventsFile() const { return m_home.File("Events.xml"); }

    test::TempDir m_home;
};

TEST_F(QvctlEvents, SetCreatesTheItemAndShowReadsItBack) {
    // Property names are matched without regard to case (delay1, enable4), and both True and 1
    // enable an action.
    Set({"10", "Enable1=True", "delay1=30", "EMAIL=ops@example.org", "Subject=Mains <failed> 100%",
         "enable4=1", "Command=/usr/local/bin/page", "Params=--all \"now\""});
    std::string file = test::ReadFile(EventsFile());
    // The file starts with the XML declaration, and <, > and % in values are written as
    // hexadecimal character references.
    EXPECT_EQ(file.rfind("<?xml version = \"1.0\"?><Events-list><Events><Command>", 0), 0u);
    EXPECT_NE(file.find("<Subject>Mains &#x3C;failed&#x3E; 100&#x25;</Subject>\r\n"),
              std::string::npos);

    TEventsCollection events = Stored();
    ASSERT_EQ(events.Count(), 1u);
    EXPECT_EQ(events[0].EventID, 10);
    // The other tests show Enable1 adds 1, Enable2 adds 2, Enable3 adds 4 and Enable4 adds 8, so
    // Enable1 with Enable4 gives 1 + 8 = 9.
    EXPECT_EQ(events[0].MaskImg, 9);  // e-mail and program

    auto shown = Qvctl({"show", "10"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // show prints every property in a fixed order with canonical names, defaults included.
    EXPECT_EQ(shown.out,
              "EventID=10\nMaskImg=9\nEnable1=True\nDelay1=30\nEmail=ops@example.org\n"
              "Subject=Mains <failed> 100%\nMessage1=\nEnable2=False\nDelay2=0\nUIN=\n"
              "Message2=\nEnable3=False\nDelay3=0\nIP=\nMessage3=\nEnable4=True\nDelay4=0\n"
              "Command=/usr/local/bin/page\nParams=--all \"now\"\nTimeOut=0\n");
}

TEST_F(QvctlEvents, SetChangesOneItemAndKeepsTheOthersSorted) {
    Set({"12", "Enable1=1", "Message1=first"});
    Set({"3", "Enable3=true"});
    // Enable1=0 clears the first action and Enable2 sets the second, so MaskImg becomes 2.
    Set({"12", "Enable1=0", "Enable2=TRUE", "UIN=123456", "Message2=line 1\r\nline 2"});

    TEventsCollection events = Stored();
    ASSERT_EQ(events.Count(), 2u);
    // Items are kept sorted by EventID even though 12 was saved first.
    EXPECT_EQ(events[0].EventID, 3);
    EXPECT_EQ(events[0].MaskImg, 4);
    EXPECT_EQ(events[1].EventID, 12);
    EXPECT_EQ(events[1].MaskImg, 2);
    EXPECT_EQ(events[1].Message1, "first");  // values not named stay

    auto listed = Qvctl({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // Each list line is the event number, the event's description and the name of its enabled
    // action kind.
    EXPECT_EQ(listed.out, "3\tServer Shutdown in 1 minute\tmessage\n12\tUPS Mode is AVR\ticq\n");
    auto shown = Qvctl({"show", "12"});
    // Carriage return and line feed are shown escaped, so each property stays on one line.
    EXPECT_NE(shown.out.find("\nMessage2=line 1\\r\\nline 2\n"), std::string::npos) << shown.out;
}

TEST_F(QvctlEvents, RefusedArgumentsChangeNothing) {
    Set({"5", "Delay1=7"});
    // Every refused case is compared with this copy: a refusal must leave the file unchanged byte
    // for byte.
    const std::string before = test::ReadFile(EventsFile());
    // A bad value anywhere refuses the whole call, even after a valid one (Delay1=1 then
    // Enable2=yes). A number too large gets the same message as a non-number.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"set", "5", "Delay1=abc"},
         "qvctl: events: Delay1: 'abc' is not a valid integer value; nothing changed\n"},
        {{"set", "5", "Delay1=1", "Enable2=yes"},
         "qvctl: events: Enable2: 'yes' is not True, False, 1 or 0; nothing changed\n"},
        {{"set", "5", "Delay1=99999999999"},
         "qvctl: events: Delay1: '99999999999' is not a valid integer value; nothing changed\n"},
        {{"set", "5", "Colour=red"},
         "qvctl: events: no property named \"Colour\"; nothing changed\n"},
        {{"set", "5", "Subject"},
         "qvctl: events: \"Subject\" is not NAME=VALUE; nothing changed\n"},
        {{"set", "5", "EventID=6"},
         "qvctl: events: EventID is the event number given before the values; nothing changed\n"},
        {{"set", "5", "maskimg=3"},
         "qvctl: events: MaskImg follows the Enable flags and is not set directly; nothing "
         "changed\n"},
        {{"set", "22", "Delay1=1"}, "qvctl: events: \"22\" is not an event number (1..21)\n"},
        {{"set", "x", "Delay1=1"}, "qvctl: events: \"x\" is not an event number (1..21)\n"},
        {{"show", "0"}, "qvctl: events: \"0\" is not an event number (1..21)\n"},
        {{"set", "5"}, "usage: qvctl [--home DIR] events list | show ID | set ID NAME=VALUE ...\n"},
        {{"show"}, "usage: qvctl [--home DIR] events list | show ID | set ID NAME=VALUE ...\n"},
        {{"list", "all"},
         "usage: qvctl [--home DIR] events list | show ID | set ID NAME=VALUE ...\n"},
        {{"remove", "5"},
         "usage: qvctl [--home DIR] events list | show ID | set ID NAME=VALUE ...\n"},
        {{}, "usage: qvctl [--home DIR] events list | show ID | set ID NAME=VALUE ...\n"},
    };
    for (const auto& c : cases) {
        // Labels each failure with the first argument, or (none) for the empty call.
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        auto result = Qvctl(c.args);
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_EQ(result.err, c.message) << shown;
        EXPECT_EQ(test::ReadFile(EventsFile()), before) << shown;
    }
}

TEST_F(QvctlEvents, ShowsNothingForAnEventWithoutActions) {
    // No events file yet: list succeeds and prints nothing, and show gives exit 1 because the
    // event has no actions.
    auto listed = Qvctl({"list"});  // no file yet: an empty list
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, "");
    auto shown = Qvctl({"show", "7"});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_EQ(shown.err, "qvctl: events: event 7 has no actions\n");
}

TEST_F(QvctlEvents, DamagedFilesAreReportedAndNotOverwritten) {
    struct Case {
        const char* what;
        std::string file;
        // A bad value makes list fail with exit 1, while a cut-off file still lists with exit 0
        // but reports the same message on standard error.
        int listExit;
        std::string message;
    } cases[] = {
        {"bad value",
         "<Events-list><Events><EventID>1</EventID></Events><Events><Delay1>30s</Delay1>"
         "</Events></Events-list>",
         1,
         "qvctl: " + EventsFile() +
             ": ('30s' is not a valid integer value)Error Processing XML - Delay1\n"},
        {"cut off", "<Events-list><Events><EventID>1</EventID></Events><Events><EventID>2", 0,
         "qvctl: " + EventsFile() + ": the document is cut off: <Events-list> has no end tag"},
    };
    for (const auto& c : cases) {
        test::WriteFile(EventsFile(), c.file);
        auto set = Qvctl({"set", "4", "Delay1=5"});
        EXPECT_EQ(set.exitCode, 1) << c.what;
        // Only the start of standard error is compared, since the message may go on after it.
        EXPECT_EQ(set.err.rfind(c.message, 0), 0u) << c.what << ": " << set.err;
        // set must not write over a file it could not read.
        EXPECT_EQ(test::ReadFile(EventsFile()), c.file) << c.what;

        auto listed = Qvctl({"list"});
        EXPECT_EQ(listed.exitCode, c.listExit) << c.what;
        EXPECT_EQ(listed.err.rfind(c.message, 0), 0u) << c.what << ": " << listed.err;
    }
}

}  // namespace
}  // namespace qv
