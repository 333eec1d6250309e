/*
 * Routes each event: EventsRuner cancels the opposite event's waiting actions, logs the event,
 * writes its history line when saving is on, then Queue schedules each enabled channel of the
 * event's item in PendingActions. QueueTick passes the due actions to SendEvents, which calls the
 * sender of that channel and logs any exception with the channel's prefix. DispatcherOptions
 * decide which failures are caught and whether event 2 skips the queue.
 */
#include "notify/event_dispatcher.h"

#include <exception>

namespace qv {

EventDispatcher::EventDispatcher(const TEventsCollection& events, EventText text,
                                 HistoryWriter& history, NotificationSenders& senders, LogSink& log,
                                 DispatcherOptions options)
    : m_events(events),
      m_text(std::move(text)),
      m_history(history),
      m_senders(senders),
      m_log(log),
      m_options(std::move(options)) {}

void EventDispatcher::EventsRuner(int eventId) {
    // An opposite of 0 means none; the cancel happens before this event queues anything.
    if (int opposite = OppositeEventOf(eventId))
        m_pending.CancelPending(opposite);
    std::string text = TextOf(eventId);
    m_log.Info("Occur Event #" + std::to_string(eventId) + " (" + text + ")");
    // The history line is written even for an event without an item.
    if (m_saveEvents)
        m_history.Save(text);
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (!item)
        return;
    // Without catching, an exception from queuing reaches the caller of EventsRuner.
    if (!m_options.catchRunnerFailures)
        return Queue(eventId, *item);
    try {
        Queue(eventId, *item);
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error EventsRuner: ") + error.what());
    }
}

std::string EventDispatcher::TextOf(int eventId) {
    if (!m_options.textFailurePrefix)
        return m_text(eventId);
    try {
        return m_text(eventId);
    } catch (const std::exception& error) {
        m_log.Error(*m_options.textFailurePrefix + error.what());
        return {};
    }
}

void EventDispatcher::Queue(int eventId, const TEventsCollectionItem& item) {
    // The Enable/Delay pairs are listed in order, so the array index is the channel number passed
    // to SendEvents and PendingActions.
    const struct {
        bool enabled;
        int delay;
    } channels[kChannelCount] = {{item.Enable1, item.Delay1},
                                 {item.Enable2, item.Delay2},
                                 {item.Enable3, item.Delay3},
                                 {item.Enable4, item.Delay4}};
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (!channels[channel].enabled)
            continue;
        // With stopEventAtOnce, event 2 sends at once and its delay is ignored.
        if (eventId == 2 && m_options.stopEventAtOnce) {
            SendEvents(eventId, channel);
        } else {
            m_pending.Queue(eventId, channel, channels[channel].delay);
        }
    }
    // Runs whenever the event has an item, even when no channel is enabled.
    if (m_options.afterQueuing)
        m_options.afterQueuing();
}

void EventDispatcher::QueueTick() {
    for (const auto& action : m_pending.Tick())
        SendEvents(action.eventId, action.channel);
}

void EventDispatcher::SendEvents(int eventId, int channel) {
    // An event removed from the collection since it was queued is dropped silently, as is a
    // channel out of range.
    if (!m_events.FindEvent(eventId) || channel < 0 || channel >= kChannelCount)
        return;
    try {
        switch (channel) {
            case kMailChannel:
                m_senders.SendMail(eventId);
                break;
            case kIcqChannel:
                m_senders.SendICQ(eventId);
                break;
            case kBroadcastChannel:
                m_senders.SendBrodcast(eventId);
                break;
            case kProgramChannel:
                m_senders.ExecuteProgramm(eventId);
                break;
        }
    } catch (const std::exception& error) {
        // The range check above keeps this index within the prefix array.
        m_log.Error(m_options.sendErrorPrefixes[static_cast<size_t>(channel)] + error.what());
    }
}

}  // namespace qv
