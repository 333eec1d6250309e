/*
 * Admit, LoggedIn and Release keep three counters: open connections in all, connections not yet
 * logged in, and connections per address key. Each admitted connection must be released once, with
 * the same key and login state that the counters hold for it. Otherwise the counts drift.
 */
#include "service/network_guard/connection_slots.h"

namespace qv {

ConnectionSlots::Admission ConnectionSlots::Admit(const std::string& key, int cap, bool loggedIn) {
    auto held = m_perAddress.find(key);
    if (held != m_perAddress.end() && held->second >= m_policy.perAddress)
        return Admission::AddressFull;
    // With cap 40 and loggedInShare 4, kept is 10, so connections that have not logged in may fill
    // 30 slots; a share of zero or less keeps none back.
    const int kept = m_policy.loggedInShare > 0 ? cap / m_policy.loggedInShare : 0;
    bool inPlaceOfOldest = false;
    if (m_open >= cap || (!loggedIn && m_anonymous >= cap - kept)) {
        // When full, a logged-in newcomer, or one with no unlogged connection to displace, is
        // refused; otherwise it is counted now and the displaced one's Release brings the totals
        // back.
        if (loggedIn || m_anonymous == 0)
            return Admission::ServerFull;
        inPlaceOfOldest = true;
    }
    ++m_open;
    ++m_perAddress[key];
    if (!loggedIn)
        ++m_anonymous;
    return inPlaceOfOldest ? Admission::AdmittedInPlaceOfOldest : Admission::Admitted;
}

void ConnectionSlots::LoggedIn() {
    if (m_anonymous > 0)
        --m_anonymous;
}

void ConnectionSlots::Release(const std::string& key, bool loggedIn) {
    if (m_open > 0)
        --m_open;
    if (!loggedIn && m_anonymous > 0)
        --m_anonymous;
    if (auto held = m_perAddress.find(key); held != m_perAddress.end() && --held->second <= 0)
        m_perAddress.erase(held);
}

}  // namespace qv
