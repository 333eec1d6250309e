/*
 * Keeps delayed notification actions as a vector of string-keyed countdowns. Queue adds an entry
 * or resets an existing one. CancelPending removes an event's entries on every channel. Tick,
 * called once a second, counts the entries down and returns those that have expired, decoding
 * event and channel back out of the key.
 */
#include "shared/pending_actions.h"

#include "shared/text.h"

#include <algorithm>

namespace qv {

std::string PendingActions::KeyOf(int eventId, int channel) {
    return std::to_string(eventId) + "," + std::to_string(channel);
}

void PendingActions::Queue(int eventId, int channel, int delaySeconds) {
    std::string key = KeyOf(eventId, channel);
    auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& e) { return e.key == key; });
    if (entry == m_entries.end()) {
        m_entries.push_back({key, delaySeconds});
    } else {
        entry->counter = delaySeconds;
    }
}

void PendingActions::CancelPending(int eventId) {
    for (int channel = 0; channel < kChannelCount; ++channel) {
        std::string key = KeyOf(eventId, channel);
        std::erase_if(m_entries, [&](const Entry& e) { return e.key == key; });
    }
}

std::vector<PendingActions::Action> PendingActions::Tick() {
    std::vector<Action> due;
    for (size_t i = 0; i < m_entries.size();) {
        Entry& entry = m_entries[i];
        // With delay 2 the counter reads 1, 0, then -1 on the next three ticks, so the action
        // leaves on the third tick. Erasing at i keeps i, so the next entry is examined next.
        if (--entry.counter >= 0) {
            ++i;
            continue;
        }
        int eventId = ParseInt(FieldOf(entry.key, 0, ',')).value_or(-1);
        int channel = ParseInt(FieldOf(entry.key, 1, ',')).value_or(-1);
        m_entries.erase(m_entries.begin() + static_cast<long>(i));
        if (eventId >= 0 && channel >= 0)
            due.push_back({eventId, channel});
    }
    return due;
}

int OppositeEventOf(int eventId) {
    switch (eventId) {
        case 9:
        case 11:
        case 13:
        case 15:
        case 17:
        case 19:
            return eventId - 1;
        default:
            return 0;
    }
}

}  // namespace qv
