// qvctl schedule: list, add and remove scheduled power-off tasks ("Schedule.xml").
#include "shared/date_text.h"
#include "shared/date_time.h"
#include "shared/schedule_model.h"
#include "shared/scheduler_collection.h"
#include "tools/qvctl/command.h"
#include "tools/qvctl/document_load.h"
#include "tools/qvctl/notify_service.h"

#include <cstdio>
#include <map>
#include <ostream>

namespace qv::ctl {

namespace {

using Item = TSchedulerCollectionItem;

// Failures to load, find or save return this; refused arguments return kUsageError.
constexpr int kFailure = 1;
constexpr const char* kUsage =
    "schedule list | add --kind once|daily|weekly|monthly --from YYYY-MM-DD [--to YYYY-MM-DD] "
    "--at HH:MM [--with-clients] [--power-on never|on|same-day|next-day|after --on-at HH:MM] | "
    "remove YYYY-MM-DD";

// The command line's names of the kinds, in the order of their values.
constexpr const char* kPowerOffNames[] = {"once", "daily", "weekly", "monthly"};
// TaskOf casts the index to PowerOnKind, so the order must follow the enum values; "never" at 0 is
// also the default.
constexpr const char* kPowerOnNames[] = {"never", "on", "same-day", "next-day", "after"};

int UsageError(const Invocation& invocation) {
    invocation.err << "usage: qvctl [--home DIR] " << kUsage << "\n";
    return kUsageError;
}

// A refused argument: the reason, and nothing is changed.
int Refused(const Invocation& invocation, const std::string& reason) {
    invocation.err << "qvctl: schedule: " << reason << "\n";
    return kUsageError;
}

std::string ScheduleFile(const Paths& paths) {
    return paths.ProgramPath() + kScheduleFileName;
}

// forChange goes on to LoadDocument; the items are sorted by date before a task is placed or
// looked up.
bool LoadSchedule(const Invocation& invocation, TSchedulerCollection& schedule, bool forChange) {
    if (!LoadDocument(invocation, ScheduleFile(invocation.paths), schedule, forChange))
        return false;
    schedule.SortByDateSchedule();
    return true;
}

// "YYYY-MM-DD" exactly, a real date; its day number.
std::optional<int> IsoDate(std::string_view text) {
    // Only the length and the dash positions are checked here; ReadDate decides whether the date
    // is real, so a one-digit month is refused before ReadDate sees it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    return ReadDate(text);
}

// "HH:MM" (or "H:MM"), 24-hour.
std::optional<TimeOfDay> ClockTime(std::string_view text) {
    // Only digits and at most one colon pass: "12:30:00" is refused because find and rfind differ,
    // while "1230", with no colon, goes on to ReadTime.
    if (text.find_first_not_of("0123456789:") != std::string_view::npos ||
        text.find(':') != text.rfind(':'))
        return std::nullopt;
    return ReadTime(text);
}

std::string IsoText(int day) {
    LocalDateTime date = DateOfDayNumber(day);
    // "YYYY-MM-DD" takes 10 characters plus the terminator, and 16 bytes leave room.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string ClockText(int hour, int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

// A linear, case-sensitive, exact match; nullopt when no name fits.
template <size_t count>
std::optional<int> IndexOf(const char* const (&names)[count], std::string_view name) {
    for (size_t i = 0; i < count; ++i) {
        if (name == names[i])
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// One line of the list: date, weekday, power-off time, kind, who goes down, power-on.
std::string ListLine(const Item& item) {
    // Indexed by WeekdayOf, with 0 as Sunday.
    static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    auto off = OffMomentOf(item);
    auto offKind = PowerOffKindOf(item.PowerOff);
    auto onKind = PowerOnKindOf(item.PowerOn);
    std::string line = IsoText(item.DateSchedule) + "\t" + kWeekdays[WeekdayOf(item.DateSchedule)];
    // "?" marks a task whose power-off moment cannot be read, so the line is still printed.
    line += "\t" + (off ? ClockText(off->hour, off->minute) : std::string("?"));
    // An unknown kind is shown as its raw number rather than dropped.
    line += "\t" + (offKind ? std::string(PowerOffKindText(*offKind))
                            : "PowerOff " + std::to_string(item.PowerOff));
    line += item.ServerOnly ? "\tserver only" : "\twith clients";
    if (!onKind) {
        line += "\tPowerOn " + std::to_string(item.PowerOn);
    } else {
        line += "\t" + std::string(PowerOnKindText(*onKind));
        // Never has no time; other kinds show the time read from OnDateTime, or "?" when it cannot
        // be read.
        if (*onKind != PowerOnKind::Never) {
            auto on = ReadTime(item.OnDateTime);
            line += " " + (on ? ClockText(on->hour, on->minute) : std::string("?"));
        }
    }
    return line;
}

int List(Invocation& invocation) {
    if (!invocation.args.empty())
        return UsageError(invocation);
    TSchedulerCollection schedule;
    std::string path = ScheduleFile(invocation.paths);
    // The file is loaded without forChange; its problems are printed as warnings, and the tasks
    // are still listed with status 0.
    if (!LoadDocument(invocation, path, schedule, false))
        return kFailure;
    for (const auto& problem : ScheduleProblems(schedule))
        invocation.err << "qvctl: " << path << ": " << problem << "\n";
    schedule.SortByDateSchedule();
    for (const Item& item : schedule.Items())
        invocation.out << ListLine(item) << "\n";
    return 0;
}

int Save(const Invocation& invocation, const TSchedulerCollection& schedule) {
    // The service is told only after a successful save; a failed notification writes to standard
    // error but leaves the status at 0.
    std::string error = schedule.SaveToFile(ScheduleFile(invocation.paths));
    if (!error.empty()) {
        invocation.err << "qvctl: " << error << "\n";
        return kFailure;
    }
    NotifyServiceScheduleChanged(invocation.paths);
    return 0;
}

// The options of "add", as given.
struct AddOptions {
    // Keyed by option name; a repeated option keeps its last value.
    std::map<std::string, std::string> values;
    bool withClients = false;
};

// Reads "--name value" pairs and the flag; the reason when an option is unknown or lacks its
// value.
std::optional<AddOptions> ReadAddOptions(const std::vector<std::string>& args,
                                         std::string& problem) {
    static const char* const kValued[] = {"--kind", "--from",     "--to",
                                          "--at",   "--power-on", "--on-at"};
    AddOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--with-clients") {
            options.withClients = true;
        } else if (!IndexOf(kValued, args[i])) {
            problem = "unknown option " + args[i];
            return std::nullopt;
        } else if (i + 1 >= args.size()) {
            problem = args[i] + " needs a value";
            return std::nullopt;
        } else {
            // The next argument is taken as the value even when it starts with "--": "--kind --at"
            // stores "--at" as the kind, and TaskOf refuses it later.
            options.values[args[i]] = args[i + 1];
            ++i;
        }
    }
    return options;
}

// The task of "add", or the reason it cannot be made.
std::optional<TaskValues> TaskOf(const AddOptions& options, std::string& problem) {
    auto value = [&](const char* name) -> const std::string* {
        auto found = options.values.find(name);
        return found == options.values.end() ? nullptr : &found->second;
    };
    // All three required options are checked before any value is read, so value() below never
    // returns null for them.
    for (const char* required : {"--kind", "--from", "--at"}) {
        if (!value(required)) {
            problem = std::string("add needs ") + required;
            return std::nullopt;
        }
    }
    TaskValues task;
    // Tasks are server-only unless --with-clients is given.
    task.serverOnly = !options.withClients;

    auto kind = IndexOf(kPowerOffNames, *value("--kind"));
    if (!kind) {
        problem = "\"" + *value("--kind") + "\" is not a kind (once, daily, weekly, monthly)";
        return std::nullopt;
    }
    task.powerOff = static_cast<PowerOffKind>(*kind);

    const std::string& fromText = *value("--from");
    // --to defaults to --from, so a task given without --to covers a single day.
    const std::string& toText = value("--to") ? *value("--to") : fromText;
    auto from = IsoDate(fromText);
    auto to = IsoDate(toText);
    if (!from || !to) {
        // When both are bad, the --from text is the one named.
        problem = "\"" + (from ? toText : fromText) + "\" is not a date (YYYY-MM-DD)";
        return std::nullopt;
    }
    if (*to < *from) {
        problem = "--to " + toText + " is before --from " + fromText;
        return std::nullopt;
    }
    // A once task passes with no --to, or with a --to equal to --from.
    if (task.powerOff == PowerOffKind::Once && *to != *from) {
        problem = "--to is only for daily, weekly and monthly tasks";
        return std::nullopt;
    }
    task.firstDay = *from;
    task.endDay = *to;

    auto at = ClockTime(*value("--at"));
    if (!at) {
        problem = "\"" + *value("--at") + "\" is not a time (HH:MM)";
        return std::nullopt;
    }
    task.offHour = at->hour;
    task.offMinute = at->minute;

    // The dereference below is reached only when --power-on was given, because the default 0 is
    // never nullopt.
    std::optional<int> powerOn = 0;  // never, unless given
    if (value("--power-on"))
        powerOn = IndexOf(kPowerOnNames, *value("--power-on"));
    if (!powerOn) {
        problem = "\"" + *value("--power-on") +
                  "\" is not a power-on kind (never, on, same-day, next-day, after)";
        return std::nullopt;
    }
    task.powerOn = static_cast<PowerOnKind>(*powerOn);
    // A never task must not carry --on-at; any other kind needs it.
    if (task.powerOn == PowerOnKind::Never) {
        if (value("--on-at")) {
            problem = "--on-at is only for a power-on kind other than never";
            return std::nullopt;
        }
        return task;
    }
    if (!value("--on-at")) {
        problem = "--power-on " + *value("--power-on") + " needs --on-at HH:MM";
        return std::nullopt;
    }
    auto onAt = ClockTime(*value("--on-at"));
    if (!onAt) {
        problem = "\"" + *value("--on-at") + "\" is not a time (HH:MM)";
        return std::nullopt;
    }
    task.onHour = onAt->hour;
    task.onMinute = onAt->minute;
    return task;
}

int Add(Invocation& invocation) {
    std::string problem;
    auto options = ReadAddOptions(invocation.args, problem);
    // When ReadAddOptions fails, problem is already set and TaskOf is skipped.
    auto task = options ? TaskOf(*options, problem) : std::nullopt;
    if (!task)
        return Refused(invocation, problem);
    TSchedulerCollection schedule;
    // The options are checked before the file is loaded, so a bad option never touches the file.
    if (!LoadSchedule(invocation, schedule, true))
        return kFailure;
    PlaceTask(schedule, *task);
    return Save(invocation, schedule);
}

int Remove(Invocation& invocation) {
    if (invocation.args.size() != 1)
        return UsageError(invocation);
    const std::string& dayText = invocation.args[0];
    auto day = IsoDate(dayText);
    if (!day)
        return Refused(invocation, "\"" + dayText + "\" is not a date (YYYY-MM-DD)");
    TSchedulerCollection schedule;
    if (!LoadSchedule(invocation, schedule, true))
        return kFailure;
    // The task is looked up by its day number, which IsoDate has already checked.
    const Item* item = FindTaskForDay(schedule, *day);
    if (!item) {
        invocation.err << "qvctl: schedule: no task on " << dayText << "\n";
        return kFailure;
    }
    // When RemoveTask reports an error, the file is not saved.
    std::string error = RemoveTask(schedule, *item);
    if (!error.empty()) {
        invocation.err << "qvctl: schedule: " << error << "; nothing removed\n";
        return kFailure;
    }
    return Save(invocation, schedule);
}

int RunSchedule(Invocation& invocation) {
    static const std::map<std::string, int (*)(Invocation&)> kActions = {
        {"list", List}, {"add", Add}, {"remove", Remove}};
    // An empty command line takes end(), which leads to the usage error.
    auto action = invocation.args.empty() ? kActions.end() : kActions.find(invocation.args[0]);
    if (action == kActions.end())
        return UsageError(invocation);
    // The action word is dropped, so each action sees only its own arguments; List and Remove
    // count on this.
    invocation.args.erase(invocation.args.begin());
    return action->second(invocation);
}

const Registration kScheduleVerb("schedule", kUsage, RunSchedule);

}  // namespace

}  // namespace qv::ctl
