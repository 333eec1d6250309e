/*
 * Builds the History tab's controls at fixed places and wires them up. Any edit of the three
 * fields enables Save and Cancel; Save hands Shown() to the store, and Cancel reloads from it
 * through ShowStored. The store, the URL opener and the file question are set from outside after
 * construction, and the file question defaults to a Qt save-file dialog.
 */
#include "manager/history_tab.h"

#include "manager/face_controls.h"
#include "shared/setting_names.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace qv {

namespace {

template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(name);
    return control;
}

// SaveDialog1: the history is a text file, which the filter offers first.
std::optional<QString> AskFileName(QWidget* parent, const QString& current) {
    QString chosen = QFileDialog::getSaveFileName(parent, "Select File Name", current,
                                                  "Text Files (*.txt);;All Files (*)");
    // An empty name means the dialog was cancelled; the caller then sees nullopt and leaves the
    // field as it was.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

}  // namespace

HistoryTab::HistoryTab(QWidget* parent) : QWidget(parent) {
    chSaveEvents = Named(new QCheckBox("Save Events History", this), "chSaveEvents");
    chSaveEvents->setGeometry(16, 16, 400, 24);

    AddCaption(this, "LSizeEvents", "Maximum Size File Events History (kb)", 16, 60);
    spSizeEvents = Named(new QSpinBox(this), "spSizeEvents");
    SetSettingRange(spSizeEvents, setting::kMaxSizeEvents);
    spSizeEvents->setGeometry(300, 56, 110, 24);
    spSizeEvents->setToolTip("Maximum Size File Events History\n0 - Unlimited Size");

    AddCaption(this, "LFileEvents", "Path to File Events History", 16, 98);
    edFileEvents = Named(new QLineEdit(this), "edFileEvents");
    edFileEvents->setGeometry(16, 120, 560, 24);
    btFileEvents = Named(new QToolButton(this), "btFileEvents");
    btFileEvents->setText("...");
    btFileEvents->setGeometry(580, 120, 30, 24);

    btShowEvents = Named(new QPushButton("Show File Events History", this), "btShowEvents");
    btShowEvents->setGeometry(16, 160, 240, 28);

    btSaveEH = Named(new QPushButton("Save", this), "btSaveEH");
    btSaveEH->setGeometry(500, 430, 100, 28);
    btCancelEH = Named(new QPushButton("Cancel", this), "btCancelEH");
    btCancelEH->setGeometry(610, 430, 100, 28);
    // Both buttons start disabled; setting up the controls above fires no handler because the
    // connections are made only below.
    EnableSaveCancel(false);

    m_askFile = [this](const QString& current) { return AskFileName(this, current); };

    // chSaveEventsClick, the change handler of all three fields.
    auto changed = [this] { EnableSaveCancel(true); };
    connect(chSaveEvents, &QCheckBox::toggled, this, changed);
    connect(spSizeEvents, &QSpinBox::valueChanged, this, changed);
    connect(edFileEvents, &QLineEdit::textChanged, this, changed);
    connect(btFileEvents, &QToolButton::clicked, this, [this] { ChooseFile(); });
    connect(btShowEvents, &QPushButton::clicked, this,
            [this] { OpenExistingFile(m_open, edFileEvents->text()); });
    connect(btSaveEH, &QPushButton::clicked, this, [this] { Save(); });
    connect(btCancelEH, &QPushButton::clicked, this, [this] { Cancel(); });
}

EventsHistorySettings HistoryTab::Shown() const {
    return {chSaveEvents->isChecked(), spSizeEvents->value(), edFileEvents->text().toStdString()};
}

void HistoryTab::Save() {
    // With no save function set, nothing is stored, but the buttons are still disabled.
    if (m_store.save)
        m_store.save(Shown());
    EnableSaveCancel(false);
}

void HistoryTab::Cancel() {
    // Load receives Shown() so that values the store lacks keep what is on the page; with no load
    // function, Cancel shows the current values again, which only disables the buttons.
    ShowStored(m_store.load ? m_store.load(Shown()) : Shown());
}

// The values filled in here enable the buttons as they change; they are no edits, so the
// buttons end disabled.
void HistoryTab::ShowStored(const EventsHistorySettings& values) {
    chSaveEvents->setChecked(values.save);
    spSizeEvents->setValue(values.maxSizeKb);
    edFileEvents->setText(QString::fromStdString(values.path));
    EnableSaveCancel(false);
}

void HistoryTab::EnableSaveCancel(bool enabled) {
    btSaveEH->setEnabled(enabled);
    btCancelEH->setEnabled(enabled);
}

void HistoryTab::ChooseFile() {
    // A cancelled dialog leaves the field untouched; a chosen name fires textChanged and so
    // enables Save and Cancel.
    if (std::optional<QString> chosen = m_askFile(edFileEvents->text()))
        edFileEvents->setText(*chosen);
}

}  // namespace qv
