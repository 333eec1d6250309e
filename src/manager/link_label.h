#pragma once

#include <QLabel>
#include <functional>

namespace qv {

// A label that reads as a link (underlined, a pointing hand over it) and runs `clicked` when
// the left mouse button is released over it.
class LinkLabel final : public QLabel {
  public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

    void SetClicked(std::function<void()> clicked) { m_clicked = std::move(clicked); }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> m_clicked;
};

}  // namespace qv
