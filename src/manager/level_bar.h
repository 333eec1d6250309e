#pragma once

#include <QWidget>

namespace qv {

// A progress bar over a range of decimals whose part above the overload value shows in red,
// optionally with its value written on it (Qt's QProgressBar takes whole numbers only).
class LevelBar final : public QWidget {
  public:
    LevelBar(Qt::Orientation orientation, double minimum, double maximum, double overload,
             bool showValue, QWidget* parent = nullptr);

    void SetRange(double minimum, double maximum, double overload);
    // The position is kept inside the range.
    void SetPosition(double position);

    double Minimum() const { return m_minimum; }
    double Maximum() const { return m_maximum; }
    double Overload() const { return m_overload; }
    double Position() const { return m_position; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::Orientation m_orientation;
    double m_minimum;
    double m_maximum;
    double m_overload;
    double m_position;
    bool m_showValue;
};

}  // namespace qv
