#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace qv {

// What a limit remembers of each client address, for at most `capacity` addresses: when a new
// one comes and there is no room, the one seen longest ago is forgotten, so that an attacker
// with many addresses costs bounded memory.
template <typename Record>
class BoundedRecords {
  public:
    using Clock = std::chrono::steady_clock;

    explicit BoundedRecords(size_t capacity) : m_capacity(capacity) {}

    // The address's record, made fresh when unknown; marked as seen now.
    Record& Find(const std::string& key, Clock::time_point now) {
        auto found = m_records.find(key);
        if (found == m_records.end()) {
            if (m_records.size() >= m_capacity && !m_records.empty()) {
                auto oldest = std::min_element(m_records.begin(), m_records.end(),
                                               [](const auto& a, const auto& b) {
                                                   return a.second.lastSeen < b.second.lastSeen;
                                               });
                m_records.erase(oldest);
            }
            found = m_records.emplace(key, Entry{}).first;
        }
        found->second.lastSeen = now;
        return found->second.record;
    }

    // The record when the address is known; nothing is made.
    Record* Known(const std::string& key) {
        auto found = m_records.find(key);
        return found == m_records.end() ? nullptr : &found->second.record;
    }

  private:
    struct Entry {
        Record record{};
        Clock::time_point lastSeen{};
    };
    size_t m_capacity;
    std::unordered_map<std::string, Entry> m_records;
};

}  // namespace qv
