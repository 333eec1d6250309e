#include "manager/animation_view.h"

#include <QLinearGradient>
#include <QPainter>

namespace qv {

namespace {

constexpr int kFrameCount = 8;

struct Look {
    QColor top;
    QColor bottom;
    QColor light;
};

Look LookOf(Animation animation) {
    switch (animation) {
        case Animation::Normal:
            return {QColor(24, 70, 40), QColor(8, 24, 14), QColor(90, 230, 120)};
        case Animation::Alarm:
            return {QColor(110, 28, 20), QColor(30, 8, 6), QColor(255, 120, 60)};
        case Animation::Start:
            break;
    }
    return {QColor(40, 44, 52), QColor(12, 14, 18), QColor(150, 160, 175)};
}

}  // namespace

AnimationView::AnimationView(QWidget* parent) : QWidget(parent) {
    m_frames.setInterval(150);
    QObject::connect(&m_frames, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrameCount;
        update();
    });
}

void AnimationView::SetAnimation(Animation animation) {
    m_animation = animation;
    m_frame = 0;
    update();
}

void AnimationView::Play() {
    m_frames.start();
}

void AnimationView::Stop() {
    m_frames.stop();
}

void AnimationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Look look = LookOf(m_animation);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, look.top);
    background.setColorAt(1, look.bottom);
    painter.fillRect(rect(), background);

    // The UPS: a box with a row of lights along which one bright light runs.
    QRectF box(width() * 0.3, height() * 0.25, width() * 0.4, height() * 0.5);
    painter.setPen(QPen(look.light, 2));
    painter.setBrush(look.bottom);
    painter.drawRoundedRect(box, 12, 12);
    double step = box.width() / (kFrameCount + 1);
    for (int i = 0; i < kFrameCount; ++i) {
        QColor light = i == m_frame ? look.light : look.light.darker(300);
        painter.setPen(Qt::NoPen);
        painter.setBrush(light);
        painter.drawEllipse(QPointF(box.left() + step * (i + 1), box.bottom() - box.height() * 0.2),
                            5, 5);
    }
    QFont big = font();
    big.setPointSize(28);
    big.setBold(true);
    painter.setFont(big);
    painter.setPen(look.light);
    painter.drawText(box.adjusted(0, 0, 0, -box.height() * 0.3), Qt::AlignCenter, "UPS");
}

}  // namespace qv
