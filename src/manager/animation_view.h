#pragma once

#include "manager/status_display.h"

#include <QTimer>
#include <QWidget>

namespace qv {

// The simple face's animation area: a drawing for each animation of the status display
// ("BEGIMG" waiting for the UPS, "OKIMG" normal work, "AVRIMG" an alarm) whose running light
// moves while it plays.
class AnimationView final : public QWidget {
  public:
    explicit AnimationView(QWidget* parent = nullptr);

    void SetAnimation(Animation animation);
    Animation Shown() const { return m_animation; }
    void Play();
    void Stop();
    bool Playing() const { return m_frames.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Animation m_animation = Animation::Start;
    QTimer m_frames;
    int m_frame = 0;
};

}  // namespace qv
