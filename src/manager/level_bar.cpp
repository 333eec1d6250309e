/*
 * Paints a bar that fills from the minimum toward the maximum in proportion to the position, green
 * up to the overload value and red beyond it, with the value optionally written in the middle. The
 * position is clamped into the range whenever it or the range changes, and each change schedules a
 * repaint.
 */
#include "manager/level_bar.h"

#include <QPainter>
#include <algorithm>

namespace qv {

LevelBar::LevelBar(Qt::Orientation orientation, double minimum, double maximum, double overload,
                   bool showValue, QWidget* parent)
    : QWidget(parent),
      m_orientation(orientation),
      m_minimum(minimum),
      m_maximum(maximum),
      m_overload(overload),
      m_position(minimum),
      m_showValue(showValue) {
    if (orientation == Qt::Vertical) {
        setMinimumSize(22, 80);
    } else {
        setMinimumSize(80, 18);
    }
}

void LevelBar::SetRange(double minimum, double maximum, double overload) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_overload = overload;
    // Applying the old position again clamps it into the new range and schedules a repaint.
    SetPosition(m_position);
}

void LevelBar::SetPosition(double position) {
    m_position = std::clamp(position, m_minimum, m_maximum);
    update();
}

void LevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(frame, QColor(32, 36, 40));
    double span = m_maximum - m_minimum;
    auto share = [&](double value) {
        // A span of zero or less fills nothing instead of dividing by it. Example: range 0..200,
        // position 150 and overload 120 give filled 0.75 and normal 0.6, so the bar is green to
        // 0.6 and red from 0.6 to 0.75.
        return span > 0 ? std::clamp((value - m_minimum) / span, 0.0, 1.0) : 0.0;
    };
    double filled = share(m_position);
    double normal = std::min(filled, share(m_overload));
    // The filled part, from the bottom (vertical) or the left (horizontal): green up to the
    // overload value, red beyond it.
    auto part = [&](double from, double to) {
        if (m_orientation == Qt::Vertical) {
            double h = frame.height();
            return QRectF(frame.left(), frame.bottom() - to * h, frame.width(), (to - from) * h);
        }
        double w = frame.width();
        return QRectF(frame.left() + from * w, frame.top(), (to - from) * w, frame.height());
    };
    painter.fillRect(part(0, normal), QColor(60, 180, 75));
    if (filled > normal)
        painter.fillRect(part(normal, filled), QColor(220, 50, 47));
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(frame);
    if (m_showValue) {
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_position, 'f', 1));
    }
}

}  // namespace qv
