/*
 * Describes the XML properties of an event item as name and member pointer pairs for the
 * TXMLCollection base, derives the channel bit mask, and sorts and looks up items by EventID.
 * FindEvent expects SortByEventID to have run first.
 */
#include "shared/events_collection.h"

namespace qv {

namespace {

using Item = TEventsCollectionItem;

// The entries follow the member declaration order, which the header promises for Properties().
constexpr XmlProperty<Item> kProperties[] = {
    {"EventID", &Item::EventID},   {"MaskImg", &Item::MaskImg},
    {"Enable1", &Item::Enable1},   {"Delay1", &Item::Delay1},
    {"Email", &Item::Email},       {"Subject", &Item::Subject},
    {"Message1", &Item::Message1}, {"Enable2", &Item::Enable2},
    {"Delay2", &Item::Delay2},     {"UIN", &Item::UIN},
    {"Message2", &Item::Message2}, {"Enable3", &Item::Enable3},
    {"Delay3", &Item::Delay3},     {"IP", &Item::IP},
    {"Message3", &Item::Message3}, {"Enable4", &Item::Enable4},
    {"Delay4", &Item::Delay4},     {"Command", &Item::Command},
    {"Params", &Item::Params},     {"TimeOut", &Item::TimeOut},
};

// Find passes the searched key first and the item second, which is why this adapter exists.
int CompareEventId(int eventId, const Item& item) {
    return CompareKeys(eventId, item.EventID);
}

}  // namespace

std::span<const XmlProperty<Item>> TEventsCollectionItem::Properties() {
    return kProperties;
}

int MaskImgOf(const TEventsCollectionItem& item) {
    // For example, e-mail and network message enabled gives 1 | 4 = 5.
    return (item.Enable1 ? 1 : 0) | (item.Enable2 ? 2 : 0) | (item.Enable3 ? 4 : 0) |
           (item.Enable4 ? 8 : 0);
}

void TEventsCollection::SortByEventID() {
    Sort([](const Item& a, const Item& b) { return CompareKeys(a.EventID, b.EventID); });
}

const TEventsCollectionItem* TEventsCollection::FindEvent(int eventId) const {
    return Find(eventId, CompareEventId);
}

TEventsCollectionItem* TEventsCollection::FindEvent(int eventId) {
    return Find(eventId, CompareEventId);
}

}  // namespace qv
