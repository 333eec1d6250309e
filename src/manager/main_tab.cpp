/*
 * Builds the advanced face's "Main" tab by placing every control at fixed pixel coordinates.
 * AddBar pairs a caption with a level bar, and AddButton places a button on the shared button row.
 * The "Status UPS" panel gets one lamp per kLamps entry, in table order, so the lamp at position i
 * takes the name, colour and caption of kLamps[i]. The load bar and its caption start hidden, and
 * the cancel button starts disabled.
 */
#include "manager/main_tab.h"

#include "manager/face_controls.h"
#include "manager/level_bar.h"
#include "manager/status_lamp.h"
#include "shared/setting_names.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv {

namespace {

// The lamps in the order of the status positions 0 to 6.
struct LampLook {
    const char* name;
    QColor colour;
    const char* caption;
};
// The constructor indexes this table by lamp position for every slot of m_lamps, so it must hold
// one entry per slot (seven), in position order.
const LampLook kLamps[] = {
    {"STAT7", QColor(230, 30, 30), "Utility Fail ( Immediate )"},
    {"STAT6", QColor(250, 220, 30), "Battery Low"},
    {"STAT5", QColor(40, 110, 250), "AVR Active"},
    {"STAT4", QColor(230, 30, 30), "UPS Failed"},
    {"STAT3", QColor(250, 220, 30), "UPS Type is Line-Interactive"},
    {"STAT2", QColor(40, 210, 60), "Test in Progress"},
    {"STAT1", QColor(170, 60, 220), "Shutdown Active"},
};

// Both widgets are returned so a caller can keep the caption and hide it together with its bar, as
// the load does.
struct CaptionedBar {
    QLabel* caption;
    LevelBar* bar;
};

// The caption sits at x 10, three pixels below the top of the 22-pixel bar so the two line up. The
// bar starts at x 130 and is 300 wide. For example, the battery bar spans 10 to 12.5 with its
// overload at 12.
CaptionedBar AddBar(QWidget* parent, const char* name, const char* captionName, const char* caption,
                    int y, double minimum, double maximum, double overload) {
    QLabel* label = AddCaption(parent, captionName, caption, 10, y + 3);
    auto* bar = new LevelBar(Qt::Horizontal, minimum, maximum, overload, true, parent);
    bar->setObjectName(name);
    bar->setGeometry(130, y, 300, 22);
    return {label, bar};
}

// Every button shares row y 150 and height 28, so callers pick x and width to set them side by
// side: 10+170 ends at 180, the next starts at 190, 190+120 ends at 310, and the last starts at
// 320.
QPushButton* AddButton(QWidget* parent, const char* name, const char* caption, int x, int width) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, 150, width, 28);
    return button;
}

}  // namespace

MainTab::MainTab(QWidget* parent) : QWidget(parent) {
    pbBU = AddBar(this, "pbBU", "LBU", "Charge Battery", 12, 10, 12.5, 12).bar;
    pgUInput = AddBar(this, "pgUInput", "LUInput", "Input Volage", 44, 0, 280, 240).bar;
    pgUOutput = AddBar(this, "pgUOutput", "LUOutput", "Output Voltage", 76, 0, 280, 240).bar;
    // The load is hidden until the UPS reports one.
    CaptionedBar load = AddBar(this, "pbLoad", "LLoad", "Ouput Load", 108, 0, 100, 75);
    LLoad = load.caption;
    pbLoad = load.bar;
    LLoad->hide();
    pbLoad->hide();

    btTest2 = AddButton(this, "btTest2", "Battery discharge test", 10, 170);
    btShutdown = AddButton(this, "btShutdown", "Shutdown UPS", 190, 120);
    btCancel = AddButton(this, "btCancel", "Cancel Shutdown", 320, 130);
    // MainWindow::EnableShutdownButtons enables it only while a countdown runs.
    btCancel->setEnabled(false);

    AddCaption(this, "LTimeOut", "Timeout shutdown, minute", 10, 199);
    spTimeOut = new QSpinBox(this);
    spTimeOut->setObjectName("spTimeOut");
    // The range is set first, so the default value of 2 is clamped to the setting's range rather
    // than to QSpinBox's own.
    SetSettingRange(spTimeOut, setting::kTimeOutShutdown);
    spTimeOut->setValue(2);
    spTimeOut->setGeometry(200, 195, 60, 24);
    AddCaption(this, "LShutdownMode", "Shutdown Mode", 10, 234);
    cbShutdownMode = AddShutdownModeList(this, "cbShutdownMode");
    cbShutdownMode->setGeometry(130, 229, 200, 24);
    LLCountdown1 = AddCountdownLabel(this, "LLCountdown1", "Shutdown Windows after, sec:");
    LLCountdown1->setGeometry(10, 270, 220, 20);
    LCountdown1 = AddCountdownLabel(this, "LCountdown1", "");
    LCountdown1->setGeometry(235, 270, 60, 20);

    auto* panel = new QGroupBox("Status UPS", this);
    panel->setObjectName("PStatus");
    panel->setGeometry(460, 8, 255, 420);
    auto* lamps = new QVBoxLayout(panel);
    for (size_t i = 0; i < m_lamps.size(); ++i) {
        m_lamps[i] = new StatusLamp(kLamps[i].colour, kLamps[i].caption, panel);
        m_lamps[i]->setObjectName(kLamps[i].name);
        lamps->addWidget(m_lamps[i]);
    }
    // The stretch pushes the "Last Error" caption and list to the bottom of the panel, below the
    // lamps.
    lamps->addStretch();
    auto* lastError = new QLabel("Last Error", panel);
    lastError->setObjectName("LLastError1");
    lamps->addWidget(lastError);
    cbLastError1 = AddLastErrorList(panel, "cbLastError1");
    cbLastError1->setEditable(true);  // debugging shows the replies in its edit field
    lamps->addWidget(cbLastError1);
}

}  // namespace qv
