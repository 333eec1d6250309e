#include "service/asio_scheduler.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <memory>

namespace qv {

void AsioScheduler::After(std::chrono::milliseconds delay, std::function<void()> task) {
    auto timer = std::make_shared<asio::steady_timer>(m_io, m_scale(delay));
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
        if (!error)
            task();
    });
}

void AsioScheduler::Post(std::function<void()> task) {
    asio::post(m_io, std::move(task));
}

std::chrono::steady_clock::time_point AsioScheduler::Now() const {
    // Real time since the start, stretched by the factor by which the delays are shortened.
    return m_start + (std::chrono::steady_clock::now() - m_start) * m_scale.Factor();
}

}  // namespace qv
