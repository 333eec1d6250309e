#pragma once

#include "notify/accounts.h"
#include "notify/channel_senders.h"
#include "notify/event_dispatcher.h"
#include "notify/history_writer.h"
#include "platform/clock.h"
#include "platform/log_files.h"
#include "platform/log_sink.h"
#include "platform/scheduler.h"
#include "platform/time_scale.h"
#include "shared/event_sink.h"
#include "shared/event_texts.h"
#include "shared/events_collection.h"

#include <functional>

namespace qv {

// The events history as the history settings stand at the moment of an event.
struct EventsHistorySource {
    std::function<bool()> saveEvents;  // "Save Events History" is ticked
    std::function<HistoryFile()> file;
};

// The manager's own EventsRuner. In relay mode the service notifies and this does nothing.
// Otherwise it is the notification library's dispatcher and senders with the manager's options:
// every event queued (also event 2), the next queue tick brought forward to 100 ms after an
// event, the senders reading the accounts as the Events tab's fields stand, the manager's log
// prefixes, and the events history written only while it is ticked. The queue ticks on TimerSec,
// the manager's one-second timer, which the control keeps.
class ManagerEvents final : public EventSink {
  public:
    struct Links {
        Scheduler& loop;
        TimeScale scale;
        const TEventsCollection& events;
        const LanguageTexts& texts;
        LogFiles& files;
        const Clock& clock;
        LogSink& log;
        std::function<Accounts()> accounts;
        EventsHistorySource history;
        std::function<void()> queued;  // an event was queued: TimerSec's next tick comes soon
    };

    explicit ManagerEvents(Links links);

    // The manager relays the service (RelayMode): its own events stay quiet.
    void SetRelayMode(bool relay) { m_relayMode = relay; }
    bool RelayMode() const { return m_relayMode; }

    void EventsRuner(int eventId) override;

    // TimerSec's tick of the queue: an action with delay D is performed at the (D + 1)-th tick.
    void QueueTick() { m_dispatcher.QueueTick(); }

    const PendingActions& Pending() const { return m_dispatcher.Pending(); }

  private:
    Links m_links;
    bool m_relayMode = true;
    HistoryWriter m_history;
    ChannelSenders m_senders;
    EventDispatcher m_dispatcher;
};

}  // namespace qv
