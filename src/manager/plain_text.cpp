/*
 * Keeps outside text from being taken as Qt rich text. Labels and message boxes are switched to
 * plain text format, and a string bound for a rich-text place is escaped.
 */
#include "manager/plain_text.h"

#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace qv {

void MakeLabelsPlain(QWidget* root) {
    // findChildren searches recursively, so labels in nested widgets are covered too; labels
    // created afterwards are not.
    for (QLabel* label : root->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

QString PlainRichText(const QString& text) {
    // Only a text with a tag's or an entity's first character could be taken for markup.
    if (!text.contains('<') && !text.contains('&'))
        return text;
    // The markup characters are escaped and the text wrapped as rich text, so "a<b" shows as
    // written.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QMessageBox* PlainMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                             QMessageBox::StandardButtons buttons, QWidget* parent) {
    auto* box = new QMessageBox(icon, title, text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    // The caller gets a box that deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

bool AskPlain(QWidget* parent, const QString& title, const QString& text) {
    // Any close other than Yes, such as Escape, returns false.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace qv
