/*
 * Drives a YearPlanner widget through its setters, its buttons and mouse events sent at cell
 * centres, then reads back the dates behind its month and day cells, the selected range, the cell
 * colours and painted pixels, and the year change, click and double-click callbacks. The fixture
 * sizes the widget, shows 2024, and then installs hooks that record each reported year and count
 * clicks and double clicks. Selection and Range let a test compare the selection's optional start
 * and end with an expected pair of day numbers in a single check.
 */
#include "manager/year_planner.h"

#include "manager/planner_mouse.h"
#include "shared/date_time.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>
#include <optional>
#include <vector>

namespace qv {
namespace {

using Cell = YearPlanner::Cell;
using test::CentreOf;
using test::Click;
using test::DoubleClick;

class YearPlannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        planner.resize(YearPlanner::SizeForCells({20, 28}));
        planner.SetYear(2024);
        // Installed after SetYear, so changes holds only what the tests themselves do.
        planner.SetYearChanged([this] { changes.push_back(planner.Year()); });
        planner.SetClicked([this] { ++clicks; });
        planner.SetDoubleClicked([this] { ++doubleClicks; });
    }
    std::pair<std::optional<int>, std::optional<int>> Selection() const {
        return {planner.SelectionStart(), planner.SelectionEnd()};
    }
    static std::pair<std::optional<int>, std::optional<int>> Range(int first, int last) {
        return {first, last};
    }

    YearPlanner planner;
    std::vector<int> changes;
    int clicks = 0;
    int doubleClicks = 0;
};

TEST_F(YearPlannerTest, ANewYearClearsTheSelectionAndOnlyARealChangeIsReported) {
    planner.SelectRange(DayNumber(2024, 3, 1), DayNumber(2024, 3, 4));
    // The same year again reports nothing, yet still clears the selection.
    planner.SetYear(2024);
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(planner.SelectionStart());  // cleared all the same

    planner.SelectRange(DayNumber(2024, 3, 1), DayNumber(2024, 3, 4));
    planner.btNextYear->click();
    planner.btPriorYear->click();
    planner.btPriorYear->click();
    EXPECT_EQ(changes, (std::vector<int>{2025, 2024, 2023}));
    EXPECT_FALSE(planner.SelectionStart());

    // Years are clamped to 1900 through 9999; each clamped year differs from the one before, so
    // both are reported.
    planner.SetYear(1800);
    planner.SetYear(12000);
    EXPECT_EQ(changes, (std::vector<int>{2025, 2024, 2023, 1900, 9999}));
}

TEST_F(YearPlannerTest, CellsHaveTheDatesOfTheShownYear) {
    struct Case {
        int year;
        Cell cell;
        std::optional<int> date;
    };
    // Cells are {month, day}. A day the month lacks has no date: 29 February exists in 2024 and in
    // 2000 (divisible by 400) but not in 2023 or 1900 (divisible by 100 only).
    const Case cases[] = {
        {2024, {1, 1}, DayNumber(2024, 1, 1)},
        {2024, {2, 29}, DayNumber(2024, 2, 29)},
        {2023, {2, 29}, std::nullopt},
        {2024, {4, 31}, std::nullopt},
        {2024, {12, 31}, DayNumber(2024, 12, 31)},
        {2000, {2, 29}, DayNumber(2000, 2, 29)},
        {1900, {2, 29}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.cell.month) + "-" +
                     std::to_string(c.cell.day));
        planner.SetYear(c.year);
        EXPECT_EQ(planner.CellDate(c.cell), c.date);
    }
}

TEST_F(YearPlannerTest, ARangeIsSelectedFromTheEarlierDateInEitherOrder) {
    int first = DayNumber(2024, 12, 30);
    int last = DayNumber(2025, 1, 2);
    // The arguments are given latest first and come back ordered. Of this range that crosses the
    // year's end, only 30 and 31 December are cells of the shown year 2024.
    planner.SelectRange(last, first);
    EXPECT_EQ(Selection(), Range(first, last));
    EXPECT_TRUE(planner.CellSelected({12, 30}));
    EXPECT_TRUE(planner.CellSelected({12, 31}));
    EXPECT_FALSE(planner.CellSelected({12, 29}));
    EXPECT_FALSE(planner.CellSelected({1, 1}));  // 1 January of the shown year 2024
    // A new year clears the selection, so the same range is selected again to see its January days
    // in 2025.
    planner.SetYear(2025);
    planner.SelectRange(first, last);
    EXPECT_TRUE(planner.CellSelected({1, 2}));
    EXPECT_FALSE(planner.CellSelected({1, 3}));
}

TEST_F(YearPlannerTest, CellsArePaintedInTheirOwnColourElseWhiteOrYellowOnWeekends) {
    const QColor own(0, 255, 0);
    planner.SetCellColour({6, 1}, own);  // a Saturday
    planner.SetCellColour({6, 3}, own);  // a Monday
    struct Case {
        Cell cell;
        QColor painted;
    };
    const Case cases[] = {
        {{6, 1}, own},
        {{6, 3}, own},
        {{6, 2}, YearPlanner::kWeekendColour},  // Sunday
        {{6, 4}, YearPlanner::kWeekdayColour},
        {{6, 31}, YearPlanner::kNoDayColour},
        {{2, 30}, YearPlanner::kNoDayColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.month) + "-" + std::to_string(c.cell.day));
        EXPECT_EQ(planner.PaintedColour(c.cell), c.painted);
    }
    EXPECT_EQ(planner.CellColour({6, 3}), own);
    // Removes every own colour, so each cell falls back to the weekday or weekend colour.
    planner.ClearCellColours();
    EXPECT_FALSE(planner.CellColour({6, 3}));
    EXPECT_EQ(planner.PaintedColour({6, 3}), YearPlanner::kWeekdayColour);
    EXPECT_EQ(planner.PaintedColour({6, 1}), YearPlanner::kWeekendColour);
}

TEST_F(YearPlannerTest, TheGridShowsTheColoursTheSelectionAndToday) {
    const QColor own(0, 128, 128);
    planner.SetCellColour({5, 7}, own);
    planner.SetToday(DayNumber(2024, 5, 8));
    planner.SelectRange(DayNumber(2024, 5, 9), DayNumber(2024, 5, 9));
    // Renders the widget to an image and samples pixels at the centres of cells.
    QImage image = planner.grab().toImage();
    auto pixel = [&](const Cell& cell, QPoint offset = {}) {
        return image.pixelColor(CentreOf(planner, cell) + offset);
    };
    EXPECT_EQ(pixel({5, 7}), own);
    EXPECT_EQ(pixel({5, 6}), YearPlanner::kWeekdayColour);
    EXPECT_EQ(pixel({5, 4}), YearPlanner::kWeekendColour);
    EXPECT_EQ(pixel({2, 30}), YearPlanner::kNoDayColour);
    // The selected day is shaded; today has a red ring around its centre.
    QColor selected = pixel({5, 9});
    // Thresholds instead of an exact colour, since only a blue shading of the selected day is
    // required.
    EXPECT_LT(selected.red(), 200);
    EXPECT_GT(selected.blue(), selected.red());
    QRect today = planner.CellRect({5, 8});
    // Today's centre keeps its usual colour; the ring is sampled 3 pixels below the top edge of
    // the cell.
    EXPECT_EQ(pixel({5, 8}), YearPlanner::kWeekdayColour);
    QColor ring = image.pixelColor(today.center().x(), today.top() + 3);
    EXPECT_GT(ring.red(), 200);
    EXPECT_LT(ring.green(), 150);
}

TEST_F(YearPlannerTest, ALeftClickSelectsTheDayAndIsReported) {
    Click(planner, {3, 15});
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 3, 15), DayNumber(2024, 3, 15)));
    EXPECT_EQ(planner.HoveredCell(), (Cell{3, 15}));
    EXPECT_EQ(clicks, 1);
    // Shift extends the selection from its start.
    Click(planner, {3, 12}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 3, 12), DayNumber(2024, 3, 15)));
    // A day the month lacks selects nothing new, but is a click all the same.
    Click(planner, {2, 30});
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 3, 12), DayNumber(2024, 3, 15)));
    // Three left clicks so far, counting the one on the missing day.
    EXPECT_EQ(clicks, 3);
}

TEST_F(YearPlannerTest, DraggingSelectsARange) {
    using test::SendMouse;
    // The arguments are the event type, the point, the button that changed and the buttons held.
    // The range spans the pressed cell and the last cell reached, 17 to 20 July; the earlier move
    // to 24 July leaves no trace.
    SendMouse(planner, QEvent::MouseButtonPress, CentreOf(planner, {7, 20}), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(planner, QEvent::MouseMove, CentreOf(planner, {7, 24}), Qt::NoButton, Qt::LeftButton);
    SendMouse(planner, QEvent::MouseMove, CentreOf(planner, {7, 17}), Qt::NoButton, Qt::LeftButton);
    SendMouse(planner, QEvent::MouseButtonRelease, CentreOf(planner, {7, 17}), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 7, 17), DayNumber(2024, 7, 20)));
    // Moving without a button only changes the cell under the pointer.
    test::Hover(planner, {8, 2});
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 7, 17), DayNumber(2024, 7, 20)));
    EXPECT_EQ(planner.HoveredCell(), (Cell{8, 2}));
}

TEST_F(YearPlannerTest, AMonthButtonSelectsTheWholeMonth) {
    // The button of month 2; 2024 is a leap year, so the month runs to the 29th.
    QPoint button = planner.MonthButtonRect(2).center();
    test::SendMouse(planner, QEvent::MouseButtonPress, button, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 2, 1), DayNumber(2024, 2, 29)));
}

TEST_F(YearPlannerTest, ARightClickSelectsADayOutsideTheSelectionOnly) {
    planner.SelectRange(DayNumber(2024, 9, 2), DayNumber(2024, 9, 6));
    // A right click inside the selection keeps it and only moves the hovered cell; outside it, the
    // clicked day alone is selected.
    Click(planner, {9, 4}, Qt::RightButton);
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 9, 2), DayNumber(2024, 9, 6)));
    EXPECT_EQ(planner.HoveredCell(), (Cell{9, 4}));
    Click(planner, {9, 10}, Qt::RightButton);
    EXPECT_EQ(Selection(), Range(DayNumber(2024, 9, 10), DayNumber(2024, 9, 10)));
    EXPECT_EQ(clicks, 0);  // OnClick is the left button's
}

TEST_F(YearPlannerTest, ADoubleClickOnADayIsReported) {
    DoubleClick(planner, {4, 30});
    EXPECT_EQ(doubleClicks, 1);
    // A double click on a day the month lacks is not reported.
    DoubleClick(planner, {4, 31});  // no such day
    EXPECT_EQ(doubleClicks, 1);
}

}  // namespace
}  // namespace qv
