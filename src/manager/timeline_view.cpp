/*
 * Paints a fixed diagram from constant pixel positions and places one spin box per delay on its
 * bar. The editors' values never move the segments: the bar geometry comes only from `kBars` and
 * the constants. Each editor takes its range from its setting before its starting value. The
 * widget is wider than the visible half so the power-on sequence can sit to its right.
 */
#include "manager/timeline_view.h"

#include "manager/face_controls.h"
#include "shared/setting_names.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSpinBox>

namespace qv {

namespace {

// The kinds of segment and their colours, as the legend shows them.
const QColor kTimeDelay(120, 200, 120);
// The colours used for the bar segments and the legend squares; `kPowerOn` fills only the power-on
// bar.
const QColor kCountdown(250, 210, 60);
const QColor kSystemShutdown(220, 80, 60);
const QColor kNotification(110, 160, 230);
const QColor kPowerOn(150, 150, 150);

constexpr int kBarHeight = 26;
// Horizontal pixel positions, not minutes: the drawing keeps its shape whatever the delays are.
constexpr int kStart = 90;       // the power failure
constexpr int kOutputOff = 640;  // the UPS switches its output off
constexpr int kAxisY = 222;
constexpr int kPowerReturns = 760;  // the power-on half, beyond the visible width
constexpr int kOutputOn = 1000;

// A bar's segments: where each ends, from kStart.
struct Segment {
    int end;
    QColor colour;
};
struct Bar {
    int y;
    Segment segments[3];
};
// The rows are 50 pixels apart. The UPS's third segment ends where its second does, so it is empty
// and nothing is drawn for it.
const Bar kBars[] = {
    {58, {{330, kTimeDelay}, {400, kCountdown}, {470, kSystemShutdown}}},       // Clients
    {108, {{420, kTimeDelay}, {490, kCountdown}, {560, kSystemShutdown}}},      // Server
    {158, {{560, kTimeDelay}, {kOutputOff, kNotification}, {kOutputOff, {}}}},  // UPS
};

// The setting's range is applied before the value, so the value is not clamped by the spin box's
// default range first.
QSpinBox* AddDelayEditor(QWidget* parent, const char* name, std::string_view setting, int value,
                         const char* hint, int x, int y) {
    auto* editor = new QSpinBox(parent);
    editor->setObjectName(name);
    // A value counts once its edit is finished (Enter, the focus leaving, the arrows or the
    // wheel): "15" typed is not first taken as "1".
    editor->setKeyboardTracking(false);
    SetSettingRange(editor, setting);
    editor->setValue(value);
    editor->setToolTip(hint);
    editor->setAlignment(Qt::AlignCenter);
    // One pixel down and two shorter than the bar, so the editor sits inside it.
    editor->setGeometry(x, y + 1, 64, kBarHeight - 2);
    return editor;
}

// The caption starts 18 pixels to the right, leaving room for the marker or colour square that
// paintEvent draws at `x`.
void AddLegendEntry(QWidget* parent, const char* name, const char* text, int x) {
    AddCaption(parent, name, text, x + 18, 4);
}

}  // namespace

TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
    // 1160 wide, against a visible width of 700, so the power-on half drawn from 760 onward lies
    // outside the panel.
    setFixedSize(1160, 262);
    AddLegendEntry(this, "LLegendInputOff", "Input Power Off", 10);
    AddLegendEntry(this, "LLegendOutputOff", "Output Power Off", 140);
    AddLegendEntry(this, "LLegendTimeDelay", "Time Delay", 280);
    AddLegendEntry(this, "LLegendCountdown", "Countdown", 390);
    AddLegendEntry(this, "LLegendSystemShutdown", "System Shutdown", 500);

    AddCaption(this, "LClients", "Clients", 10, kBars[0].y + 5);
    AddCaption(this, "LServer", "Server", 10, kBars[1].y + 5);
    AddCaption(this, "LUPS", "UPS", 10, kBars[2].y + 5);
    AddCaption(this, "LNotification", "Notification", 566, kBars[2].y - 18);
    AddCaption(this, "LInputPowerOff", "Input Power Off", kStart - 40, kAxisY + 16);
    AddCaption(this, "LOutputPowerOff", "Output Power Off", kOutputOff - 50, kAxisY + 16);
    AddCaption(this, "LTimeAxis", "t, min", kVisibleWidth - 40, kAxisY - 20);

    // The starting values 8, 9, 10 and 1 are the same as TimelineDelays' defaults.
    spClientsShutdown = AddDelayEditor(
        this, "spClientsShutdown", setting::kTimeOutClientsShutdown, 8,
        "Delay Shutdown \nfor Clients of UPS Server\n(1-178 minutes)", 180, kBars[0].y);
    spServerShutdown =
        AddDelayEditor(this, "spServerShutdown", setting::kTimeOutServerShutdown, 9,
                       "Delay Shutdown \nfor UPS Server\n(1-179 minutes)", 220, kBars[1].y);
    spUPSShutdown = AddDelayEditor(this, "spUPSShutdown", setting::kTimeOutUpsShutdown, 10,
                                   "Delay Shutdown for UPS \n(1-180 minutes)", 280, kBars[2].y);
    spNotificationDelay = AddDelayEditor(this, "spNotificationDelay", setting::kTimeOutNotification,
                                         1, "Notification Delay\n(1-5 minutes)", 568, kBars[2].y);
    // 640 − 568 − 4 = 68 pixels: wide enough to fill the notification segment, stopping 4 pixels
    // short of the output-off marker.
    spNotificationDelay->setFixedWidth(kOutputOff - 568 - 4);

    // The power-on half.
    AddCaption(this, "LPowerOn", "Power-On", kPowerReturns + 10, kBars[2].y - 18);
    AddCaption(this, "LInputPowerOn", "Input Power On", kPowerReturns - 40, kAxisY + 16);
    AddCaption(this, "LOutputPowerOn", "Output Power On", kOutputOn - 50, kAxisY + 16);
    AddCaption(this, "LOSRestart", "OS Restart", kOutputOn + 20, kBars[1].y - 18);
    // Starts at 0, which the tooltip describes as no restore.
    spPowerOnDelay = AddDelayEditor(
        this, "spPowerOnDelay", setting::kTimeOutPowerOn, 0,
        "Delay Power-on for UPS\n(1-9999 minutes,\n 0 - will be no restore)", 850, kBars[2].y);
}

void TimelineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);

    // The legend: two markers, then the three kinds of segment.
    auto marker = [&](int x, int top, int bottom, const QColor& colour) {
        painter.setPen(QPen(colour, 2, Qt::DashLine));
        painter.drawLine(x, top, x, bottom);
    };
    // Dashed markers beside the first two legend captions, which sit at 28 and 158.
    marker(18, 4, 18, Qt::red);
    marker(148, 4, 18, Qt::blue);
    painter.setPen(ink);
    for (auto [x, colour] : {std::pair{280, kTimeDelay}, {390, kCountdown}, {500, kSystemShutdown}})
        painter.fillRect(x, 5, 14, 12, colour);

    // The bars.
    for (const Bar& bar : kBars) {
        // Each bar starts at the power failure.
        int from = kStart;
        for (const Segment& segment : bar.segments) {
            // Skips any segment that would have zero or negative width.
            if (segment.end > from) {
                QRect rect(from, bar.y, segment.end - from, kBarHeight);
                painter.fillRect(rect, segment.colour);
                painter.setPen(ink);
                painter.drawRect(rect);
            }
            from = segment.end;
        }
    }
    // The power-on delay and the restart.
    painter.fillRect(kPowerReturns, kBars[2].y, kOutputOn - kPowerReturns, kBarHeight, kPowerOn);
    painter.fillRect(kOutputOn, kBars[1].y, 120, kBarHeight, kTimeDelay);

    // The power failure and the end of the output, down to the axis.
    marker(kStart, 34, kAxisY + 12, Qt::red);
    marker(kOutputOff, 34, kAxisY + 12, Qt::blue);
    marker(kPowerReturns, 34, kAxisY + 12, Qt::red);
    marker(kOutputOn, 34, kAxisY + 12, Qt::blue);

    // The time axis with its arrow, across both halves.
    painter.setPen(QPen(ink, 1.5));
    painter.drawLine(10, kAxisY, width() - 10, kAxisY);
    // One arrowhead marks the end of the visible half and one the end of the full width, so the
    // axis ends in an arrow whether or not the right half is shown.
    for (int right : {kVisibleWidth - 8, width() - 10}) {
        // A filled triangle, 9 pixels long and 8 pixels tall, pointing right.
        QPainterPath arrow;
        arrow.moveTo(right, kAxisY);
        arrow.lineTo(right - 9, kAxisY - 4);
        arrow.lineTo(right - 9, kAxisY + 4);
        arrow.closeSubpath();
        painter.fillPath(arrow, ink);
    }
}

}  // namespace qv
