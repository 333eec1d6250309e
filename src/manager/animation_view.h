#pragma once

#include "manager/status_display.h"

#include <QMovie>
#include <QString>
#include <QWidget>

namespace qv {

// The simple face's animation area: one of three animated images of the program's resources
// ("BEGIMG" waiting for the UPS, "OKIMG" normal work, "AVRIMG" an alarm), drawn over the whole
// area.
class AnimationView final : public QWidget {
  public:
    explicit AnimationView(QWidget* parent = nullptr);

    // The resource the animation's image is loaded from.
    static QString ResourceOf(Animation animation);

    void SetAnimation(Animation animation);
    Animation Shown() const { return m_animation; }
    void Play();
    void Stop();
    bool Playing() const { return m_movie.state() == QMovie::Running; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Animation m_animation = Animation::Start;
    QMovie m_movie;
};

}  // namespace qv
