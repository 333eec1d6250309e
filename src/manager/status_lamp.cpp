/*
 * Draws a round lamp at the widget's left and the caption to its right. SetLit repaints.
 * SetCaption also calls updateGeometry, because sizeHint depends on the caption's width.
 */
#include "manager/status_lamp.h"

#include <QPainter>

namespace qv {

namespace {
constexpr int kLampSize = 14;
constexpr int kGap = 6;
}  // namespace

StatusLamp::StatusLamp(const QColor& colour, const QString& caption, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_caption(caption) {}

void StatusLamp::SetLit(bool lit) {
    m_lit = lit;
    update();
}

void StatusLamp::SetCaption(const QString& caption) {
    m_caption = caption;
    updateGeometry();
    update();
}

QSize StatusLamp::sizeHint() const {
    QFontMetrics metrics(font());
    // Width is lamp, gap, text and 2 spare pixels; height is the taller of lamp and text plus 2.
    // For example, a 16-pixel font gives a height of 18.
    return {kLampSize + kGap + metrics.horizontalAdvance(m_caption) + 2,
            std::max(kLampSize, metrics.height()) + 2};
}

void StatusLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // x = 1 keeps the outline pen inside the widget, and the lamp is centred vertically.
    QRect lamp(1, (height() - kLampSize) / 2, kLampSize, kLampSize);
    painter.setPen(QColor(60, 60, 60));
    // darker(400) gives about a quarter of the brightness while the lamp is out.
    painter.setBrush(m_lit ? m_colour : m_colour.darker(400));
    painter.drawEllipse(lamp);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(lamp.right() + kGap, 0, width() - lamp.right() - kGap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_caption);
}

}  // namespace qv
