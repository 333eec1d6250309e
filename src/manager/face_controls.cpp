/*
 * Builds small Qt controls on a given parent, each carrying the object name passed in so the
 * caller can find it later. The parent owns each control through Qt's parent-child ownership, so
 * callers keep only the returned pointer.
 */
#include "manager/face_controls.h"

#include "shared/setting_names.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace qv {

QLabel* AddCaption(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    // adjustSize fits the label to its text, since a label placed by move has no layout to size
    // it.
    label->adjustSize();
    return label;
}

QComboBox* AddShutdownModeList(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems({"Power Off Mode", "Suspend Mode", "Hibernate Mode"});
    list->setCurrentIndex(0);
    return list;
}

QComboBox* AddLastErrorList(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setToolTip("Show History");
    return list;
}

QLabel* AddCountdownLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setStyleSheet("color: red");
    label->hide();
    return label;
}

void SetSettingRange(QSpinBox* editor, std::string_view setting) {
    const SettingRange range = RangeOf(setting);
    // The spin box then keeps whatever the user enters inside the bounds the settings table gives
    // for this name.
    editor->setRange(range.minimum, range.maximum);
}

}  // namespace qv
