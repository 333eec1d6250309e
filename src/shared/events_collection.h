#pragma once

#include "shared/xml_collection.h"

#include <span>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* kEventsFileName = "Events.xml";

// One event's notification actions. Channels: 1 e-mail, 2 ICQ message, 3 network message,
// 4 run a program; each with its enable flag and delay in seconds.
struct TEventsCollectionItem {
    static constexpr std::string_view kClassName = "TEventsCollectionItem";
    // The declared properties, in declaration order.
    static std::span<const XmlProperty<TEventsCollectionItem>> Properties();

    int EventID = 0;  // event number 1..21; the key
    int MaskImg = 0;  // the enabled channels as bits, see MaskImgOf
    bool Enable1 = false;
    int Delay1 = 0;
    std::string Email;  // recipients separated by "," or ";"
    std::string Subject;
    std::string Message1;
    bool Enable2 = false;
    int Delay2 = 0;
    std::string UIN;  // the recipient's ICQ number in decimal
    std::string Message2;
    bool Enable3 = false;
    int Delay3 = 0;
    std::string IP;  // computer name, address or message alias
    std::string Message3;
    bool Enable4 = false;
    int Delay4 = 0;
    std::string Command;
    std::string Params;
    int TimeOut = 0;  // the program's time limit in minutes
};

// The bit mask of the enabled channels that editors keep in MaskImg: bit 0 e-mail, bit 1 ICQ,
// bit 2 network message, bit 3 run a program.
int MaskImgOf(const TEventsCollectionItem& item);

// The "Events.xml" document, kept sorted by EventID.
class TEventsCollection : public TXMLCollection<TEventsCollectionItem> {
  public:
    TEventsCollection() : TXMLCollection("TEventsCollection") {}

    void SortByEventID();
    // The item of an event in a collection sorted by EventID, or null.
    const TEventsCollectionItem* FindEvent(int eventId) const;
    TEventsCollectionItem* FindEvent(int eventId);
};

}  // namespace qv
