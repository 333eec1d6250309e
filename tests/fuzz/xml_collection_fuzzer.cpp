// "Events.xml" and "Schedule.xml" as a network client or a damaged disk may give them: each input
// is loaded into both collections. A document that loads must survive a save and a load: the
// saved text is 7-bit ASCII and loads back, without error, into the same items (strings lose
// the leading and trailing blanks that a CDATA section kept), and saving those gives the same
// text again. After a sort every item is found by its key.
//
// Input: the document's bytes.

#include "fuzz/fuzz_check.h"
#include "shared/events_collection.h"
#include "shared/scheduler_collection.h"
#include "shared/text.h"

#include <string>
#include <string_view>
#include <variant>

namespace qv::fuzz {
namespace {

bool SameValue(int loaded, int reloaded) {
    return loaded == reloaded;
}
bool SameValue(bool loaded, bool reloaded) {
    return loaded == reloaded;
}
bool SameValue(const std::string& loaded, const std::string& reloaded) {
    return Trim(loaded) == reloaded;
}

template <typename Collection>
bool SameItems(const Collection& loaded, const Collection& reloaded) {
    if (loaded.Count() != reloaded.Count())
        return false;
    for (size_t i = 0; i < loaded.Count(); ++i) {
        for (const auto& property : Collection::Properties()) {
            bool same = std::visit(
                [&](auto field) { return SameValue(loaded[i].*field, reloaded[i].*field); },
                property.field);
            if (!same)
                return false;
        }
    }
    return true;
}

bool IsSevenBit(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    }
    return true;
}

template <typename Collection>
void CheckRoundTrip(const Collection& loaded) {
    std::string saved = loaded.SaveToText();
    QV_FUZZ_CHECK(IsSevenBit(saved));
    QV_FUZZ_CHECK(saved.starts_with("<?xml version = \"1.0\"?><" + loaded.ListElementName() + ">"));
    Collection reloaded;
    reloaded.LoadFromText(saved);  // throws on a document the writer should not have made
    QV_FUZZ_CHECK(!reloaded.UnmatchedTag());
    QV_FUZZ_CHECK(SameItems(loaded, reloaded));
    Collection again;
    again.LoadFromText(reloaded.SaveToText());
    QV_FUZZ_CHECK(again.SaveToText() == reloaded.SaveToText());
}

// Loads `text`; a value that cannot be converted is reported in the system's words and keeps
// the items read before it.
template <typename Collection>
bool Load(Collection& collection, std::string_view text) {
    try {
        collection.LoadFromText(text);
        return true;
    } catch (const XmlProcessingError& error) {
        std::string_view message = error.what();
        QV_FUZZ_CHECK(message.starts_with("(") &&
                      message.find(")Error Processing XML - ") != std::string_view::npos);
        return false;
    }
}

void CheckEvents(std::string_view text) {
    TEventsCollection events;
    if (Load(events, text))
        CheckRoundTrip(events);
    events.SortByEventID();
    for (const auto& item : events.Items()) {
        const TEventsCollectionItem* found = events.FindEvent(item.EventID);
        QV_FUZZ_CHECK(found && found->EventID == item.EventID);
    }
}

void CheckSchedule(std::string_view text) {
    TSchedulerCollection schedule;
    if (Load(schedule, text))
        CheckRoundTrip(schedule);
    schedule.SortByDateSchedule();
    for (const auto& item : schedule.Items()) {
        const TSchedulerCollectionItem* found = schedule.FindDay(item.DateSchedule);
        QV_FUZZ_CHECK(found && found->DateSchedule == item.DateSchedule);
    }
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = qv::fuzz::AsText(data, size);
    qv::fuzz::CheckEvents(text);
    qv::fuzz::CheckSchedule(text);
    return 0;
}
