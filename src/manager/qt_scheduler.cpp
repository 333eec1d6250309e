#include "manager/qt_scheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace qv {

namespace {

int ScaledMilliseconds(TimeScale scale, std::chrono::milliseconds delay) {
    auto scaled = std::chrono::duration_cast<std::chrono::milliseconds>(scale(delay));
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(scaled.count(), 0));
}

// One QTimer, single-shot, whose call is replaced at each arming.
class QtLoopTimer final : public LoopTimer {
  public:
    explicit QtLoopTimer(TimeScale scale) : m_scale(scale) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The call may arm this timer again, which replaces m_fire: run a copy of it.
            auto fire = std::move(m_fire);
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }

    void Arm(std::chrono::milliseconds delay, std::function<void()> fire) override {
        m_fire = std::move(fire);
        m_timer.start(ScaledMilliseconds(m_scale, delay));
    }
    void Cancel() override {
        m_timer.stop();
        m_fire = nullptr;
    }

  private:
    QTimer m_timer;
    TimeScale m_scale;
    std::function<void()> m_fire;
};

}  // namespace

QtScheduler::QtScheduler(TimeScale scale) : m_scale(scale) {}

void QtScheduler::After(std::chrono::milliseconds delay, std::function<void()> task) {
    QTimer::singleShot(ScaledMilliseconds(m_scale, delay), Qt::PreciseTimer, &m_context,
                       std::move(task));
}

void QtScheduler::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(&m_context, std::move(task), Qt::QueuedConnection);
}

std::unique_ptr<LoopTimer> QtScheduler::NewTimer() {
    return std::make_unique<QtLoopTimer>(m_scale);
}

std::unique_ptr<LoopTimer> QtScheduler::NewWireTimer() {
    return std::make_unique<QtLoopTimer>(TimeScale());
}

std::chrono::steady_clock::time_point QtScheduler::Now() const {
    // Real time since the start, stretched by the factor by which the delays are shortened.
    return m_start + (std::chrono::steady_clock::now() - m_start) * m_scale.Factor();
}

}  // namespace qv
