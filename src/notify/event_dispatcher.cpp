#include "notify/event_dispatcher.h"

#include <exception>

namespace qv {

EventDispatcher::EventDispatcher(const TEventsCollection& events, const LanguageTexts& texts,
                                 HistoryWriter& history, NotificationSenders& senders, LogSink& log)
    : m_events(events), m_texts(texts), m_history(history), m_senders(senders), m_log(log) {}

void EventDispatcher::EventsRuner(int eventId) {
    if (int opposite = OppositeEventOf(eventId))
        m_pending.CancelPending(opposite);
    std::string text = m_texts.Text(eventId);
    m_log.Info("Occur Event #" + std::to_string(eventId) + " (" + text + ")");
    if (m_saveEvents)
        m_history.Save(text);
    const TEventsCollectionItem* item = m_events.FindEvent(eventId);
    if (!item)
        return;
    try {
        const struct {
            bool enabled;
            int delay;
        } channels[kChannelCount] = {{item->Enable1, item->Delay1},
                                     {item->Enable2, item->Delay2},
                                     {item->Enable3, item->Delay3},
                                     {item->Enable4, item->Delay4}};
        for (int channel = 0; channel < kChannelCount; ++channel) {
            if (!channels[channel].enabled)
                continue;
            if (eventId == 2) {
                SendEvents(eventId, channel);
            } else {
                m_pending.Queue(eventId, channel, channels[channel].delay);
            }
        }
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error EventsRuner: ") + error.what());
    }
}

void EventDispatcher::QueueTick() {
    for (const auto& action : m_pending.Tick())
        SendEvents(action.eventId, action.channel);
}

void EventDispatcher::SendEvents(int eventId, int channel) {
    if (!m_events.FindEvent(eventId))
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
            default:
                break;
        }
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error SendEvents: ") + error.what());
    }
}

}  // namespace qv
