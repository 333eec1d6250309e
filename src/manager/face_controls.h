#pragma once

#include <QString>
#include <string_view>

class QComboBox;
class QLabel;
class QSpinBox;
class QWidget;

namespace qv {

// Builders of the controls that both faces have, named and placed as the faces want them.

// A caption at a place of its parent.
QLabel* AddCaption(QWidget* parent, const char* name, const QString& text, int x, int y);

// "Power Off Mode", "Suspend Mode", "Hibernate Mode", the first chosen.
QComboBox* AddShutdownModeList(QWidget* parent, const char* name);

// A "Last Error" history list, empty, with its hint.
QComboBox* AddLastErrorList(QWidget* parent, const char* name);

// A red bold countdown label, hidden until a countdown runs.
QLabel* AddCountdownLabel(QWidget* parent, const char* name, const QString& text);

// The setting's range from the settings table, as the editor's.
void SetSettingRange(QSpinBox* editor, std::string_view setting);

}  // namespace qv
