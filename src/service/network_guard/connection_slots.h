#pragma once

#include <string>
#include <unordered_map>

namespace qv {

// The open connections of the network servers, counted in all, per client address and by
// whether they have logged in, so that neither one address nor a crowd of connections that
// never log in can keep a client with the password out: an address holds a few slots at most,
// and connections that have not logged in share what is left of a part of the slots, the
// oldest of them giving way to a newcomer once that part is full.
class ConnectionSlots {
  public:
    struct Policy {
        // Connections one address (an IPv6 /64) may hold at once.
        int perAddress = 10;
        // One slot in this many is kept for connections that have logged in.
        int loggedInShare = 4;
    };

    enum class Admission {
        Admitted,
        // Admitted in place of the oldest connection that has not logged in, which the caller
        // closes.
        AdmittedInPlaceOfOldest,
        ServerFull,   // every slot is held by connections that have logged in
        AddressFull,  // the address holds its share
    };

    ConnectionSlots() = default;
    explicit ConnectionSlots(Policy policy) : m_policy(policy) {}

    // Takes a slot for a new connection from `key`; `cap` is how many may be open now. A
    // connection to a server without a password is logged in from the start.
    Admission Admit(const std::string& key, int cap, bool loggedIn);
    // A connection that had not logged in has.
    void LoggedIn();
    // Gives back the slot of a connection that has closed.
    void Release(const std::string& key, bool loggedIn);

    int Open() const { return m_open; }
    int Anonymous() const { return m_anonymous; }

  private:
    Policy m_policy;
    int m_open = 0;
    int m_anonymous = 0;
    std::unordered_map<std::string, int> m_perAddress;
};

}  // namespace qv
