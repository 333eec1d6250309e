#include "notify/icq_sender.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <deque>
#include <exception>

namespace qv {

struct IcqSender::State {
    State(asio::io_context& context, IcqLimits limitsGiven) : io(context), limits(limitsGiven) {}

    struct Job {
        IcqRequest request;
        Done done;
    };

    asio::io_context& io;
    IcqLimits limits;
    std::deque<Job> queue;
    bool running = false;
    bool alive = true;
    std::shared_ptr<OscarSession> current;
};

asio::awaitable<void> IcqSender::Run(std::shared_ptr<State> state) {
    while (state->alive && !state->queue.empty()) {
        auto job = std::move(state->queue.front());
        state->queue.pop_front();
        auto session = std::make_shared<OscarSession>(state->io.get_executor());
        state->current = session;
        std::string error;
        try {
            co_await SendOverOscar(*session, job.request, state->limits);
        } catch (const std::exception& e) {
            error = session->FailureText(e.what());
        }
        session->CancelDeadline();
        session->Abort();
        state->current.reset();
        if (!state->alive)
            break;
        if (job.done)
            job.done(std::move(error));
    }
    state->running = false;
}

IcqSender::IcqSender(asio::io_context& io, IcqLimits limits)
    : m_state(std::make_shared<State>(io, limits)) {}

IcqSender::~IcqSender() {
    m_state->alive = false;
    m_state->queue.clear();
    if (m_state->current) {
        m_state->current->CancelDeadline();
        m_state->current->Abort();
    }
}

void IcqSender::Send(const IcqRequest& request, Done done) {
    m_state->queue.push_back({request, std::move(done)});
    if (m_state->running)
        return;
    m_state->running = true;
    asio::co_spawn(m_state->io, Run(m_state), asio::detached);
}

}  // namespace qv
