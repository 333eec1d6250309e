/*
 * Gives schedule items their property table and orders and searches the collection by
 * DateSchedule; FindDay expects the order that SortByDateSchedule leaves.
 */
#include "shared/scheduler_collection.h"

namespace qv {

namespace {

using Item = TSchedulerCollectionItem;

// Pairs each property name with the member it maps to, in declaration order.
constexpr XmlProperty<Item> kProperties[] = {
    {"ServerOnly", &Item::ServerOnly},
    {"Date", &Item::Date},
    {"DateSchedule", &Item::DateSchedule},
    {"PowerOff", &Item::PowerOff},
    {"PowerOn", &Item::PowerOn},
    {"OffDateTime", &Item::OffDateTime},
    {"OffDateTimeEnd", &Item::OffDateTimeEnd},
    {"OnDateTime", &Item::OnDateTime},
};

// Compares the searched day with an item's key, in the form Find takes.
int CompareDay(int dayNumber, const Item& item) {
    return CompareKeys(dayNumber, item.DateSchedule);
}

}  // namespace

std::span<const XmlProperty<Item>> TSchedulerCollectionItem::Properties() {
    return kProperties;
}

void TSchedulerCollection::SortByDateSchedule() {
    Sort([](const Item& a, const Item& b) { return CompareKeys(a.DateSchedule, b.DateSchedule); });
}

const TSchedulerCollectionItem* TSchedulerCollection::FindDay(int dayNumber) const {
    return Find(dayNumber, CompareDay);
}

TSchedulerCollectionItem* TSchedulerCollection::FindDay(int dayNumber) {
    return Find(dayNumber, CompareDay);
}

}  // namespace qv
