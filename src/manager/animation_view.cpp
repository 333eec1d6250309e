#include "manager/animation_view.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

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

    // Between the bars: the mains as a wave (flat while waiting or in alarm) on the left, and
    // the UPS, a box with a row of lights along which one bright light runs, on the right.
    QRectF mains(width() * 0.14, height() * 0.35, width() * 0.29, height() * 0.3);
    QPainterPath wave(QPointF(mains.left(), mains.center().y()));
    bool powered = m_animation == Animation::Normal;
    for (int x = 1; x <= 100; ++x) {
        double swing =
            powered ? std::sin((x / 100.0 + m_frame / double(kFrameCount)) * 4 * M_PI) : 0;
        wave.lineTo(mains.left() + mains.width() * x / 100.0,
                    mains.center().y() - swing * mains.height() / 2);
    }
    painter.setPen(QPen(look.light, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);

    QRectF box(width() * 0.58, height() * 0.3, width() * 0.28, height() * 0.4);
    painter.setPen(QPen(look.light, 2));
    painter.setBrush(look.bottom);
    painter.drawRoundedRect(box, 12, 12);
    double step = box.width() / (kFrameCount + 1);
    for (int i = 0; i < kFrameCount; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(i == m_frame ? look.light : look.light.darker(300));
        painter.drawEllipse(QPointF(box.left() + step * (i + 1), box.bottom() - box.height() * 0.2),
                            5, 5);
    }
    QFont big = font();
    big.setPointSize(24);
    big.setBold(true);
    painter.setFont(big);
    painter.setPen(look.light);
    painter.drawText(box.adjusted(0, 0, 0, -box.height() * 0.3), Qt::AlignCenter, "UPS");
}

}  // namespace qv
