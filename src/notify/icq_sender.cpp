#include "notify/icq_sender.h"

#include "notify/detail/oscar_client.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>

namespace qv {

// The network side: an asio loop on a thread of its own. Everything but the constructor and
// the destructor runs on that thread.
struct IcqSender::Worker {
    struct Job {
        IcqRequest request;
        Done done;  // hands the result to the caller's loop
    };

    explicit Worker(IcqLimits limitsGiven) : limits(limitsGiven), thread([this] { io.run(); }) {}

    // Ends the conversation under way at once and lets the loop run out of work.
    ~Worker() {
        asio::post(io, [this] {
            stopping = true;
            queue.clear();
            if (current) {
                current->CancelDeadline();
                current->Abort();
            }
            guard.reset();
        });
        thread.join();
    }

    void Add(Job job) {
        queue.push_back(std::move(job));
        if (running)
            return;
        running = true;
        asio::co_spawn(io, Run(), asio::detached);
    }

    // Works through the queue; a job added while it runs joins the queue.
    asio::awaitable<void> Run() {
        while (!stopping && !queue.empty()) {
            Job job = std::move(queue.front());
            queue.pop_front();
            auto session = std::make_shared<OscarSession>(io.get_executor());
            current = session;
            std::string error;
            try {
                co_await SendOverOscar(*session, job.request, limits);
            } catch (const std::exception& e) {
                error = session->FailureText(e.what());
            }
            session->CancelDeadline();
            session->Abort();
            current.reset();
            if (stopping)
                break;
            job.done(std::move(error));
        }
        running = false;
    }

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);
    IcqLimits limits;
    std::deque<Job> queue;
    bool running = false;
    bool stopping = false;
    std::shared_ptr<OscarSession> current;
    std::thread thread;  // last: it runs the loop over the members above
};

IcqSender::IcqSender(Scheduler& loop, IcqLimits limits) : m_loop(loop), m_limits(limits) {}

IcqSender::~IcqSender() {
    *m_alive = false;
}

void IcqSender::Send(const IcqRequest& request, Done done) {
    // The worker calls this once with the result; the loop calls `done` unless the sender has
    // died in the meantime.
    Done toLoop = [&loop = m_loop, alive = m_alive, done = std::move(done)](std::string error) {
        loop.Post([alive, done, error = std::move(error)] {
            if (*alive && done)
                done(error);
        });
    };
    if (!m_worker) {
        try {
            m_worker = std::make_unique<Worker>(m_limits);
        } catch (const std::system_error& e) {
            toLoop(e.what());
            return;
        }
    }
    asio::post(m_worker->io,
               [worker = m_worker.get(), job = Worker::Job{request, std::move(toLoop)}]() mutable {
                   worker->Add(std::move(job));
               });
}

}  // namespace qv
