/*
 * Draws a year as a grid of day cells and turns mouse input into a selected range of day numbers.
 * paintEvent walks the twelve rows and 31 columns, painting each month's button and day cell;
 * CellRect, CellAt and MonthButtonRect work positions out from the widget's current size, so cells
 * stretch with it. Presses and drags set m_selectionStart and m_selectionEnd in order, and
 * m_dragAnchor holds the fixed end from a left press until its release. State changes call
 * update() for a repaint, and SetYear clears the selection because stored day numbers belong to
 * the shown year.
 */
#include "manager/year_planner.h"

#include "shared/date_time.h"

#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>

namespace qv {

namespace {

// Fixed pixel sizes of the month-name column and the header row; whatever width and height remain
// is shared among the 31 by 12 day cells.
constexpr int kMonthColumnWidth = 84;
constexpr int kHeaderHeight = 26;
constexpr int kYearButtonWidth = 20;
constexpr int kColumns = 31;
constexpr int kRows = 12;
const QColor kGridColour(128, 128, 128);
const QColor kSelectionShade(0, 0, 128, 110);
const QColor kTodayColour(255, 0, 0);

// A flat arrow button in the header, inset 3 px from the top and bottom (20 px tall when the
// header is 26).
QToolButton* AddYearButton(QWidget* parent, const char* name, Qt::ArrowType arrow, int x) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setGeometry(x, 3, kYearButtonWidth, kHeaderHeight - 6);
    return button;
}

}  // namespace

// Counts WeekdayOf results 0 and 6 as the weekend.
bool IsWeekend(int dayNumber) {
    int weekday = WeekdayOf(dayNumber);
    return weekday == 0 || weekday == 6;
}

// Mouse tracking delivers moves without a pressed button, which the hover outline needs; an opaque
// paint event is allowed because paintEvent fills the whole rect first. The next-year button sits
// at x = 84 - 20 - 2 = 62, so the two buttons flank the year text drawn from x 20 to 64.
YearPlanner::YearPlanner(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    btPriorYear = AddYearButton(this, "btPriorYear", Qt::LeftArrow, 2);
    btNextYear =
        AddYearButton(this, "btNextYear", Qt::RightArrow, kMonthColumnWidth - kYearButtonWidth - 2);
    connect(btPriorYear, &QToolButton::clicked, this, [this] { SetYear(m_year - 1); });
    connect(btNextYear, &QToolButton::clicked, this, [this] { SetYear(m_year + 1); });
}

// The inverse of ColumnWidth and RowHeight: cells of 20 x 18 give 84 + 31 * 20 = 704 by 26 + 12 *
// 18 = 242.
QSize YearPlanner::SizeForCells(QSize cell) {
    return {kMonthColumnWidth + kColumns * cell.width(), kHeaderHeight + kRows * cell.height()};
}

// ClearSelection runs even when the year stays the same. The handler runs only on a real change,
// so SetYear(10000) while 9999 is shown clamps to 9999 and calls nothing.
void YearPlanner::SetYear(int year) {
    year = std::clamp(year, kFirstYear, kLastYear);
    bool changed = year != m_year;
    m_year = year;
    ClearSelection();
    if (changed && m_yearChanged)
        m_yearChanged();
}

void YearPlanner::SetToday(std::optional<int> day) {
    m_today = day;
    update();
}

// Checks the month's real length in m_year, so month 2, day 30 gives none, and so does day 29 in a
// year that is not a leap year.
std::optional<int> YearPlanner::CellDate(const Cell& cell) const {
    if (cell.month < 1 || cell.month > kRows || cell.day < 1 ||
        cell.day > DaysInMonth(m_year, cell.month))
        return std::nullopt;
    return DayNumber(m_year, cell.month, cell.day);
}

// Takes the dates as given, without checking that they fall in the shown year.
void YearPlanner::SelectRange(int oneDay, int otherDay) {
    m_selectionStart = std::min(oneDay, otherDay);
    m_selectionEnd = std::max(oneDay, otherDay);
    update();
}

void YearPlanner::ClearSelection() {
    m_selectionStart.reset();
    m_selectionEnd.reset();
    update();
}

// Inclusive at both ends; start and end are always set and reset together, so testing the start is
// enough.
bool YearPlanner::CellSelected(const Cell& cell) const {
    auto date = CellDate(cell);
    return date && m_selectionStart && *date >= *m_selectionStart && *date <= *m_selectionEnd;
}

// at() throws std::out_of_range for a month outside 1..12 or a day outside 1..31. A colour given
// to a day the month lacks is stored, but PaintedColour ignores it. Only this cell's rectangle is
// repainted.
void YearPlanner::SetCellColour(const Cell& cell, std::optional<QColor> colour) {
    m_colours.at(static_cast<size_t>(cell.month - 1)).at(static_cast<size_t>(cell.day - 1)) =
        colour;
    update(CellRect(cell));
}

std::optional<QColor> YearPlanner::CellColour(const Cell& cell) const {
    return m_colours.at(static_cast<size_t>(cell.month - 1)).at(static_cast<size_t>(cell.day - 1));
}

// Assigning {} empties every optional in all 12 x 31 slots.
void YearPlanner::ClearCellColours() {
    m_colours = {};
    update();
}

// Precedence: a day the month lacks is always grey, then the cell's own colour, then weekend
// yellow or weekday white.
QColor YearPlanner::PaintedColour(const Cell& cell) const {
    auto date = CellDate(cell);
    if (!date)
        return kNoDayColour;
    if (auto own = CellColour(cell))
        return *own;
    return IsWeekend(*date) ? kWeekendColour : kWeekdayColour;
}

// Integer division leaves the remainder unused at the right edge: a width of 700 gives (700 - 84)
// / 31 = 19, so the grid ends at x 673. The minimum of 1 keeps CellAt from dividing by zero when
// the widget is narrower than the month column.
int YearPlanner::ColumnWidth() const {
    return std::max(1, (width() - kMonthColumnWidth) / kColumns);
}

int YearPlanner::RowHeight() const {
    return std::max(1, (height() - kHeaderHeight) / kRows);
}

QRect YearPlanner::CellRect(const Cell& cell) const {
    return QRect(kMonthColumnWidth + (cell.day - 1) * ColumnWidth(),
                 kHeaderHeight + (cell.month - 1) * RowHeight(), ColumnWidth(), RowHeight());
}

QRect YearPlanner::MonthButtonRect(int month) const {
    return QRect(0, kHeaderHeight + (month - 1) * RowHeight(), kMonthColumnWidth, RowHeight());
}

// The explicit x and y checks are needed because division truncates toward zero: with 19 px
// columns, x = 80 gives (80 - 84) / 19 = 0, which would wrongly be column 0. Points in the unused
// margin give column 31 or row 12 and are rejected.
std::optional<YearPlanner::Cell> YearPlanner::CellAt(const QPoint& point) const {
    int column = (point.x() - kMonthColumnWidth) / ColumnWidth();
    int row = (point.y() - kHeaderHeight) / RowHeight();
    if (point.x() < kMonthColumnWidth || point.y() < kHeaderHeight || column >= kColumns ||
        row >= kRows)
        return std::nullopt;
    return Cell{row + 1, column + 1};
}

std::optional<int> YearPlanner::MonthButtonAt(const QPoint& point) const {
    for (int month = 1; month <= kRows; ++month) {
        if (MonthButtonRect(month).contains(point))
            return month;
    }
    return std::nullopt;
}

// A left press on a day starts a drag; with Shift and an existing selection, the anchor becomes
// the current selection start, not the day first clicked. A left press on a month button selects
// that month from the 1st to its last day. A press on a grey cell or the header leaves the
// selection alone. A right press on an unselected day selects just that day, while a right press
// inside the selection keeps it.
void YearPlanner::mousePressEvent(QMouseEvent* event) {
    QPoint point = event->position().toPoint();
    auto cell = CellAt(point);
    if (cell)
        m_hovered = cell;
    auto date = cell ? CellDate(*cell) : std::nullopt;
    if (event->button() == Qt::LeftButton) {
        if (date) {
            bool extend = (event->modifiers() & Qt::ShiftModifier) && m_selectionStart;
            m_dragAnchor = extend ? *m_selectionStart : *date;
            SelectRange(*m_dragAnchor, *date);
        } else if (auto month = MonthButtonAt(point)) {
            SelectRange(DayNumber(m_year, *month, 1),
                        DayNumber(m_year, *month, DaysInMonth(m_year, *month)));
        }
    } else if (event->button() == Qt::RightButton && date && !CellSelected(*cell)) {
        // The menu's task actions work on the selection: it follows the day right-clicked.
        SelectRange(*date, *date);
    }
    update();
}

// Acts only when the pointer enters a different cell, so the selection grows cell by cell. Grey
// cells move the hover outline but not the selection, and without a left-press anchor a move only
// changes the hover.
void YearPlanner::mouseMoveEvent(QMouseEvent* event) {
    auto cell = CellAt(event->position().toPoint());
    if (!cell || cell == m_hovered)
        return;
    m_hovered = cell;
    auto date = CellDate(*cell);
    if ((event->buttons() & Qt::LeftButton) && m_dragAnchor && date)
        SelectRange(*m_dragAnchor, *date);
    update();
}

// Clears the anchor so later moves stop extending, then calls the click handler after every left
// release, wherever the press landed.
void YearPlanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragAnchor.reset();
    if (m_clicked)
        m_clicked();
}

// Calls the handler only when the double click lands on a day the month has.
void YearPlanner::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    auto cell = CellAt(event->position().toPoint());
    if (cell && CellDate(*cell) && m_doubleClicked)
        m_doubleClicked();
}

// exec() runs the menu's own event loop at the requested position, wherever on the widget that is;
// the selection is whatever the press handler left.
void YearPlanner::contextMenuEvent(QContextMenuEvent* event) {
    if (m_popup)
        m_popup->exec(event->globalPos());
}

// Fills the background first, as the opaque-paint attribute requires, then paints the header, then
// each month's button followed by its 31 cells.
void YearPlanner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    PaintHeader(painter);
    for (int month = 1; month <= kRows; ++month) {
        PaintMonthButton(painter, month);
        for (int day = 1; day <= kColumns; ++day)
            PaintCell(painter, {month, day});
    }
}

// The year is centred between the two arrow buttons; each day number is placed over its column
// using month 1's cell rect, so the numbers follow the column width.
void YearPlanner::PaintHeader(QPainter& painter) {
    painter.setPen(palette().windowText().color());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(
        QRect(kYearButtonWidth, 0, kMonthColumnWidth - 2 * kYearButtonWidth, kHeaderHeight),
        Qt::AlignCenter, QString::number(m_year));
    painter.setFont(font());
    for (int day = 1; day <= kColumns; ++day) {
        QRect column = CellRect({1, day});
        painter.drawText(QRect(column.left(), 0, column.width(), kHeaderHeight), Qt::AlignCenter,
                         QString::number(day));
    }
}

// The month buttons are styled drawings, not widgets: a click on one is found by MonthButtonAt.
// The 1 px inset leaves gaps between rows, and the name comes from the current locale.
void YearPlanner::PaintMonthButton(QPainter& painter, int month) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = MonthButtonRect(month).adjusted(1, 1, -1, -1);
    button.text = QLocale().standaloneMonthName(month, QLocale::LongFormat);
    button.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButton, &button, &painter, this);
}

// Layers, in order: background colour, the semi-transparent selection shade (alpha 110, so the
// colour still shows), today's circle, the grid line, then the hover outline one pixel inside it.
// The rects shrink by 1 because a pen-drawn QRect covers one pixel more than its width and height.
void YearPlanner::PaintCell(QPainter& painter, const Cell& cell) {
    QRect area = CellRect(cell);
    painter.fillRect(area, PaintedColour(cell));
    if (CellSelected(cell))
        painter.fillRect(area, kSelectionShade);
    auto date = CellDate(cell);
    if (date && date == m_today) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kTodayColour, 2));
        painter.drawEllipse(QRectF(area).adjusted(2.5, 2.5, -2.5, -2.5));
        painter.restore();
    }
    painter.setPen(kGridColour);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (cell == m_hovered) {
        painter.setPen(palette().windowText().color());
        painter.drawRect(area.adjusted(1, 1, -2, -2));
    }
}

}  // namespace qv
