/*
 * Exercises the text that the NUT query functions build for GET, LIST and SET requests, with
 * FakeUpsSource in place of the UPS. Each test sets public fields on the fake. The functions read
 * those fields through the NutUpsSource overrides, and the tests compare the exact lines returned,
 * newlines included. The readings come from one space-separated reply whose last eight characters
 * are status flags, and from an information string of maker, model and firmware separated by
 * carriage returns. Table-driven cases print their name or input on failure, so a single broken
 * row is easy to find.
 */
#include "service/nut_server/nut_queries.h"

#include "shared/program_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// A UPS on mains, line-interactive, beeper on, described by its information reply.
constexpr const char* kReply = "229.0 140.0 230.0 025 50.0 13.5 35.0 00000001";
constexpr const char* kInfo = " MAKER CO\rSMART 1000\rV1.0";

// The fake answers every query from its public fields at the moment of the call, so a test changes
// a field and the next answer reflects it.
class FakeUpsSource final : public NutUpsSource {
  public:
    std::string_view UpsName() const override { return "rack"; }
    std::string_view UpsDescription() const override { return description; }
    std::optional<NutUpsView> Ups() const override {
        // A stale fake yields no view at all. The refusal test shows this turning VAR and TYPE
        // requests into DATA-STALE while NUMLOGINS still answers.
        if (stale)
            return std::nullopt;
        return NutUpsView{reply, info, charge, runtime, countdownTicks, clientsDue};
    }
    // Logins are counted from the client list, so an empty list gives NUMLOGINS 0.
    int NumLogins() const override { return static_cast<int>(clients.size()); }
    std::vector<std::string> Clients() const override { return clients; }

    std::string description = "Server room";
    bool stale = false;
    std::string reply = kReply;
    std::string info = kInfo;
    std::optional<int> charge;
    std::optional<int> runtime;
    int countdownTicks = 0;
    bool clientsDue = false;
    std::vector<std::string> clients;
};

// Sets one of the status flags, by position, in the reply.
void SetFlag(FakeUpsSource& ups, size_t position, char value) {
    // Counts from the end of the reply, where the eight flag characters sit: position 0 is the
    // first flag and 7 the last. With kReply, SetFlag(ups, 7, '0') turns the trailing 1 into 0.
    // The reply must hold at least eight characters, and position must stay below 8.
    ups.reply[ups.reply.size() - 8 + position] = value;
}

// Wraps AnswerGet so tests can pass a braced word list, which converts to the span the function
// takes.
std::string Get(const std::vector<std::string>& words, const NutUpsSource& source) {
    return AnswerGet(words, source);
}

// The value of one variable, or the error line.
std::string Var(const FakeUpsSource& source, const std::string& name) {
    // Only the words after the command word are passed: the kind, the UPS name and the variable.
    return Get({"VAR", "rack", name}, source);
}

// Read by position, these cases show that flag 0 gives OB instead of OL, 1 gives LB, 2 is
// regulation or bypass, 3 gives ALARM, 4 marks an on-line UPS and 5 gives CAL. FSD comes from
// clientsDue and is written first.
TEST(NutStatusWords, FollowTheFlagsAndTheUpsType) {
    struct Case {
        const char* reply;
        bool clientsDue;
        const char* words;
    } cases[] = {
        {"230.0 0.0 230.0 020 50.0 13.7 35.0 00001000", false, "OL"},
        {"0.0 0.0 220.0 020 50.0 12.1 35.0 10001000", false, "OB"},
        {"0.0 0.0 220.0 020 50.0 11.1 35.0 11001000", false, "OB LB"},
        {"0.0 0.0 220.0 020 50.0 11.1 35.0 11001000", true, "FSD OB LB"},
        {"230.0 0.0 230.0 020 50.0 13.7 35.0 00001000", true, "FSD OL"},
        // Regulation: a line-interactive UPS boosts a low input and trims a high one...
        {"195.0 0.0 226.0 020 50.0 13.7 35.0 00100000", false, "OL BOOST"},
        {"252.0 0.0 231.0 020 50.0 13.7 35.0 00100000", false, "OL TRIM"},
        {"230.0 0.0 230.0 020 50.0 13.7 35.0 00100000", false, "OL"},  // neither can be told
        // ...while on an on-line UPS the same flag is the bypass.
        {"230.0 0.0 230.0 020 50.0 13.7 35.0 00101000", false, "OL BYPASS"},
        {"230.0 0.0 230.0 020 50.0 13.7 35.0 00001100", false, "OL CAL"},
        {"230.0 0.0 230.0 020 50.0 13.7 35.0 00011000", false, "OL ALARM"},
        {"0.0 0.0 0.0 020 50.0 10.5 35.0 11111111", true, "FSD OB LB BYPASS CAL ALARM"},
    };
    // The regulation rows choose between BOOST and TRIM by comparing input with output voltage.
    // 195.0 in against 226.0 out is BOOST, 252.0 against 231.0 is TRIM, and 230.0 against 230.0
    // names neither.
    for (const auto& c : cases) {
        // Each view has no information string, charge, runtime or countdown, so only the reply and
        // clientsDue shape the words.
        NutUpsView view{c.reply, "", {}, {}, 0, c.clientsDue};
        EXPECT_EQ(NutStatusWords(NutUpsFacts(view)), c.words) << c.reply;
    }
}

// The list is sorted by variable name and holds only what kReply and kInfo supply. No charge,
// runtime, shutdown timer or alarm appears, since the fake gives none of the first three and no
// failure flag is set.
TEST(NutVariables, EveryReadingTheUpsGivesAndNoOther) {
    FakeUpsSource ups;
    const std::string expected =
        "BEGIN LIST VAR rack\n"
        "VAR rack battery.voltage \"13.5\"\n"
        "VAR rack device.mfr \"MAKER CO\"\n"
        "VAR rack device.model \"SMART 1000\"\n"
        "VAR rack device.type \"ups\"\n"
        "VAR rack driver.name \"QVManager\"\n"
        "VAR rack driver.version \"" +
        std::string(kProgramVersion) +
        "\"\n"
        "VAR rack input.frequency \"50.0\"\n"
        "VAR rack input.voltage \"229.0\"\n"
        "VAR rack input.voltage.fault \"140.0\"\n"
        "VAR rack output.voltage \"230.0\"\n"
        "VAR rack ups.beeper.status \"enabled\"\n"
        "VAR rack ups.firmware \"V1.0\"\n"
        "VAR rack ups.load \"25\"\n"
        "VAR rack ups.mfr \"MAKER CO\"\n"
        "VAR rack ups.model \"SMART 1000\"\n"
        "VAR rack ups.status \"OL\"\n"
        "VAR rack ups.temperature \"35.0\"\n"
        "VAR rack ups.type \"line-interactive\"\n"
        "END LIST VAR rack\n";
    // Manufacturer and model each appear twice, under device and under ups, taken from kInfo with
    // its leading space dropped. The load 025 is written as 25, and the beeper reads enabled
    // because the last flag is 1.
    EXPECT_EQ(AnswerList({{"VAR", "rack"}}, ups), expected);
}

// Each row applies one change to a fresh fake and asks for one variable, checking that a reading
// appears exactly when the source supplies it.
TEST(NutVariables, ReadingsComeAndGoWithWhatTheUpsTells) {
    struct Case {
        const char* name;
        void (*change)(FakeUpsSource& ups);
        const char* variable;
        const char* answer;
    } cases[] = {
        {"charge from a HID Power Device", [](FakeUpsSource& u) { u.charge = 87; },
         "battery.charge", "VAR rack battery.charge \"87\"\n"},
        {"runtime from a HID Power Device", [](FakeUpsSource& u) { u.runtime = 1260; },
         "battery.runtime", "VAR rack battery.runtime \"1260\"\n"},
        {"no charge from a text-protocol UPS", [](FakeUpsSource&) {}, "battery.charge",
         "ERR VAR-NOT-SUPPORTED\n"},
        {"a countdown in whole seconds", [](FakeUpsSource& u) { u.countdownTicks = 479; },
         "ups.timer.shutdown", "VAR rack ups.timer.shutdown \"120\"\n"},
        {"no timer without a countdown", [](FakeUpsSource&) {}, "ups.timer.shutdown",
         "ERR VAR-NOT-SUPPORTED\n"},
        {"\"000\" is no load reading",
         [](FakeUpsSource& u) { u.reply = "229.0 140.0 230.0 000 50.0 13.5 35.0 00000001"; },
         "ups.load", "ERR VAR-NOT-SUPPORTED\n"},
        {"a field that is no number",
         [](FakeUpsSource& u) { u.reply = "229.0 140.0 230.0 025 --.- 13.5 35.0 00000001"; },
         "input.frequency", "ERR VAR-NOT-SUPPORTED\n"},
        {"an on-line UPS", [](FakeUpsSource& u) { SetFlag(u, 4, '1'); }, "ups.type",
         "VAR rack ups.type \"online\"\n"},
        {"the beeper off", [](FakeUpsSource& u) { SetFlag(u, 7, '0'); }, "ups.beeper.status",
         "VAR rack ups.beeper.status \"disabled\"\n"},
        {"an alarm while the UPS reports a failure", [](FakeUpsSource& u) { SetFlag(u, 3, '1'); },
         "ups.alarm", "VAR rack ups.alarm \"UPS failed\"\n"},
        {"no alarm otherwise", [](FakeUpsSource&) {}, "ups.alarm", "ERR VAR-NOT-SUPPORTED\n"},
        {"no description before the UPS gave one", [](FakeUpsSource& u) { u.info.clear(); },
         "ups.mfr", "ERR VAR-NOT-SUPPORTED\n"},
        {"\"-\" stands for no model", [](FakeUpsSource& u) { u.info = " MAKER\r-\rV2"; },
         "ups.model", "ERR VAR-NOT-SUPPORTED\n"},
        {"no status before a well-formed reply", [](FakeUpsSource& u) { u.reply = "garbage"; },
         "ups.status", "ERR VAR-NOT-SUPPORTED\n"},
        {"the client's spelling is echoed", [](FakeUpsSource&) {}, "UPS.Status",
         "VAR rack UPS.Status \"OL\"\n"},
    };
    // In these rows, 479 countdown ticks are reported as 120 whole seconds. A load of 000 and a
    // non-numeric field are both treated as missing rather than as zero, and a model of - counts
    // as none. A malformed reply removes even ups.status. The variable name matches without regard
    // to case yet is echoed as the client spelled it.
    for (const auto& c : cases) {
        // A new fake per row keeps one row's change from leaking into the next.
        FakeUpsSource ups;
        c.change(ups);
        EXPECT_EQ(Var(ups, c.variable), c.answer) << c.name;
    }
}

// Both the UPS name (RACK) and the command word (var) match without regard to case, and the name
// is echoed as given. TYPE tells STRING:100 from NUMBER, and the RW, ENUM and RANGE lists are
// empty but still framed by BEGIN and END.
TEST(NutQueries, AnswersEachKindOfRequest) {
    FakeUpsSource ups;
    // Two addresses, so NUMLOGINS reads 2 and LIST CLIENT gives both in this order.
    ups.clients = {"192.0.2.7", "2001:db8::5"};
    struct Case {
        std::vector<std::string> words;  // after the command word
        // AnswerGet and AnswerList share this signature, so one table can mix them.
        std::string (*answer)(std::span<const std::string>, const NutUpsSource&);
        const char* reply;
    } cases[] = {
        {{"UPSDESC", "rack"}, AnswerGet, "UPSDESC rack \"Server room\"\n"},
        {{"NUMLOGINS", "RACK"}, AnswerGet, "NUMLOGINS RACK 2\n"},
        {{"TYPE", "rack", "ups.status"}, AnswerGet, "TYPE rack ups.status STRING:100\n"},
        {{"TYPE", "rack", "input.voltage"}, AnswerGet, "TYPE rack input.voltage NUMBER\n"},
        {{"DESC", "rack", "ups.status"}, AnswerGet, "DESC rack ups.status \"Status of the UPS\"\n"},
        {{"CMDDESC", "rack", "test.battery.start.quick"},
         AnswerGet,
         "CMDDESC rack test.battery.start.quick \"Test the battery for a few seconds\"\n"},
        {{"var", "rack", "ups.status"}, AnswerGet, "VAR rack ups.status \"OL\"\n"},
        {{"UPS"}, AnswerList, "BEGIN LIST UPS\nUPS rack \"Server room\"\nEND LIST UPS\n"},
        {{"CMD", "rack"},
         AnswerList,
         "BEGIN LIST CMD rack\nCMD rack beeper.toggle\nCMD rack shutdown.stop\n"
         "CMD rack test.battery.start.deep\nCMD rack test.battery.start.quick\n"
         "CMD rack test.battery.stop\nEND LIST CMD rack\n"},
        {{"RW", "rack"}, AnswerList, "BEGIN LIST RW rack\nEND LIST RW rack\n"},
        {{"ENUM", "rack", "ups.status"},
         AnswerList,
         "BEGIN LIST ENUM rack ups.status\nEND LIST ENUM rack ups.status\n"},
        {{"RANGE", "rack", "ups.load"},
         AnswerList,
         "BEGIN LIST RANGE rack ups.load\nEND LIST RANGE rack ups.load\n"},
        {{"CLIENT", "rack"},
         AnswerList,
         "BEGIN LIST CLIENT rack\nCLIENT rack 192.0.2.7\nCLIENT rack 2001:db8::5\n"
         "END LIST CLIENT rack\n"},
    };
    // The vector of words converts to the span each function takes, and the first word labels a
    // failing row.
    for (const auto& c : cases)
        EXPECT_EQ(c.answer(c.words, ups), c.reply) << c.words.front();

    // An empty description is not sent as an empty string; it is replaced by Unavailable.
    ups.description.clear();
    EXPECT_EQ(Get({"UPSDESC", "rack"}, ups), "UPSDESC rack \"Unavailable\"\n");
}

// Wrong word counts and unknown kinds give INVALID-ARGUMENT, and another UPS name gives
// UNKNOWN-UPS. Unknown variables and commands get their NOT-SUPPORTED words, a stale source gives
// DATA-STALE, and SET refuses a known variable as READONLY.
TEST(NutQueries, EveryRefusalHasItsWord) {
    FakeUpsSource ups;
    // The stale fake yields no UPS view, but its name, description and client list still answer.
    FakeUpsSource stale;
    stale.stale = true;
    struct Case {
        std::vector<std::string> words;
        std::string (*answer)(std::span<const std::string>, const NutUpsSource&);
        const NutUpsSource* source;
        const char* error;
    } cases[] = {
        {{}, AnswerGet, &ups, "INVALID-ARGUMENT"},
        {{"VAR", "rack"}, AnswerGet, &ups, "INVALID-ARGUMENT"},
        {{"VAR", "rack", "ups.status", "more"}, AnswerGet, &ups, "INVALID-ARGUMENT"},
        {{"NUMLOGINS"}, AnswerGet, &ups, "INVALID-ARGUMENT"},
        {{"WHAT", "rack"}, AnswerGet, &ups, "INVALID-ARGUMENT"},
        {{"VAR", "other", "ups.status"}, AnswerGet, &ups, "UNKNOWN-UPS"},
        {{"UPSDESC", "other"}, AnswerGet, &ups, "UNKNOWN-UPS"},
        {{"VAR", "rack", "ups.nothing"}, AnswerGet, &ups, "VAR-NOT-SUPPORTED"},
        {{"TYPE", "rack", "ups.nothing"}, AnswerGet, &ups, "VAR-NOT-SUPPORTED"},
        {{"DESC", "rack", "ups.nothing"}, AnswerGet, &ups, "VAR-NOT-SUPPORTED"},
        {{"CMDDESC", "rack", "load.off"}, AnswerGet, &ups, "CMD-NOT-SUPPORTED"},
        {{"VAR", "rack", "ups.status"}, AnswerGet, &stale, "DATA-STALE"},
        {{"TYPE", "rack", "ups.status"}, AnswerGet, &stale, "DATA-STALE"},
        {{}, AnswerList, &ups, "INVALID-ARGUMENT"},
        {{"UPS", "extra"}, AnswerList, &ups, "INVALID-ARGUMENT"},
        {{"VAR"}, AnswerList, &ups, "INVALID-ARGUMENT"},
        {{"CLIENTS", "rack"}, AnswerList, &ups, "INVALID-ARGUMENT"},
        {{"ENUM", "rack"}, AnswerList, &ups, "INVALID-ARGUMENT"},
        {{"VAR", "other"}, AnswerList, &ups, "UNKNOWN-UPS"},
        {{"ENUM", "rack", "ups.nothing"}, AnswerList, &ups, "VAR-NOT-SUPPORTED"},
        {{"VAR", "rack"}, AnswerList, &stale, "DATA-STALE"},
        {{"VAR", "rack", "ups.status", "OB"}, AnswerSet, &ups, "READONLY"},
        {{"VAR", "rack", "ups.nothing", "1"}, AnswerSet, &ups, "VAR-NOT-SUPPORTED"},
        {{"VAR", "other", "ups.status", "OB"}, AnswerSet, &ups, "UNKNOWN-UPS"},
        {{"VAR", "rack", "ups.status"}, AnswerSet, &ups, "INVALID-ARGUMENT"},
        {{"TRACKING", "ON"}, AnswerSet, &ups, "INVALID-ARGUMENT"},
    };
    for (const auto& c : cases) {
        // An empty request has no first word to print, so it is labelled by hand; front() on an
        // empty vector would be undefined.
        std::string name = c.words.empty() ? "(nothing)" : c.words.front();
        EXPECT_EQ(c.answer(c.words, *c.source), "ERR " + std::string(c.error) + "\n") << name;
    }
    // What a stale UPS still tells: what it is and who is logged in.
    EXPECT_EQ(AnswerList({{"CMD", "rack"}}, stale).substr(0, 19), "BEGIN LIST CMD rack");
    // A stale source still answers NUMLOGINS with 0 rather than DATA-STALE. The line before
    // compares only the 19 characters of the list's BEGIN line.
    EXPECT_EQ(Get({"NUMLOGINS", "rack"}, stale), "NUMLOGINS rack 0\n");
}

}  // namespace
}  // namespace qv
