#pragma once

#include "shared/xml_collection.h"

#include <span>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kScheduleFileName = "Schedule.xml";

// One scheduled power-off task on one day. The day number (days since 30 December 1899) is the
// key; the texts hold dates and times in the writer's regional form.
struct TSchedulerCollectionItem {
    static constexpr std::string_view kClassName = "TSchedulerCollectionItem";
    // The declared properties, in declaration order.
    static std::span<const XmlProperty<TSchedulerCollectionItem>> Properties();

    bool ServerOnly = false;
    std::string Date;
    int DateSchedule = 0;
    int PowerOff = 0;  // the power-off kind of the task that made the item
    int PowerOn = 0;   // the power-on kind
    std::string OffDateTime;
    std::string OffDateTimeEnd;
    std::string OnDateTime;
};

// The "Schedule.xml" document, kept sorted by DateSchedule.
class TSchedulerCollection : public TXMLCollection<TSchedulerCollectionItem> {
  public:
    TSchedulerCollection() : TXMLCollection("TSchedulerCollection") {}

    void SortByDateSchedule();
    // The item of a day in a collection sorted by DateSchedule, or null.
    const TSchedulerCollectionItem* FindDay(int dayNumber) const;
    TSchedulerCollectionItem* FindDay(int dayNumber);
};

}  // namespace qv
