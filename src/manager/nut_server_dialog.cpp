/*
 * Builds the modal "Network UPS Tools" dialog: a checkbox, a form of labelled editors, and OK and
 * Cancel buttons. SetValues copies a NutServerSettings into the controls, and Values reads them
 * back in the same field order. The dialog stores nothing itself; the caller fills it, runs it and
 * reads Values after accept.
 */
#include "manager/nut_server_dialog.h"

#include "manager/face_controls.h"
#include "manager/plain_text.h"
#include "shared/setting_names.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv {

namespace {

// Creates an editor and its caption label and makes the editor the label's buddy, so the label's
// mnemonic moves focus to the editor. Once the form sits in the dialog's layout, Qt parents and
// deletes both widgets.
template <class Editor>
Editor* AddRow(QFormLayout& form, const char* name, const char* labelName, const QString& caption) {
    auto* editor = new Editor;
    editor->setObjectName(name);
    auto* label = new QLabel(caption);
    label->setObjectName(labelName);
    label->setBuddy(editor);
    form.addRow(label, editor);
    return editor;
}

// Adds a named push button to the row; the dialog takes ownership through the row's layout.
QPushButton* AddButton(QHBoxLayout& row, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    row.addWidget(button);
    return button;
}

// QString::fromStdString reads the bytes as UTF-8.
QString FromText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

NutServerDialog::NutServerDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("NutServerDialog");
    setWindowTitle("Network UPS Tools");
    setModal(true);
    // Installed on the dialog, so every widget added below is reparented to it and deleted with
    // it.
    auto* layout = new QVBoxLayout(this);
    chNutServer = new QCheckBox("Serve the UPS to Network UPS Tools clients");
    chNutServer->setObjectName("chNutServer");
    layout->addWidget(chNutServer);

    auto* form = new QFormLayout;
    layout->addLayout(form);
    edNutPort = AddRow<QSpinBox>(*form, "edNutPort", "LNutPort", "Port");
    SetSettingRange(edNutPort, setting::kNutPort);
    edNutListenAddresses =
        AddRow<QLineEdit>(*form, "edNutListenAddresses", "LNutListenAddresses", "Listen Addresses");
    edNutListenAddresses->setToolTip("IP addresses separated by blanks, or * for every address");
    edNutUpsName = AddRow<QLineEdit>(*form, "edNutUpsName", "LNutUpsName", "UPS Name");
    edNutUpsName->setToolTip("The name clients give the UPS: letters, digits, . _ -");
    edNutUpsDescription =
        AddRow<QLineEdit>(*form, "edNutUpsDescription", "LNutUpsDescription", "UPS Description");
    edNutUser = AddRow<QLineEdit>(*form, "edNutUser", "LNutUser", "User");
    edNutUser->setToolTip("The one user who may command the UPS and force a shutdown");
    edNutPassword = AddRow<QLineEdit>(*form, "edNutPassword", "LNutPassword", "Password");
    edNutPassword->setEchoMode(QLineEdit::Password);
    spNutLogoutWait =
        AddRow<QSpinBox>(*form, "spNutLogoutWait", "LNutLogoutWait", "Logout Wait (sec)");
    SetSettingRange(spNutLogoutWait, setting::kNutLogoutWait);
    spNutLogoutWait->setToolTip("How long the end of a countdown waits for clients to log out");

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    btNutOK = AddButton(*buttons, "btNutOK", "OK");
    // Enter in any editor presses OK.
    btNutOK->setDefault(true);
    btNutCancel = AddButton(*buttons, "btNutCancel", "Cancel");
    // OK and Cancel only close the dialog with a result; nothing is saved here.
    connect(btNutOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btNutCancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(380);
    MakeLabelsPlain(this);  // captions from the language files are never markup
}

void NutServerDialog::SetValues(const NutServerSettings& v) {
    chNutServer->setChecked(v.on);
    // QSpinBox::setValue clamps to the box's range, so a stored value outside it comes back from
    // Values changed.
    edNutPort->setValue(v.port);
    edNutListenAddresses->setText(FromText(v.listenAddresses));
    edNutUpsName->setText(FromText(v.upsName));
    edNutUpsDescription->setText(FromText(v.upsDescription));
    edNutUser->setText(FromText(v.user));
    // The password is kept in the editor as plain text; the password echo mode only hides it on
    // screen.
    edNutPassword->setText(FromText(v.password));
    spNutLogoutWait->setValue(v.logoutWait);
}

NutServerSettings NutServerDialog::Values() const {
    // The order must match the NutServerSettings fields as SetValues uses them. The five adjacent
    // strings would swap silently if the order went wrong.
    return {chNutServer->isChecked(),
            edNutPort->value(),
            edNutListenAddresses->text().toStdString(),
            edNutUpsName->text().toStdString(),
            edNutUpsDescription->text().toStdString(),
            edNutUser->text().toStdString(),
            edNutPassword->text().toStdString(),
            spNutLogoutWait->value()};
}

}  // namespace qv
