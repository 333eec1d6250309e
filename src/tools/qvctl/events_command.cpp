// qvctl events: list, show and change the notification actions of the events ("Events.xml").
#include "shared/event_texts.h"
#include "shared/events_collection.h"
#include "shared/text.h"
#include "tools/qvctl/command.h"
#include "tools/qvctl/notify_service.h"

#include <functional>
#include <map>
#include <ostream>

namespace qv::ctl {

namespace {

using Item = TEventsCollectionItem;
using Assignment = std::function<void(Item&)>;

// Exit status for a failure at run time, kept apart from kUsageError (2), which is for wrong
// arguments.
constexpr int kFailure = 1;
constexpr const char* kUsage = "events list | show ID | set ID NAME=VALUE ...";

int UsageError(const Invocation& invocation) {
    invocation.err << "usage: qvctl [--home DIR] " << kUsage << "\n";
    return kUsageError;
}

// The same path serves reading and saving, so Set writes back the file it read.
std::string EventsFile(const Paths& paths) {
    return paths.ProgramPath() + kEventsFileName;
}

// Reads "Events.xml" (a missing file is an empty collection) and sorts it. A file that cannot
// be read, or whose reading stopped at a start tag without end tag, is reported; `forChange`
// refuses the latter, because saving it would drop what follows the cut.
bool LoadEvents(const Invocation& invocation, TEventsCollection& events, bool forChange) {
    std::string path = EventsFile(invocation.paths);
    try {
        events.LoadFromFile(path);
    } catch (const std::exception& error) {
        invocation.err << "qvctl: " << path << ": " << error.what() << "\n";
        return false;
    }
    if (const auto& tag = events.UnmatchedTag()) {
        invocation.err << "qvctl: " << path << ": the document is cut off: <" << *tag
                       << "> has no end tag" << (forChange ? "; the file is not changed" : "")
                       << "\n";
        if (forChange)
            return false;
    }
    // Sorted so that list shows events in number order.
    events.SortByEventID();
    return true;
}

std::optional<int> EventIdArgument(const Invocation& invocation, const std::string& text) {
    auto id = ParseInt(text);
    // A number is accepted only when it has an English event text, so an unknown number is refused
    // here, before any file is read.
    if (!id || EnglishEventText(*id).empty()) {
        invocation.err << "qvctl: events: \"" << text << "\" is not an event number ("
                       << kFirstEventId << ".." << kLastEventId << ")\n";
        return std::nullopt;
    }
    return id;
}

// The channels in the fixed order Enable1..Enable4, through a table of pointers to members:
// Enable1 and Enable3 set give "email,message"; none set gives "-".
std::string Channels(const Item& item) {
    static constexpr struct {
        bool Item::*enabled;
        const char* name;
    } kChannels[] = {{&Item::Enable1, "email"},
                     {&Item::Enable2, "icq"},
                     {&Item::Enable3, "message"},
                     {&Item::Enable4, "program"}};
    std::string channels;
    for (const auto& channel : kChannels) {
        if (!(item.*channel.enabled))
            continue;
        if (!channels.empty())
            channels += ",";
        channels += channel.name;
    }
    return channels.empty() ? "-" : channels;
}

// One overload per field type; std::visit in Show picks the one matching the property's member
// pointer.
std::string ShownValue(int value) {
    return xml_detail::FormatValue(value);
}
std::string ShownValue(bool value) {
    return xml_detail::FormatValue(value);
}
std::string ShownValue(const std::string& value) {
    // A line feed passes the output stream unchanged, so it is escaped here to keep NAME=VALUE on
    // one line.
    return EscapeControlBytes(value);  // one line per value
}

int List(Invocation& invocation) {
    // list takes no arguments after the action name.
    if (!invocation.args.empty())
        return UsageError(invocation);
    TEventsCollection events;
    if (!LoadEvents(invocation, events, false))
        return kFailure;
    for (const auto& item : events.Items()) {
        std::string_view text = EnglishEventText(item.EventID);
        // An event number without a known text still lists, as "(unknown event)".
        invocation.out << item.EventID << "\t" << (text.empty() ? "(unknown event)" : text) << "\t"
                       << Channels(item) << "\n";
    }
    return 0;
}

int Show(Invocation& invocation) {
    if (invocation.args.size() != 1)
        return UsageError(invocation);
    auto id = EventIdArgument(invocation, invocation.args[0]);
    if (!id)
        return kUsageError;
    TEventsCollection events;
    if (!LoadEvents(invocation, events, false))
        return kFailure;
    const Item* item = events.FindEvent(*id);
    if (!item) {
        invocation.err << "qvctl: events: event " << *id << " has no actions\n";
        return kFailure;
    }
    // Every property in the order Properties() gives, each field read through its member pointer.
    for (const auto& property : TEventsCollection::Properties()) {
        invocation.out << property.name << "="
                       << std::visit([&](auto field) { return ShownValue(item->*field); },
                                     property.field)
                       << "\n";
    }
    return 0;
}

// Turns VALUE into a setter of the property's field, or gives the reason it cannot.
struct ValueReader {
    // Points into the argument; each setter keeps its own copy of the value, so it stays usable
    // after the argument is gone.
    std::string_view value;
    std::string& reason;

    std::optional<Assignment> operator()(int Item::*field) const {
        auto number = ParseInt(value);
        if (!number) {
            reason = "'" + std::string(value) + "' is not a valid integer value";
            return std::nullopt;
        }
        return [field, n = *number](Item& item) { item.*field = n; };
    }
    std::optional<Assignment> operator()(bool Item::*field) const {
        // True and False in any case, or exactly 1 and 0; "yes" is refused.
        bool flag = IEquals(value, "True") || value == "1";
        if (!flag && !IEquals(value, "False") && value != "0") {
            reason = "'" + std::string(value) + "' is not True, False, 1 or 0";
            return std::nullopt;
        }
        return [field, flag](Item& item) { item.*field = flag; };
    }
    std::optional<Assignment> operator()(std::string Item::*field) const {
        // Any text is taken, an empty one from "NAME=" included.
        return [field, text = std::string(value)](Item& item) { item.*field = text; };
    }
};

std::optional<Assignment> ReadAssignment(const std::string& argument, std::string& problem) {
    // Split at the first "=", so the value may contain more: "Text=a=b" gives name Text and value
    // "a=b".
    size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        problem = "\"" + argument + "\" is not NAME=VALUE";
        return std::nullopt;
    }
    std::string_view name = std::string_view(argument).substr(0, equals);
    std::string_view value = std::string_view(argument).substr(equals + 1);
    for (const auto& property : TEventsCollection::Properties()) {
        // Names match without regard to case; the first matching property is used.
        if (!IEquals(property.name, name))
            continue;
        if (IEquals(name, "EventID")) {
            problem = "EventID is the event number given before the values";
            return std::nullopt;
        }
        if (IEquals(name, "MaskImg")) {
            problem = "MaskImg follows the Enable flags and is not set directly";
            return std::nullopt;
        }
        std::string reason;
        auto assignment = std::visit(ValueReader{value, reason}, property.field);
        if (!assignment)
            problem = std::string(property.name) + ": " + reason;
        return assignment;
    }
    problem = "no property named \"" + std::string(name) + "\"";
    return std::nullopt;
}

int Set(Invocation& invocation) {
    if (invocation.args.size() < 2)
        return UsageError(invocation);
    auto id = EventIdArgument(invocation, invocation.args[0]);
    if (!id)
        return kUsageError;
    std::vector<Assignment> assignments;
    // Every argument is read before the file is loaded, so one bad assignment leaves the file
    // untouched.
    for (size_t i = 1; i < invocation.args.size(); ++i) {
        std::string problem;
        auto assignment = ReadAssignment(invocation.args[i], problem);
        if (!assignment) {
            invocation.err << "qvctl: events: " << problem << "; nothing changed\n";
            return kUsageError;
        }
        assignments.push_back(std::move(*assignment));
    }

    TEventsCollection events;
    // Loaded for change, so a cut-off document is refused instead of being saved shorter.
    if (!LoadEvents(invocation, events, true))
        return kFailure;
    Item* item = events.FindEvent(*id);
    if (!item) {
        item = &events.Add();
        item->EventID = *id;
    }
    // Applied in the order given, so a later value for the same property wins.
    for (const auto& assign : assignments)
        assign(*item);
    // MaskImg is worked out again from the item after the Enable flags may have changed.
    item->MaskImg = MaskImgOf(*item);
    // Sorted again because Add may have put a new event out of order.
    events.SortByEventID();
    std::string error = events.SaveToFile(EventsFile(invocation.paths));
    if (!error.empty()) {
        invocation.err << "qvctl: " << error << "\n";
        return kFailure;
    }
    // The service is told only after the file was saved.
    NotifyServiceEventsChanged(invocation.paths);
    return 0;
}

int RunEvents(Invocation& invocation) {
    static const std::map<std::string, int (*)(Invocation&)> kActions = {
        {"list", List}, {"show", Show}, {"set", Set}};
    auto action = invocation.args.empty() ? kActions.end() : kActions.find(invocation.args[0]);
    if (action == kActions.end())
        return UsageError(invocation);
    // The action name is removed, so each action sees only its own arguments.
    invocation.args.erase(invocation.args.begin());
    return action->second(invocation);
}

// Built during static initialization, so "events" is in the verb table before RunQvctl looks it
// up.
const Registration kEventsVerb("events", kUsage, RunEvents);

}  // namespace

}  // namespace qv::ctl
