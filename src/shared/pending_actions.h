#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv {

// Notification channels, in the order the dispatcher handles them.
enum Channel { kMailChannel = 0, kIcqChannel = 1, kBroadcastChannel = 2, kProgramChannel = 3 };
inline constexpr int kChannelCount = 4;

// The queue of delayed notification actions (PendingActions): one entry per event and channel,
// keyed "event,channel", each with the seconds still to wait. An action with delay D falls due
// on the (D + 1)-th tick after it was queued; queuing it again starts its delay anew.
class PendingActions {
  public:
    struct Action {
        int eventId;
        int channel;
        friend bool operator==(const Action&, const Action&) = default;
    };

    void Queue(int eventId, int channel, int delaySeconds);
    // Drops the queued actions of an event on every channel (CancelPending).
    void CancelPending(int eventId);
    // One second passes: the actions now due, in queue order, leave the queue.
    std::vector<Action> Tick();

    size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }

  private:
    struct Entry {
        std::string key;
        int counter;
    };
    static std::string KeyOf(int eventId, int channel);

    std::vector<Entry> m_entries;
};

// The event whose queued actions an event drops: 9 drops 8, 11 drops 10 ... 19 drops 18.
int OppositeEventOf(int eventId);

}  // namespace qv
