#pragma once

#include <QColor>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace qv {

// Saturday or Sunday, the days the planner paints yellow.
bool IsWeekend(int dayNumber);

// One year as a grid of twelve month rows by 31 day columns, headed by the year between two
// buttons that change it and by the day numbers; each month's name is a button that selects the
// whole month. Dates are day numbers (shared/date_time.h). A day cell is white, yellow on a
// weekend, or the colour it was given; a day the month lacks (30 February) is grey. Today has a
// red circle, the selected range is shaded, and the cell under the pointer is outlined.
class YearPlanner final : public QWidget {
  public:
    // A day cell: month 1..12, day 1..31.
    struct Cell {
        int month = 1;
        int day = 1;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 9999;
    static inline const QColor kWeekdayColour{255, 255, 255};
    static inline const QColor kWeekendColour{255, 255, 0};
    static inline const QColor kNoDayColour{160, 160, 160};

    explicit YearPlanner(QWidget* parent = nullptr);

    // The planner's size for day cells of `cell`'s size.
    static QSize SizeForCells(QSize cell);

    int Year() const { return m_year; }
    // Shows `year` (kept within kFirstYear..kLastYear): clears the selection and repaints; the
    // year-changed handler runs when the year really changed.
    void SetYear(int year);

    // OnYearChanged, OnClick (a left click, after it has selected), OnDblClick.
    void SetYearChanged(std::function<void()> changed) { m_yearChanged = std::move(changed); }
    void SetClicked(std::function<void()> clicked) { m_clicked = std::move(clicked); }
    void SetDoubleClicked(std::function<void()> clicked) { m_doubleClicked = std::move(clicked); }
    // The menu a right click opens over a day cell.
    void SetPopupMenu(QMenu* menu) { m_popup = menu; }

    // The day marked with a red circle; none marks no day.
    void SetToday(std::optional<int> day);

    // The date of a cell in the shown year; none for a day the month lacks.
    std::optional<int> CellDate(const Cell& cell) const;

    // Selects the days from one date to the other, given in either order.
    void SelectRange(int oneDay, int otherDay);
    void ClearSelection();
    // The first selected day; none while nothing is selected.
    std::optional<int> SelectionStart() const { return m_selectionStart; }
    std::optional<int> SelectionEnd() const { return m_selectionEnd; }
    bool CellSelected(const Cell& cell) const;

    // A cell's own colour, painted instead of the default colours; none gives the defaults back.
    void SetCellColour(const Cell& cell, std::optional<QColor> colour);
    std::optional<QColor> CellColour(const Cell& cell) const;
    void ClearCellColours();
    // The colour the cell's background is painted in, selection and marks aside.
    QColor PaintedColour(const Cell& cell) const;

    // The day cell the pointer last moved over, kept after it has left.
    std::optional<Cell> HoveredCell() const { return m_hovered; }

    // Where a cell and a month's button are drawn.
    QRect CellRect(const Cell& cell) const;
    QRect MonthButtonRect(int month) const;

    QToolButton* btPriorYear;
    QToolButton* btNextYear;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    std::optional<Cell> CellAt(const QPoint& point) const;
    std::optional<int> MonthButtonAt(const QPoint& point) const;
    int ColumnWidth() const;
    int RowHeight() const;
    void PaintHeader(QPainter& painter);
    void PaintMonthButton(QPainter& painter, int month);
    void PaintCell(QPainter& painter, const Cell& cell);

    int m_year = 2005;
    std::optional<int> m_today;
    std::optional<int> m_selectionStart;
    std::optional<int> m_selectionEnd;
    std::optional<int> m_dragAnchor;
    std::optional<Cell> m_hovered;
    std::array<std::array<std::optional<QColor>, 31>, 12> m_colours{};
    QMenu* m_popup = nullptr;
    std::function<void()> m_yearChanged;
    std::function<void()> m_clicked;
    std::function<void()> m_doubleClicked;
};

}  // namespace qv
