#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace qv {

// Text from outside the program (the UPS, the board, a file, the network) is never read as
// markup: a description "<img src=/dev/zero>" must show as those characters, not load an image.

// Every label under `root` shows its text as plain text.
void MakeLabelsPlain(QWidget* root);

// A tooltip or tray message body that shows `text` as it is, markup characters included.
QString PlainRichText(const QString& text);

// A message box whose text is plain text; deleted when closed.
QMessageBox* PlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                             QMessageBox::StandardButtons buttons, QWidget* parent = nullptr);

// Asks a question with a plain-text message; true for Yes.
bool AskPlain(QWidget* parent, const QString& title, const QString& text);

}  // namespace qv
