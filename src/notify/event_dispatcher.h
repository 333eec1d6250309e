#pragma once

#include "notify/history_writer.h"
#include "platform/log_sink.h"
#include "shared/event_sink.h"
#include "shared/event_texts.h"
#include "shared/events_collection.h"
#include "shared/pending_actions.h"

namespace qv {

// The four notification senders; each looks the event's item up again and does nothing without
// one. None of them may block the caller.
class NotificationSenders {
  public:
    virtual ~NotificationSenders() = default;
    virtual void SendMail(int eventId) = 0;
    virtual void SendICQ(int eventId) = 0;
    virtual void SendBrodcast(int eventId) = 0;
    virtual void ExecuteProgramm(int eventId) = 0;
};

// The one entry point of every event (EventsRuner): drops the opposite event's waiting actions,
// writes the events history, and queues each enabled channel of the event's item with its delay.
// Event 2 (the service stopping) runs its actions at once.
class EventDispatcher final : public EventSink {
  public:
    EventDispatcher(const TEventsCollection& events, const LanguageTexts& texts,
                    HistoryWriter& history, NotificationSenders& senders, LogSink& log);

    void SetSaveEvents(bool on) { m_saveEvents = on; }

    void EventsRuner(int eventId) override;
    // One second of the queue (from the one-second timer).
    void QueueTick();
    void SendEvents(int eventId, int channel);

    const PendingActions& Pending() const { return m_pending; }

  private:
    const TEventsCollection& m_events;
    const LanguageTexts& m_texts;
    HistoryWriter& m_history;
    NotificationSenders& m_senders;
    LogSink& m_log;
    PendingActions m_pending;
    bool m_saveEvents = false;
};

}  // namespace qv
