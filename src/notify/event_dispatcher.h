#pragma once

#include "notify/history_writer.h"
#include "platform/log_sink.h"
#include "shared/event_sink.h"
#include "shared/events_collection.h"
#include "shared/pending_actions.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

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

// Where the service's and the manager's dispatchers differ; the defaults are the service's.
struct DispatcherOptions {
    // Event 2 (the service stopping) performs its actions at once, since no tick follows;
    // the manager queues it like every other event.
    bool stopEventAtOnce = true;
    // Set, a failed lookup of the event's text is logged with this prefix (the manager's
    // "(3699) ") and the event goes on with an empty text; unset, the failure reaches the caller.
    std::optional<std::string> textFailurePrefix;
    // The prefix of an error that escapes a sender, by channel.
    std::array<std::string, kChannelCount> sendErrorPrefixes = {
        "Error SendEvents: ", "Error SendEvents: ", "Error SendEvents: ", "Error SendEvents: "};
    // A failure while queuing is logged as "Error EventsRuner: "; the manager lets it reach
    // the caller.
    bool catchRunnerFailures = true;
    // Called once the actions of an event with an item are queued (the manager brings its
    // next queue tick forward).
    std::function<void()> afterQueuing;
};

// The one entry point of every event (EventsRuner): drops the opposite event's waiting actions,
// writes the events history, and queues each enabled channel of the event's item with its delay.
class EventDispatcher final : public EventSink {
  public:
    // The text of an event in the current language (the events history line).
    using EventText = std::function<std::string(int eventId)>;

    EventDispatcher(const TEventsCollection& events, EventText text, HistoryWriter& history,
                    NotificationSenders& senders, LogSink& log, DispatcherOptions options = {});

    void SetSaveEvents(bool on) { m_saveEvents = on; }

    void EventsRuner(int eventId) override;
    // One second of the queue (from the one-second timer).
    void QueueTick();
    void SendEvents(int eventId, int channel);

    const PendingActions& Pending() const { return m_pending; }

  private:
    std::string TextOf(int eventId);
    void Queue(int eventId, const TEventsCollectionItem& item);

    const TEventsCollection& m_events;
    EventText m_text;
    HistoryWriter& m_history;
    NotificationSenders& m_senders;
    LogSink& m_log;
    DispatcherOptions m_options;
    PendingActions m_pending;
    bool m_saveEvents = false;
};

}  // namespace qv
