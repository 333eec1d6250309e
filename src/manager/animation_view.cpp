/*
 * Plays one of three animated resources in a widget, repainting on each frame. SetAnimation swaps
 * the file and shows its first frame without starting it. Play and Stop control playback.
 */
#include "manager/animation_view.h"

#include <QPainter>

namespace qv {

AnimationView::AnimationView(QWidget* parent) : QWidget(parent) {
    // Each new frame only schedules a repaint; paintEvent then draws the current pixmap.
    QObject::connect(&m_movie, &QMovie::frameChanged, this, [this] { update(); });
    SetAnimation(Animation::Start);
}

QString AnimationView::ResourceOf(Animation animation) {
    switch (animation) {
        case Animation::Normal:
            return ":/animations/okimg.gif";
        case Animation::Alarm:
            return ":/animations/avrimg.gif";
        case Animation::Start:
            break;
    }
    // Start, and any value the switch does not name, shows the waiting animation.
    return ":/animations/begimg.gif";
}

void AnimationView::SetAnimation(Animation animation) {
    m_animation = animation;
    m_movie.stop();
    m_movie.setFileName(ResourceOf(animation));
    // Shows the first frame of the new file even while the movie is stopped.
    m_movie.jumpToFrame(0);
    update();
}

void AnimationView::Play() {
    if (m_movie.state() != QMovie::Running)
        m_movie.start();
}

void AnimationView::Stop() {
    m_movie.stop();
}

void AnimationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Stretches the frame over the whole widget, whatever the image's own size.
    painter.drawPixmap(rect(), m_movie.currentPixmap());
}

}  // namespace qv
