/*
 * A QLabel styled as a link that calls its callback only on a left-button release inside the
 * label, so pressing and then dragging off it does not count as a click.
 */
#include "manager/link_label.h"

#include <QMouseEvent>

namespace qv {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setForegroundRole(QPalette::Link);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_clicked)
        m_clicked();
}

}  // namespace qv
