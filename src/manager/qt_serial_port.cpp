#include "manager/qt_serial_port.h"

namespace qv {

namespace {

// A notifier may be dropped from its own signal (a read finds the device gone): it stops
// watching at once and goes when the loop next runs.
void Drop(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

}  // namespace

QtSerialPort::~QtSerialPort() {
    Close();
}

void QtSerialPort::WaitFor(int fd, bool readable, bool writable) {
    if (!readable && !writable) {
        Drop(m_readable);
        Drop(m_writable);
        return;
    }
    if (!m_readable) {
        m_readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                         [this] { Readable(); });
        m_writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(),
                         [this] { Writable(); });
    }
    // A disabled notifier leaves the loop's wait set: arrivals wait for a collection.
    m_readable->setEnabled(readable);
    m_writable->setEnabled(writable);
}

}  // namespace qv
