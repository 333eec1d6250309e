#pragma once

#include <QWidget>

class QSpinBox;

namespace qv {

// The drawing of what follows a power failure: the time axis, the "Clients", "Server" and "UPS"
// bars made of their "Time Delay", "Countdown" and "System Shutdown" segments, the
// "Notification" segment before the UPS switches off, and the legend, with the delay editors
// on their bars. Its right half, the power-on sequence with its editor, lies beyond the width
// of the panel that shows it (kVisibleWidth). Texts are labels named for the language files.
class TimelineView final : public QWidget {
  public:
    // The width of the power-off half; the panel shows no more.
    static constexpr int kVisibleWidth = 700;

    explicit TimelineView(QWidget* parent = nullptr);

    QSpinBox* spClientsShutdown;
    QSpinBox* spServerShutdown;
    QSpinBox* spUPSShutdown;
    QSpinBox* spNotificationDelay;
    QSpinBox* spPowerOnDelay;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv
