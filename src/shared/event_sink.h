#pragma once

namespace qv {

// Where numbered events go (the dispatcher's EventsRuner). Event numbers are 1..21.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void EventsRuner(int eventId) = 0;
};

}  // namespace qv
