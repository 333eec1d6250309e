#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

class AnimationView;
class LevelBar;

// Page 0 of the window: the animation with the input, battery and output bars over it, and the
// bottom panel. Each control carries its name as its object name.
class SimpleFace final : public QWidget {
  public:
    explicit SimpleFace(QWidget* parent = nullptr);

    AnimationView* GIF;
    LevelBar* pbIU;
    LevelBar* pgBattary;
    LevelBar* pbOU;
    QComboBox* cbPort;
    QToolButton* btFindPort;
    QPushButton* btTest1;
    QCheckBox* chAutoRun;
    QCheckBox* chAsService;
    QCheckBox* chRunMinimize;
    QComboBox* cbShutdownMode1;
    QComboBox* cbLastError;
    QLabel* LLCountdown;
    QLabel* LCountdown;
};

}  // namespace qv
