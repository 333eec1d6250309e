/*
 * Draws a 32-pixel battery icon at run time: an outline with a terminal and up to four charge
 * bars.
 */
#include "manager/battery_icons.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace qv {

QIcon BatteryIcon(int image) {
    // Images 2 to 6 give 0 to 4 bars; e.g. 9 is clamped to 6 and draws 4 bars, and 0 is clamped to
    // 2 and draws none.
    int bars = std::clamp(image, kFirstBatteryImage, kLastBatteryImage) - kFirstBatteryImage;
    constexpr int kBarCount = kLastBatteryImage - kFirstBatteryImage;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // An empty battery or one with a single bar is drawn red; two or more bars are green.
    QColor charge = bars <= 1 ? QColor(220, 50, 47) : QColor(60, 180, 75);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(3, 8, 24, 18), 3, 3);
    painter.setBrush(Qt::black);
    painter.drawRect(QRectF(27, 13, 3, 8));  // the terminal
    painter.setPen(Qt::NoPen);
    painter.setBrush(charge);
    // The 19 pixels inside the outline are split into 4.75 per bar. Each bar is one pixel narrower
    // than its step, which leaves the gaps between them.
    double step = 19.0 / kBarCount;
    for (int i = 0; i < bars; ++i)
        painter.drawRect(QRectF(6 + i * step, 11, step - 1, 12));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace qv
