#pragma once

#include "manager/year_planner.h"

#include <QApplication>
#include <QMouseEvent>

namespace qv::test {

// Mouse events as the window system sends them to the year planner, at the centre of a cell or
// of a month's button.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint point, Qt::MouseButton button,
                      Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, point, widget.mapToGlobal(point), button, held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

inline QPoint CentreOf(const YearPlanner& planner, const YearPlanner::Cell& cell) {
    return planner.CellRect(cell).center();
}

// A press and release of one button over a cell.
inline void Click(YearPlanner& planner, const YearPlanner::Cell& cell,
                  Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QPoint point = CentreOf(planner, cell);
    SendMouse(planner, QEvent::MouseButtonPress, point, button, button, modifiers);
    SendMouse(planner, QEvent::MouseButtonRelease, point, button, Qt::NoButton, modifiers);
}

// The pointer moves over a cell with no button held.
inline void Hover(YearPlanner& planner, const YearPlanner::Cell& cell) {
    SendMouse(planner, QEvent::MouseMove, CentreOf(planner, cell), Qt::NoButton, Qt::NoButton);
}

// A double click as the window system sends it: press, release, double click, release.
inline void DoubleClick(YearPlanner& planner, const YearPlanner::Cell& cell) {
    QPoint point = CentreOf(planner, cell);
    Click(planner, cell);
    SendMouse(planner, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
    SendMouse(planner, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

}  // namespace qv::test
