/*
 * Builds the advanced face's settings tab as fixed-geometry widgets in three group boxes: the UPS
 * link panel, the start and server panel, and the power-failure timeline panel. The anonymous
 * helpers each create a child of the given parent, set its object name and place it, so Qt's
 * parent ownership deletes every control with the tab. The constructor only sets up and disables
 * controls; callers reach them through the public pointers. ShowLinkLamps copies a LinkLamps state
 * onto the four lamp widgets, and ServerControls gives the six server widgets as one list.
 */
#include "manager/settings_tab.h"

#include "manager/face_controls.h"
#include "manager/link_lamps.h"
#include "manager/status_lamp.h"
#include "manager/timeline_view.h"
#include "shared/setting_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace qv {

namespace {

// The geometry is in the parent's coordinates, and the parent owns the new box.
QGroupBox* AddPanel(QWidget* parent, const char* name, const QString& title, QRect geometry) {
    auto* panel = new QGroupBox(title, parent);
    panel->setObjectName(name);
    panel->setGeometry(geometry);
    return panel;
}

QCheckBox* AddCheckBox(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    // Every box gets the same 200 by 22 size at (x, y), so a longer caption does not widen it.
    box->setGeometry(x, y, 200, 22);
    return box;
}

StatusLamp* AddLamp(QWidget* parent, const char* name, const QColor& colour, const QString& caption,
                    QRect geometry) {
    auto* lamp = new StatusLamp(colour, caption, parent);
    lamp->setObjectName(name);
    lamp->setGeometry(geometry);
    return lamp;
}

}  // namespace

SettingsTab::SettingsTab(QWidget* parent) : QWidget(parent) {
    QGroupBox* link = AddPanel(this, "PLink", "UPS Link", {8, 6, 330, 172});
    AddCaption(link, "LPeriod", "UPS Read Interval (sec)", 12, 30);
    spPeriod = new QSpinBox(link);
    spPeriod->setObjectName("spPeriod");
    spPeriod->setKeyboardTracking(false);  // taken once the edit is finished
    // The range comes from the shared setting description. QSpinBox clamps setValue into that
    // range, so the value set next is shown only if it lies inside it.
    SetSettingRange(spPeriod, setting::kInterval);
    spPeriod->setValue(1);
    spPeriod->setGeometry(190, 25, 70, 24);
    AddCaption(link, "LPortAdv", "UPS Port", 12, 64);
    cbPortAdv = new QComboBox(link);
    cbPortAdv->setObjectName("cbPortAdv");
    cbPortAdv->setGeometry(100, 59, 186, 24);
    btFindPort1 = new QToolButton(link);
    btFindPort1->setObjectName("btFindPort1");
    btFindPort1->setText("...");
    btFindPort1->setToolTip("Auto Search UPS Port");
    btFindPort1->setGeometry(290, 59, 28, 24);
    // All four lamps share one colour; StatusLamp draws it darker while a lamp is out.
    const QColor lampColour(40, 210, 60);
    RxD = AddLamp(link, "RxD", lampColour, "RxD", {12, 100, 100, 22});
    TxD = AddLamp(link, "TxD", lampColour, "TxD", {12, 132, 100, 22});
    DxS = AddLamp(link, "DxS", lampColour, "Data From Service", {130, 100, 190, 22});
    RxS = AddLamp(link, "RxS", lampColour, "Request To Service", {130, 132, 190, 22});

    QGroupBox* start = AddPanel(this, "PStart", "Start and Server", {346, 6, 375, 172});
    chAutoRun2 = AddCheckBox(start, "chAutoRun2", "Auto Run", 12, 24);
    chRunMinimize2 = AddCheckBox(start, "chRunMinimize2", "Run Minimize", 12, 50);
    chAsService2 = AddCheckBox(start, "chAsService2", "Run as System Service", 12, 76);
    // This box and chRunAsServer are created disabled, and nothing in this constructor enables
    // them.
    chAsService2->setEnabled(false);
    chRunAsServer = AddCheckBox(start, "chRunAsServer", "Run As UPS Server", 12, 102);
    chRunAsServer->setEnabled(false);
    btNutServer = new QPushButton("Network UPS Tools...", start);
    btNutServer->setObjectName("btNutServer");
    btNutServer->setToolTip("Server for Network UPS Tools clients");
    btNutServer->setGeometry(12, 132, 176, 26);
    LCommPort = AddCaption(start, "LCommPort", "Communication Port", 200, 20);
    edCommPort = new QSpinBox(start);
    edCommPort->setObjectName("edCommPort");
    SetSettingRange(edCommPort, setting::kCommunicationPort);
    // Like the poll interval, this port is clamped into the range set from the shared setting.
    edCommPort->setValue(9706);
    edCommPort->setGeometry(200, 38, 90, 24);
    LListenAddresses = AddCaption(start, "LListenAddresses", "Listen Addresses", 200, 66);
    edListenAddresses = new QLineEdit(start);
    edListenAddresses->setObjectName("edListenAddresses");
    edListenAddresses->setToolTip("IP addresses separated by blanks, or * for every address");
    edListenAddresses->setGeometry(200, 84, 160, 24);
    LServerPassword = AddCaption(start, "LServerPassword", "Password for Server", 200, 112);
    edServerPassword = new QLineEdit(start);
    edServerPassword->setObjectName("edServerPassword");
    // Password echo mode hides the typed characters; text() still returns them in clear.
    edServerPassword->setEchoMode(QLineEdit::Password);
    edServerPassword->setGeometry(200, 130, 160, 24);
    // The six server widgets start disabled. ServerControls returns the same list, so a caller can
    // enable or disable them together with one loop.
    for (QWidget* control : ServerControls())
        control->setEnabled(false);

    // The panel shows the power-off half of the drawing; the power-on half lies to its right.
    PTimeline = AddPanel(this, "PTimeline", "Power Failure Shutdown Timeline",
                         {8, 184, TimelineView::kVisibleWidth + 13, 292});
    // Placed at (6, 24) so it clears the panel's title. The panel is kVisibleWidth + 13 wide,
    // which leaves room on both sides of the view.
    Timeline = new TimelineView(PTimeline);
    Timeline->setObjectName("Timeline");
    Timeline->move(6, 24);
}

std::vector<QWidget*> SettingsTab::ServerControls() const {
    // Each caption comes just before its editor, in the panel's top-to-bottom order.
    return {LCommPort,         edCommPort,      LListenAddresses,
            edListenAddresses, LServerPassword, edServerPassword};
}

void SettingsTab::ShowLinkLamps(const LinkLamps& lamps) {
    // Each pair maps a LinkLamp key to its widget. The keys are listed explicitly, so adding a
    // lamp means adding a pair here.
    for (auto [lamp, shown] : {std::pair{LinkLamp::TxD, TxD},
                               {LinkLamp::RxD, RxD},
                               {LinkLamp::DxS, DxS},
                               {LinkLamp::RxS, RxS}})
        shown->SetLit(lamps.Lit(lamp));
}

}  // namespace qv
