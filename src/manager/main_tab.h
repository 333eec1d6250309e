#pragma once

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class LevelBar;
class StatusLamp;

// The advanced face's "Main" tab: the four bars, the test, shutdown and cancel buttons, the
// shutdown timeout and mode, the countdown labels, and the "Status UPS" panel with the seven
// lamps and the history list. Each control carries its name as its object name.
class MainTab final : public QWidget {
  public:
    explicit MainTab(QWidget* parent = nullptr);

    // The lamp of status position 0 to 6 (STAT7 down to STAT1).
    StatusLamp* Lamp(int position) const { return m_lamps.at(static_cast<size_t>(position)); }

    LevelBar* pbBU;
    LevelBar* pgUInput;
    LevelBar* pgUOutput;
    QLabel* LLoad;
    LevelBar* pbLoad;
    QPushButton* btTest2;
    QPushButton* btShutdown;
    QPushButton* btCancel;
    QSpinBox* spTimeOut;
    QComboBox* cbShutdownMode;
    QLabel* LLCountdown1;
    QLabel* LCountdown1;
    QComboBox* cbLastError1;

  private:
    std::array<StatusLamp*, 7> m_lamps{};
};

}  // namespace qv
