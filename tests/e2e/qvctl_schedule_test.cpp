// qvctl schedule, run as the built program against a temporary home.
#include "platform/clock.h"
#include "platform/paths.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"
#include "shared/scheduler_collection.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Printed verbatim for a schedule command that is missing, unknown or has the wrong number of
// arguments; the refusal test compares it byte for byte with exit code 2.
constexpr const char* kUsage =
    "usage: qvctl [--home DIR] schedule list | add --kind once|daily|weekly|monthly --from "
    "YYYY-MM-DD [--to YYYY-MM-DD] --at HH:MM [--with-clients] [--power-on "
    "never|on|same-day|next-day|after --on-at HH:MM] | remove YYYY-MM-DD\n";

class QvctlSchedule : public ::testing::Test {
  protected:
    // Puts the built program, --home with this test's directory and the schedule verb in front, so
    // callers pass only the subcommand and its options.
    test::ProcessResult Qvctl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {test::BuiltProgram("src/tools/qvctl/qvctl"), "--home",
                                         m_home.Path(), "schedule"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::RunProcess(argv);
    }
    // Runs a change that must succeed quietly.
    void Change(const std::vector<std::string>& args) {
        auto result = Qvctl(args);
        // On a nonzero exit the ASSERT returns from Change before the output checks and shows the
        // error text.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
    // Records a failed exit but still returns standard output, so the caller's comparison runs
    // too.
    std::string List() {
        auto result = Qvctl({"list"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    }
    // An empty read of this file stands for no file, as in RemovingADayWithoutATaskFails.
    std::string ScheduleFile() const { return m_home.File("Schedule.xml"); }

    test::TempDir m_home;
};

TEST_F(QvctlSchedule, AOnceTaskIsWrittenInTheDocumentsExactForm) {
    Change({"add", "--kind", "once", "--from", "2026-12-14", "--at", "15:30"});
    // Dates are written day.month.year. Each element line ends in CR LF; the closing tag has none.
    // Without --with-clients, ServerOnly is True. Without --power-on, PowerOn is 0 and OnDateTime
    // is 00:00:00.
    EXPECT_EQ(test::ReadFile(ScheduleFile()),
              "<?xml version = \"1.0\"?><Scheduler-list><Scheduler><Date>14.12.2026</Date>\r\n"
              "<DateSchedule>46370</DateSchedule>\r\n"
              "<OffDateTime>14.12.2026 15:30:00</OffDateTime>\r\n"
              "<OffDateTimeEnd>14.12.2026</OffDateTimeEnd>\r\n"
              "<OnDateTime>00:00:00</OnDateTime>\r\n"
              "<PowerOff>0</PowerOff>\r\n"
              "<PowerOn>0</PowerOn>\r\n"
              "<ServerOnly>True</ServerOnly>\r\n"
              "</Scheduler>\r\n"
              "</Scheduler-list>");
    // Columns: date, weekday, time, kind, clients, power-on.
    EXPECT_EQ(List(), "2026-12-14\tMon\t15:30\tOnce\tserver only\tNever\n");
}

TEST_F(QvctlSchedule, AddListAndRemoveASeries) {
    // One daily task over five days across a year end; the one-digit hour in 2:00 is printed as
    // 02:00.
    Change({"add", "--kind", "daily", "--from", "2026-12-30", "--to", "2027-01-03", "--at", "2:00",
            "--with-clients", "--power-on", "next-day", "--on-at", "06:15"});
    // Options come in any order; this once task falls on 2027-01-01, inside the series.
    Change({"add", "--at", "23:00", "--from", "2027-01-01", "--kind", "once", "--power-on", "after",
            "--on-at", "1:30"});
    // Five lines, not six: the once task holds 2027-01-01 instead of the series' item for that
    // day, and lines come in day order.
    EXPECT_EQ(List(),
              "2026-12-30\tWed\t02:00\tDaily\twith clients\tNext Day 06:15\n"
              "2026-12-31\tThu\t02:00\tDaily\twith clients\tNext Day 06:15\n"
              "2027-01-01\tFri\t23:00\tOnce\tserver only\tAfter 01:30\n"
              "2027-01-02\tSat\t02:00\tDaily\twith clients\tNext Day 06:15\n"
              "2027-01-03\tSun\t02:00\tDaily\twith clients\tNext Day 06:15\n");

    // Reads the file back to check fields the list does not show.
    TSchedulerCollection stored;
    stored.LoadFromFile(ScheduleFile());
    ASSERT_EQ(stored.Count(), 5u);
    // stored[1] is the 31 December item; its OffDateTime carries that day, while OffDateTimeEnd
    // carries the series' last day.
    EXPECT_EQ(stored[1].OffDateTime, "31.12.2026 02:00:00");
    EXPECT_EQ(stored[1].OffDateTimeEnd, "03.01.2027");
    EXPECT_EQ(stored[1].OnDateTime, "06:15:00");
    // stored[2] is the once task; --on-at 1:30 is kept with seconds.
    EXPECT_EQ(stored[2].OnDateTime, "01:30:00");

    // Removing a day of the series removes the rest of it; the once task stays.
    Change({"remove", "2026-12-31"});
    // Removing 2026-12-31 also took 2027-01-02 and 2027-01-03; 2026-12-30, earlier than the
    // removed day, stays beside the once task.
    EXPECT_EQ(List(),
              "2026-12-30\tWed\t02:00\tDaily\twith clients\tNext Day 06:15\n"
              "2027-01-01\tFri\t23:00\tOnce\tserver only\tAfter 01:30\n");
    Change({"remove", "2027-01-01"});
    Change({"remove", "2026-12-30"});
    EXPECT_EQ(List(), "");
}

TEST_F(QvctlSchedule, RefusedArgumentsChangeNothing) {
    // A weekly task is stored first, so the file exists and each refusal can be checked against
    // its exact text.
    Change(
        {"add", "--kind", "weekly", "--from", "2026-06-02", "--to", "2026-06-30", "--at", "04:00"});
    const std::string before = test::ReadFile(ScheduleFile());
    // Builds a daily add from 2026-06-01 with the given options appended, so those cases differ
    // only in what they add.
    auto add = [](std::vector<std::string> more) {
        std::vector<std::string> args = {"add", "--kind", "daily", "--from", "2026-06-01"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The checks: a missing --kind is named before a missing --from or --at. Kinds are lower-case
    // only. Dates need four, two and two digits and a real day (2026 has no 29 February). --to may
    // not come before --from and is refused for once tasks. 24:00 and extra fields are not HH:MM.
    // A power-on kind other than never needs --on-at, and --on-at needs such a kind.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"add", "--from", "2026-06-01", "--at", "04:00"}, "qvctl: schedule: add needs --kind\n"},
        {{"add", "--kind", "once", "--at", "04:00"}, "qvctl: schedule: add needs --from\n"},
        {add({}), "qvctl: schedule: add needs --at\n"},
        {{"add", "--kind", "yearly", "--from", "2026-06-01", "--at", "04:00"},
         "qvctl: schedule: \"yearly\" is not a kind (once, daily, weekly, monthly)\n"},
        {{"add", "--kind", "Daily", "--from", "2026-06-01", "--at", "04:00"},
         "qvctl: schedule: \"Daily\" is not a kind (once, daily, weekly, monthly)\n"},
        {{"add", "--kind", "once", "--from", "01.06.2026", "--at", "04:00"},
         "qvctl: schedule: \"01.06.2026\" is not a date (YYYY-MM-DD)\n"},
        {{"add", "--kind", "once", "--from", "2026-02-29", "--at", "04:00"},
         "qvctl: schedule: \"2026-02-29\" is not a date (YYYY-MM-DD)\n"},
        {add({"--to", "2026-6-9", "--at", "04:00"}),
         "qvctl: schedule: \"2026-6-9\" is not a date (YYYY-MM-DD)\n"},
        {add({"--to", "2026-05-31", "--at", "04:00"}),
         "qvctl: schedule: --to 2026-05-31 is before --from 2026-06-01\n"},
        {{"add", "--kind", "once", "--from", "2026-06-01", "--to", "2026-06-02", "--at", "04:00"},
         "qvctl: schedule: --to is only for daily, weekly and monthly tasks\n"},
        {add({"--at", "24:00"}), "qvctl: schedule: \"24:00\" is not a time (HH:MM)\n"},
        {add({"--at", "4:00:00"}), "qvctl: schedule: \"4:00:00\" is not a time (HH:MM)\n"},
        {add({"--at", "4:00 PM"}), "qvctl: schedule: \"4:00 PM\" is not a time (HH:MM)\n"},
        {add({"--at", "04:00", "--power-on", "later", "--on-at", "05:00"}),
         "qvctl: schedule: \"later\" is not a power-on kind (never, on, same-day, next-day, "
         "after)\n"},
        {add({"--at", "04:00", "--power-on", "same-day"}),
         "qvctl: schedule: --power-on same-day needs --on-at HH:MM\n"},
        {add({"--at", "04:00", "--power-on", "on", "--on-at", "6"}),
         "qvctl: schedule: \"6\" is not a time (HH:MM)\n"},
        {add({"--at", "04:00", "--on-at", "05:00"}),
         "qvctl: schedule: --on-at is only for a power-on kind other than never\n"},
        {add({"--at", "04:00", "--power-on", "never", "--on-at", "05:00"}),
         "qvctl: schedule: --on-at is only for a power-on kind other than never\n"},
        {add({"--at", "04:00", "--clients"}), "qvctl: schedule: unknown option --clients\n"},
        {add({"--at"}), "qvctl: schedule: --at needs a value\n"},
        {{"remove", "2026-6-2"}, "qvctl: schedule: \"2026-6-2\" is not a date (YYYY-MM-DD)\n"},
        {{"remove"}, kUsage},
        {{"remove", "2026-06-02", "2026-06-09"}, kUsage},
        {{"list", "all"}, kUsage},
        {{"edit"}, kUsage},
        {{}, kUsage},
    };
    // Joins the arguments so a failing case can be named.
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& arg : c.args)
            shown += arg + " ";
        auto result = Qvctl(c.args);
        EXPECT_EQ(result.exitCode, 2) << shown;
        EXPECT_EQ(result.err, c.message) << shown;
        // Compared with the text saved before the loop, so a case that wrote would fail here and
        // in every later case.
        EXPECT_EQ(test::ReadFile(ScheduleFile()), before) << shown;
    }
}

TEST_F(QvctlSchedule, RemovingADayWithoutATaskFails) {
    auto removed = Qvctl({"remove", "2026-06-02"});  // no file at all
    // Exit 1, not 2: the arguments are valid, only the task is missing.
    EXPECT_EQ(removed.exitCode, 1);
    EXPECT_EQ(removed.err, "qvctl: schedule: no task on 2026-06-02\n");
    // The failed removal must not create the file.
    EXPECT_EQ(test::ReadFile(ScheduleFile()), "");
}

TEST_F(QvctlSchedule, DamagedFilesAreReportedAndNotOverwritten) {
    // One task whose end date "oops" cannot be read, reused by two cases.
    const std::string item =
        "<Scheduler><DateSchedule>46370</DateSchedule><OffDateTime>14.12.2026 02:00:00"
        "</OffDateTime><PowerOff>1</PowerOff><OffDateTimeEnd>oops</OffDateTimeEnd></Scheduler>";
    // Each change must fail with exit 1. listExit shows that list fails on a value it cannot
    // parse, but only warns about a cut-off file or an unreadable end date.
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> change;
        std::string changeMessage;
        int listExit;
        std::string listMessage;
    } cases[] = {
        {"bad value",
         "<Scheduler-list><Scheduler><DateSchedule>4x</DateSchedule></Scheduler></Scheduler-list>",
         {"add", "--kind", "once", "--from", "2026-12-15", "--at", "01:00"},
         "qvctl: " + ScheduleFile() +
             ": ('4x' is not a valid integer value)Error Processing XML - DateSchedule\n",
         1,
         "qvctl: " + ScheduleFile() +
             ": ('4x' is not a valid integer value)Error Processing XML - DateSchedule\n"},
        {"cut off",
         "<Scheduler-list>" + item + "<Scheduler><DateSchedule>46371",
         {"add", "--kind", "once", "--from", "2026-12-15", "--at", "01:00"},
         "qvctl: " + ScheduleFile() +
             ": the document is cut off: <Scheduler-list> has no end tag; the file is not "
             "changed\n",
         0,
         "qvctl: " + ScheduleFile() +
             ": the document is cut off: <Scheduler-list> has no end tag\n"},
        {"unreadable end date",
         "<Scheduler-list>" + item + "</Scheduler-list>",
         {"remove", "2026-12-14"},
         "qvctl: schedule: 'oops' is not a valid date (OffDateTimeEnd of the task on 14.12.2026); "
         "nothing removed\n",
         0,
         "qvctl: " + ScheduleFile() +
             ": 'oops' is not a valid date (OffDateTimeEnd of the task on 14.12.2026)\n"},
    };
    for (const auto& c : cases) {
        // Each case rewrites the file, tries a change, checks the file is byte for byte the same,
        // then lists.
        test::WriteFile(ScheduleFile(), c.file);
        auto changed = Qvctl(c.change);
        EXPECT_EQ(changed.exitCode, 1) << c.what;
        EXPECT_EQ(changed.err, c.changeMessage) << c.what;
        EXPECT_EQ(test::ReadFile(ScheduleFile()), c.file) << c.what;

        auto listed = Qvctl({"list"});
        EXPECT_EQ(listed.exitCode, c.listExit) << c.what;
        EXPECT_EQ(listed.err, c.listMessage) << c.what;
    }
}

TEST_F(QvctlSchedule, ListWarnsAboutDuplicateDaysAndShowsWhatItCannotRead) {
    // Three items out of day order: the first has a US-style OffDateTime and an unreadable
    // OnDateTime; the second has an unreadable OffDateTime and PowerOff 7; the third repeats the
    // first's DateSchedule.
    test::WriteFile(ScheduleFile(),
                    "<Scheduler-list>"
                    "<Scheduler><DateSchedule>46371</DateSchedule><OffDateTime>12/15/2026 3:00:00 "
                    "PM</OffDateTime><PowerOn>1</PowerOn><OnDateTime>late</OnDateTime></Scheduler>"
                    "<Scheduler><DateSchedule>46370</DateSchedule><OffDateTime>noon</OffDateTime>"
                    "<ServerOnly>True</ServerOnly><PowerOff>7</PowerOff></Scheduler>"
                    "<Scheduler><DateSchedule>46371</DateSchedule><OffDateTime>15.12.2026 "
                    "01:00:00</OffDateTime></Scheduler>"
                    "</Scheduler-list>");
    auto listed = Qvctl({"list"});
    EXPECT_EQ(listed.exitCode, 0);
    const std::string prefix = "qvctl: " + ScheduleFile() + ": ";
    // Warnings about the whole file come before those about single items.
    EXPECT_EQ(listed.err,
              prefix + "the items are not in day order\n" + prefix +
                  "2 items for the day 15.12.2026; only one of them is used\n" + prefix +
                  "'late' is not a valid time (OnDateTime of the task on 15.12.2026)\n" + prefix +
                  "PowerOff 7 is not a power-off kind (the task on 14.12.2026)\n" + prefix +
                  "'noon' is not a valid date and time (OffDateTime of the task on 14.12.2026)\n");
    // An unreadable time shows as ?, an unknown power-off kind fills the kind column, and
    // ServerOnly True reads server only.
    const std::string first = "2026-12-14\tMon\t?\tPowerOff 7\tserver only\tNever\n";
    // "12/15/2026 3:00:00 PM" reads as 15:00; PowerOn 1 with the unreadable OnDateTime gives "On
    // ?". An item without ServerOnly shows with clients.
    const std::string later = "2026-12-15\tTue\t15:00\tOnce\twith clients\tOn ?\n";
    const std::string early = "2026-12-15\tTue\t01:00\tOnce\twith clients\tNever\n";
    // Despite the duplicate warning, both 15 December items are listed, in either order.
    EXPECT_TRUE(listed.out == first + later + early || listed.out == first + early + later)
        << listed.out;
}

// A change reaches a running service as "LoadScheduler"; without one it is only saved.
TEST_F(QvctlSchedule, ChangesReachARunningService) {
    Change({"add", "--kind", "once", "--from", "2026-12-14", "--at", "15:30"});

    SystemClock clock;
    TMapMemory board(clock);
    // Named as Paths names it for this home, so the runs below see it as a running service's
    // board.
    board.SetHandle(PathsForHome(m_home.Path()).boardName);  // as a running service holds it
    Change({"add", "--kind", "once", "--from", "2026-12-15", "--at", "15:30"});
    // TakePost removes what it returns, so the next check sees only the next command's post.
    EXPECT_EQ(TakePost(board, kCommandPointer),
              (std::pair<std::string, std::string>{"LoadScheduler", "True"}));
    Change({"remove", "2026-12-14"});
    EXPECT_EQ(TakePost(board, kCommandPointer),
              (std::pair<std::string, std::string>{"LoadScheduler", "True"}));
    EXPECT_EQ(List(), "2026-12-15\tTue\t15:30\tOnce\tserver only\tNever\n");
    // The board is empty after list.
    EXPECT_EQ(TakePost(board, kCommandPointer), std::nullopt);  // listing posts nothing
}

}  // namespace
}  // namespace qv
