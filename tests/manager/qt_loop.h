#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace qv::test {

// Runs the Qt loop until `done` holds; false when it does not within `limitMs` of real time.
inline bool RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace qv::test
