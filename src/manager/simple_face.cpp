/*
 * Builds page 0 of the window. An animation fills the top 729 by 390 pixels, with three vertical
 * level bars over it. Below it sit the port, test and shutdown-mode controls, a row of
 * start-option check boxes, the countdown labels and the last-error list. Every control gets a
 * fixed geometry except the check boxes, which a horizontal layout sizes to their texts. Controls
 * are reached through the public pointers.
 */
#include "manager/simple_face.h"

#include "manager/animation_view.h"
#include "manager/face_controls.h"
#include "manager/level_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace qv {

namespace {

// Every bar has the same top and a 40 by 340 size; only x differs. The bar spans minimum to
// maximum and shows an overload above `overload`.
LevelBar* AddVoltageBar(QWidget* parent, const char* name, int x, double minimum, double maximum,
                        double overload) {
    auto* bar = new LevelBar(Qt::Vertical, minimum, maximum, overload, true, parent);
    bar->setObjectName(name);
    bar->setGeometry(x, 24, 40, 340);
    return bar;
}

QCheckBox* AddCheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    // The parent must already have a layout, because the box is appended to it rather than placed
    // by geometry.
    parent->layout()->addWidget(box);
    return box;
}

}  // namespace

SimpleFace::SimpleFace(QWidget* parent) : QWidget(parent) {
    // Created first so that the bars, as later siblings, are stacked above the animation.
    GIF = new AnimationView(this);
    GIF->setObjectName("GIF");
    GIF->setGeometry(0, 0, 729, 390);
    // Input and output run from 0 to 280 volts and show an overload above 240. The battery bar
    // starts on the 12-volt range: 10 to 12.5, with an overload above 12.
    pbIU = AddVoltageBar(this, "pbIU", 30, 0, 280, 240);
    pgBattary = AddVoltageBar(this, "pgBattary", 344, 10, 12.5, 12);
    pbOU = AddVoltageBar(this, "pbOU", 659, 0, 280, 240);

    // The bottom panel.
    AddCaption(this, "LPort", "Port", 8, 404);
    cbPort = new QComboBox(this);
    cbPort->setObjectName("cbPort");
    cbPort->setGeometry(44, 399, 120, 24);
    btFindPort = new QToolButton(this);
    btFindPort->setObjectName("btFindPort");
    btFindPort->setText("...");
    btFindPort->setToolTip("Auto Search UPS Port");
    btFindPort->setGeometry(168, 399, 26, 24);
    btTest1 = new QPushButton("Battery discharge test", this);
    btTest1->setObjectName("btTest1");
    btTest1->setGeometry(206, 398, 190, 26);
    AddCaption(this, "LShutdownMode1", "Shutdown Mode", 420, 404);
    cbShutdownMode1 = AddShutdownModeList(this, "cbShutdownMode1");
    cbShutdownMode1->setGeometry(530, 399, 190, 24);

    // The start options in a row that widens each box to its text in every language.
    auto* options = new QWidget(this);
    options->setGeometry(8, 433, 712, 26);
    // Constructing the layout with `options` installs it there, which AddCheckBox relies on.
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    chAutoRun = AddCheckBox(options, "chAutoRun", "Auto Run");
    chAsService = AddCheckBox(options, "chAsService", "Run as System Service");
    chAsService->setEnabled(false);
    chRunMinimize = AddCheckBox(options, "chRunMinimize", "Run Minimize");
    // The stretch keeps the boxes packed to the left, away from the countdown labels placed over
    // the row's right part.
    row->addStretch();
    // Created after the row, so these labels lie on top of it between x 430 and 720.
    LLCountdown = AddCountdownLabel(this, "LLCountdown", "Shutdown Windows after, sec:");
    LLCountdown->setGeometry(430, 436, 220, 20);
    // Starts empty; only the caption label carries text.
    LCountdown = AddCountdownLabel(this, "LCountdown", "");
    LCountdown->setGeometry(660, 436, 60, 20);

    AddCaption(this, "LLastError", "Last Error", 8, 474);
    cbLastError = AddLastErrorList(this, "cbLastError");
    cbLastError->setGeometry(90, 469, 630, 24);
}

}  // namespace qv
