#pragma once

#include <QColor>
#include <QWidget>

namespace qv {

// A coloured indicator lamp with its caption beside it; bright when lit, dim when out.
class StatusLamp final : public QWidget {
  public:
    StatusLamp(const QColor& colour, const QString& caption, QWidget* parent = nullptr);

    void SetLit(bool lit);
    bool Lit() const { return m_lit; }
    QColor Colour() const { return m_colour; }
    void SetCaption(const QString& caption);
    QString Caption() const { return m_caption; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_colour;
    QString m_caption;
    bool m_lit = false;
};

}  // namespace qv
