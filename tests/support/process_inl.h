/*
 * Polls a condition until a deadline. The condition is checked before the deadline, so a zero
 * limit still tests it once.
 */
#pragma once

#include <thread>

namespace qv::test {

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace qv::test
